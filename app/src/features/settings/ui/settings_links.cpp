/*
 * Holds the single set of hooks and wraps two uses of them, so that callers need no error
 * handling. Both start a read and continue only while the owner lives; a failure ends in silence
 * for the store page and in an empty release for the reader.
 */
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
      // result() may be called only when a result exists, and it rethrows an exception stored in
      // the future, hence the try around it.
      if (!answer.isValid() || answer.isCanceled() || answer.resultCount() == 0) return;
      const QString url = answer.result();
      if (!url.isEmpty()) launchExternalURL(QUrl(url));
    } catch (...) {
      // Opening the store is a courtesy: nothing to tell when it fails.
    }
  });
}

void readLatestRelease(QObject* owner, std::function<void(const std::optional<TAppRelease>&)> answer) {
  const auto& latest = TSettingsLinks::instance().latestRelease;
  if (!latest) {
    // Without a hook the answer is given before this function returns, so callers must be ready
    // for it.
    answer(std::nullopt);
    return;
  }
  continueWhileAlive(guarded<std::optional<TAppRelease>>([&] { return latest(); }), owner,
                     [answer](const QFuture<std::optional<TAppRelease>>& done) {
                       std::optional<TAppRelease> release;
                       try {
                         if (done.isValid() && !done.isCanceled() && done.resultCount() > 0) release = done.result();
                       } catch (...) {
                         // A failed read counts as no newer release.
                       }
                       answer(release);
                     });
}
