#include "core/locale/localization.h"

TLocalization& TLocalization::instance() {
  static TLocalization* localization = new TLocalization();  // lives for the run
  return *localization;
}

QLocale TLocalization::current() { return instance().m_locale; }

void TLocalization::setCurrent(const QLocale& locale) {
  auto& self = instance();
  if (self.m_locale == locale) return;
  self.m_locale = locale;
  emit self.localeChanged(locale);
}

QString TLocalization::languageCode(const QLocale& locale) {
  return QLocale::languageToCode(locale.language());
}

QString TLocalization::currentLanguageCode() { return languageCode(current()); }

QList<QLocale> TLocalization::supportedLocales() { return {QLocale(QLocale::English), QLocale(QLocale::German)}; }

bool TLocalization::isSupported(const QLocale& locale) {
  const QString code = languageCode(locale);
  for (const QLocale& supported : supportedLocales())
    if (languageCode(supported) == code) return true;
  return false;
}
