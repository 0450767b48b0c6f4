/*
 * Finds the addresses of the product's web pages and opens web addresses outside the program. The
 * page getters go through ask(), which prefers the registered lookup and otherwise answers with
 * the built-in address it was given, so a page still resolves before a lookup is set. Opening is
 * separate: launchExternalURL checks the address it is handed, wherever that came from.
 */
#include "core/utils/app_urls.h"

#include "core/config/build_config.h"
#include "core/locale/localization.h"
#include "core/native_plugins/native_plugins.h"
#include "core/utils/async.h"
#include "core/utils/logger.h"

#include <QDesktopServices>

namespace {
TWebsiteUrlLookup& lookup() {
  static TWebsiteUrlLookup instance;
  return instance;
}

// A lookup can fail in two ways: it may throw while being called, which the catch handles, or its
// future may fail later, which onFailure handles. Both end in the fallback, but a cancelled future
// stays cancelled.
QFuture<QString> ask(const QString& key, const QLocale& locale, const QString& fallback) {
  if (!lookup()) return readyFuture(fallback);
  try {
    return onFailure(lookup()(key, locale, fallback), [fallback] { return fallback; });
  } catch (...) {
    return readyFuture(fallback);
  }
}

// There is no failure handler here, so a failure or cancellation of the text passes on to the
// returned future.
QFuture<QUrl> asUrl(QFuture<QString> text) {
  return text.then([](const QString& value) { return QUrl(value); });
}
}  // namespace

// Setting an empty function brings the fallbacks back, because ask() tests the function before
// calling it.
void setWebsiteUrlLookup(TWebsiteUrlLookup value) { lookup() = std::move(value); }

QString websiteFallbackURL(const QString& key, const QLocale& locale) {
  // Languages other than German get the English pages: "terms" ends in "/de/agb" for "de" and in
  // "/en/terms" for the rest.
  const bool de = TLocalization::languageCode(locale) == QLatin1String("de");
  QString path;
  if (key == QLatin1String("homepage")) path = de ? "/de" : "/en";
  else if (key == QLatin1String("privacy")) path = de ? "/de/datenschutz" : "/en/privacy";
  else if (key == QLatin1String("terms")) path = de ? "/de/agb" : "/en/terms";
  else if (key == QLatin1String("impressum")) path = de ? "/de/impressum" : "/en/legal";
  else if (key == QLatin1String("contact")) path = de ? "/de/kontakt" : "/en/contact";
  else return {};
  return QStringLiteral(MERIDOVA_WEBSITE_URL) + path;
}

QFuture<QString> getWebsiteURL(const QString& key, const QLocale& locale) {
  return ask(key, locale, websiteFallbackURL(key, locale));
}

QFuture<QUrl> getContactURL(const QLocale& l) { return asUrl(getWebsiteURL(QStringLiteral("contact"), l)); }
QFuture<QUrl> getImpressumURL(const QLocale& l) { return asUrl(getWebsiteURL(QStringLiteral("impressum"), l)); }
QFuture<QUrl> getPrivacyPolicyURL(const QLocale& l) { return asUrl(getWebsiteURL(QStringLiteral("privacy"), l)); }
QFuture<QUrl> getTermsAndConditionsURL(const QLocale& l) { return asUrl(getWebsiteURL(QStringLiteral("terms"), l)); }
// This key has no built-in address, so without a lookup, or when it fails, the answer is an empty
// string.
QFuture<QString> getStoreURL(const QLocale& l) { return ask(QStringLiteral("store_windows"), l, QString()); }

bool isWebURL(const QUrl& url) {
  return url.isValid() && !url.host().isEmpty() &&
         (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

bool launchExternalURL(const QUrl& url) {
  // The addresses come from synchronised rows: anything but a web page (a file, a program's scheme) stays shut.
  if (!isWebURL(url)) {
    logger().app().w(QStringLiteral("Not opening an address that is no web page: ") + url.toString());
    return false;
  }
  // When the plugin is present its answer is final; a false from it does not lead to a second try
  // through QDesktopServices.
  if (const auto launcher = nativePlugins().plugin<TUrlLauncherPlugin>()) return launcher->open(url);
  return QDesktopServices::openUrl(url);
}
