// Values of the app settings: the theme mode and the chosen locale.
#pragma once

#include <QLocale>
#include <QString>

// Stored by index: system 0, light 1, dark 2.
enum class TThemeMode { system, light, dark };

// A locale as the settings keep it: a language code and a country code that may be absent ("" ), which QLocale
// cannot express (QLocale("de") reports Germany).
struct TAppLocale {
  QString languageCode;
  QString countryCode;

  bool operator==(const TAppLocale&) const = default;

  // "de" or "de_DE".
  QString name() const;
  QLocale toLocale() const;

  // Codes in canonical form ("iw" becomes "he", "de" country "at" becomes "AT").
  static TAppLocale canonical(const QString& languageCode, const QString& countryCode = {});
  // The locale's language only.
  static TAppLocale languageOf(const QLocale& locale);
};
