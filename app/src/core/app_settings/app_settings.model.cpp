/*
 * Converts between the settings' pair of codes and QLocale, tidying codes that come in.
 */
#include "core/app_settings/app_settings.model.h"

QString TAppLocale::name() const {
  return countryCode.isEmpty() ? languageCode : languageCode + QLatin1Char('_') + countryCode;
}

QLocale TAppLocale::toLocale() const { return QLocale(name()); }

TAppLocale TAppLocale::canonical(const QString& languageCode, const QString& countryCode) {
  const QLocale::Language language = QLocale::codeToLanguage(languageCode.trimmed());
  // A code QLocale does not know is kept, trimmed and in lower case, rather than replaced by
  // AnyLanguage.
  const QString canonicalLanguage =
      language == QLocale::AnyLanguage ? languageCode.trimmed().toLower() : QLocale::languageToCode(language);
  QString canonicalCountry;
  // A blank country stays empty, which keeps it distinct from an unknown one, kept in upper case.
  if (!countryCode.trimmed().isEmpty()) {
    const QLocale::Territory territory = QLocale::codeToTerritory(countryCode.trimmed());
    canonicalCountry = territory == QLocale::AnyTerritory ? countryCode.trimmed().toUpper()
                                                          : QLocale::territoryToCode(territory);
  }
  return {canonicalLanguage, canonicalCountry};
}

TAppLocale TAppLocale::languageOf(const QLocale& locale) { return {QLocale::languageToCode(locale.language()), {}}; }
