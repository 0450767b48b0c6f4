// Dates with astronomical years (year 0 is 1 BCE, year -1 is 2 BCE) and the date-time value that carries
// every horoscope moment. Qt's QDate has no year 0, so moments live in TAstroDateTime and become Qt values
// only where Qt needs them, for years 1 and later.
#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>

// A text that is not a date-time in any accepted form.
class TFormatException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A reading on the proleptic Gregorian calendar, to the microsecond: either a wall-clock reading without zone
// (local) or universal time (UTC). The application supports the years minYear..maxYear, and texts are read only
// within them; the arithmetic works far beyond them and stops at the ends of its counter (about 292,000 years
// either side of 1970) rather than wrapping round.
class TAstroDateTime {
 public:
  static constexpr int minYear = -2999;
  static constexpr int maxYear = 3000;

  // 1970-01-01 00:00, local.
  TAstroDateTime() = default;
  // Fields out of range are carried by the calendar, both ways: month 13 is January of the next year,
  // 31 April is 1 May, hour 24 is the next day, day 0 the last day of the month before.
  TAstroDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int millisecond = 0,
                 int microsecond = 0, bool isUtc = false);
  static TAstroDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                            int millisecond = 0, int microsecond = 0);
  // A date with a fractional hour, as the ephemeris hands universal time back (rounded to the microsecond).
  static TAstroDateTime fromUtcHours(int year, int month, int day, double hours);
  static TAstroDateTime fromMicrosecondsSinceEpoch(int64_t microseconds, bool isUtc);
  static TAstroDateTime fromMSecsSinceEpoch(int64_t milliseconds, bool isUtc);
  // Local and UTC values keep their fields; a value with an offset or a zone becomes its UTC instant.
  static TAstroDateTime fromQDateTime(const QDateTime& value);
  // The machine's wall clock.
  static TAstroDateTime currentLocal();

  int year() const;
  int month() const;
  int day() const;
  int hour() const;
  int minute() const;
  int second() const;
  int millisecond() const;
  int microsecond() const;
  bool isUtc() const { return m_utc; }
  bool isBce() const { return year() < 1; }
  bool isInSupportedYears() const { return isSupportedYear(year()); }
  static constexpr bool isSupportedYear(int64_t year) { return year >= minYear && year <= maxYear; }
  // Hour of the day with minutes, seconds and fractions as decimals (the ephemeris' Julian-day argument).
  double fractionalHour() const;

  // The reading counted from 1970-01-01 00:00 of its own kind; for UTC values the instant since the epoch.
  int64_t microsecondsSinceEpoch() const { return m_us; }
  int64_t msecsSinceEpoch() const;

  // Qt has no year 0: years before 1 give an invalid QDateTime.
  QDateTime toQDateTime() const;

  // Calendar arithmetic on the fields, carried like the constructor: 31 January + 1 month is 3 March
  // (2 March in a leap year), 29 February + 1 year is 1 March.
  TAstroDateTime addYears(int years) const;
  TAstroDateTime addMonths(int months) const;
  // Fixed lengths on the same reading (no zone is involved, so a day is always 24 hours).
  TAstroDateTime addDays(int64_t days) const;
  TAstroDateTime addHours(int64_t hours) const;
  TAstroDateTime addMinutes(int64_t minutes) const;
  TAstroDateTime addSeconds(int64_t seconds) const;
  TAstroDateTime addMSecs(int64_t milliseconds) const;
  TAstroDateTime addMicroseconds(int64_t microseconds) const;

  TAstroDateTime copyWith(std::optional<int> year = {}, std::optional<int> month = {}, std::optional<int> day = {},
                          std::optional<int> hour = {}, std::optional<int> minute = {},
                          std::optional<int> second = {}, std::optional<int> millisecond = {},
                          std::optional<int> microsecond = {}, std::optional<bool> isUtc = {}) const;
  // The same fields read as the other kind (no conversion).
  TAstroDateTime asUtc() const { return fromMicrosecondsSinceEpoch(m_us, true); }
  TAstroDateTime asLocal() const { return fromMicrosecondsSinceEpoch(m_us, false); }

  // "2024-01-31T10:00:00.000", "-0043-03-15T12:00:00.000", "+12345-…" past 9999; microseconds follow the
  // milliseconds only when not zero; UTC values end in "Z".
  QString toIso8601String() const;
  // ISO-8601: a date ("2024-01-31", "20240131") with an optional time ("T" or a blank, "10", "10:00",
  // "10:00:00.123456"), optionally "Z" or an offset ("+01:00", "-0530"), which make the value UTC. Years may
  // carry a sign and up to six digits. Fields out of range are refused, and so are years outside the supported
  // ones (an offset may still carry the value a day past them).
  static TAstroDateTime parseIso8601(const QString& text);
  static std::optional<TAstroDateTime> tryParseIso8601(const QString& text);

  // Readings compare by their fields; a UTC value sorts after a local one with the same fields.
  auto operator<=>(const TAstroDateTime&) const = default;
  bool operator==(const TAstroDateTime&) const = default;

 private:
  struct Fields;
  Fields fields() const;

  int64_t m_us = 0;
  bool m_utc = false;
};

Q_DECLARE_METATYPE(TAstroDateTime)

// Leap years of the proleptic Gregorian calendar, astronomical numbering (0, -4 and -400 are leap years).
bool isLeapYear(int year);
int daysInMonth(int year, int month);

// The fields of a moment as six integers.
struct AstroDate {
  int year = 1970;  // astronomical
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;

  bool operator==(const AstroDate&) const = default;

  // The year as shown with an era mark: year 0 shows as 1 (BCE), -43 as 44.
  int displayYear() const;

  static AstroDate fromDateTime(const TAstroDateTime& dateTime);
  // ISO-8601, or a year before 1 written "44-03-15 BC" (historical year, any case of "bc") or "-0043-03-15"
  // (astronomical); throws TFormatException ("Invalid BCE date string: …" for a BCE text without a month, "Date
  // outside the supported years: …" for a year outside them).
  static TAstroDateTime parseToDateTime(const QString& text);
};

// The display year of an astronomical year: itself above 0, else 1 - year.
int displayYear(int astronomicalYear);

// The same moment in universal time; a local value is read in the machine's zone (getLocalTimeZone), a value
// before year 1 with that zone's earliest offset (see wallClockToUtc in astro/timezone/timezone.h).
TAstroDateTime toAstroUtc(const TAstroDateTime& dateTime);
