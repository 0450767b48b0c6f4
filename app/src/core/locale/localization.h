// The current language of the user interface and the supported locales.
#pragma once

#include <QLocale>
#include <QObject>

class TLocalization : public QObject {
  Q_OBJECT
 public:
  static TLocalization& instance();

  static QLocale current();
  static void setCurrent(const QLocale& locale);
  // Canonical language code of a locale ("iw" reads as "he").
  static QString languageCode(const QLocale& locale);
  static QString currentLanguageCode();

  static QList<QLocale> supportedLocales();
  // True when the language (not the country) is one of the supported ones.
  static bool isSupported(const QLocale& locale);

 signals:
  void localeChanged(const QLocale& locale);

 private:
  TLocalization() = default;
  QLocale m_locale{QLocale::English};
};
