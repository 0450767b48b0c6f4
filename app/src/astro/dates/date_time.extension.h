// The date and time texts shown to users, in the language of a locale (the current one unless given), with
// the CLDR patterns "yMd" and "jm". Years before 1 cannot go through the locale's date pattern, so a date in
// the year 2000 is formatted instead and its "2000" replaced by the display year and the era label.
#pragma once

#include "core/locale/localization.h"
#include "astro/dates/astro_date.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>
#include <optional>

struct TDateTimeExtension {
  // Date and time ("1/31/2024 3:45 PM", "31.1.2024 15:45"); with a zone name, two blanks and the offset text of
  // getBirthOffsetString follow (for a moment before year 1 the zone's earliest offset). A zone that cannot be
  // resolved adds nothing. A chart's moment goes through chartDateTimeText, which passes its longitude.
  static QString toDateTimeString(const TAstroDateTime& dateTime, const QString& timezone = {},
                                  const QLocale& locale = TLocalization::current(),
                                  std::optional<double> longitude = std::nullopt);
  // An instant on the device's clock ("12/16/2026 1:16 PM", "16.12.2026 13:16"): the form of every other moment.
  static QString toLocalDateTimeString(const QDateTime& instant, const QLocale& locale = TLocalization::current());
  // Time of day; with a zone name, two blanks and the zone's offset text follow.
  static QString toTimeString(const TAstroDateTime& dateTime, const QString& timezone,
                              const QLocale& locale = TLocalization::current(),
                              std::optional<double> longitude = std::nullopt);
  // Date with the translated era label for years before 1 ("3/15/44 BCE", "15.3.44 v. Chr.").
  static QString toLocalizedAstroDisplayString(const TAstroDateTime& dateTime,
                                               const QLocale& locale = TLocalization::current());
  // Date with the fixed era labels: "v. Chr." for German, "BCE" for every other language.
  static QString toDateStringByLocale(const TAstroDateTime& dateTime, const QLocale& locale);
  // The date of a year before 1 in a language, with an era label.
  static QString bceAwareDateString(const TAstroDateTime& dateTime, const QString& languageCode,
                                    const QString& eraLabel);

  // The same date at 00:00:00.000000 / 23:59:59.999999, of the same kind.
  static TAstroDateTime startOfDay(const TAstroDateTime& dateTime);
  static TAstroDateTime endOfDay(const TAstroDateTime& dateTime);
  // One calendar month later, as a local reading (31 January gives 3 March, 2 March in a leap year).
  static TAstroDateTime addTime(const TAstroDateTime& dateTime);
};

struct TTimeTextfieldExtension {
  // The locale's time of day ("3:45 PM", "15:45").
  static QString toTimeString(const QTime& time, const QLocale& locale = TLocalization::current());
  static QString toTimeStringByLocalization(const QTime& time, const QLocale& locale) {
    return toTimeString(time, locale);
  }
};

// A reading of year 1 or later in a CLDR skeleton ("yMd", "jm") of a language.
QString formatDateSkeleton(const TAstroDateTime& dateTime, const char* skeleton, const QString& languageCode);
