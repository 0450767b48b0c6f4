#include "features/settings/ui/settings_links.h"

#include <QObject>
#include <QUrl>

#include "core/locale/localization.h"
#include "core/utils/app_urls.h"
#include "core/utils/async.h"

TSettingsLinks& TSettingsLinks::instance() {
  static TSettingsLinks links;
  return links;
}

void openStorePage(QObject* owner) {
  QFuture<QString> address = guarded<QString>([] { return getStoreURL(TLocalization::current()); });
  continueWhileAlive(address, owner, [](const QFuture<QString>& answer) {
    try {
      if (!answer.isValid() || answer.isCanceled() || answer.resultCount() == 0) return;
      const QString url = answer.result();
      if (!url.isEmpty()) launchExternalURL(QUrl(url));
    } catch (...) {
      // Opening the store is a courtesy: nothing to tell when it fails.
    }
  });
}
