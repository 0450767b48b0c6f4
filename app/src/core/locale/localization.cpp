#include "core/locale/localization.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QTranslator>

#include "core/utils/logger.h"

namespace {

// Qt's own texts (file and print dialogs, standard buttons, the context menus of text fields) in the language,
// from the catalogue of Qt's translations; English is Qt's own language and needs none. Each language's catalogue
// is read once and kept for the run.
void localizationInstallQtTranslations(const QLocale& locale) {
  static QHash<QString, QTranslator*> loaded;
  static QTranslator* installed = nullptr;
  auto* application = QCoreApplication::instance();
  if (!application) return;
  const QString language = TLocalization::languageCode(locale);
  QTranslator* wanted = nullptr;
  if (language != QLatin1String("en")) {
    auto found = loaded.constFind(language);
    if (found == loaded.constEnd()) {
      auto* translator = new QTranslator(application);
      const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
      if (!translator->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        logger().app().w(QStringLiteral("No translation of Qt's own texts for \"%1\" in %2").arg(language, folder));
        delete translator;
        translator = nullptr;
      }
      found = loaded.insert(language, translator);
    }
    wanted = *found;
  }
  if (wanted == installed) return;
  if (installed) QCoreApplication::removeTranslator(installed);
  installed = wanted;
  if (installed) QCoreApplication::installTranslator(installed);
}

}  // namespace

TLocalization& TLocalization::instance() {
  static TLocalization* localization = new TLocalization();  // lives for the run
  return *localization;
}

QLocale TLocalization::current() { return instance().m_locale; }

void TLocalization::setCurrent(const QLocale& locale) {
  auto& self = instance();
  if (self.m_locale == locale) return;
  self.m_locale = locale;
  localizationInstallQtTranslations(locale);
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
