// The meaning of an AAF record's fields in both directions: coordinates and zone offsets as AAF texts, and a
// whole file decoded into birth data, one TAAFData per readable record, with the zone of each birth chosen by
// a fixed order of rules.
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "astro/dates/astro_date.h"

// A comma inside a written field would shift the fields after it; it is written as U+201A, which other
// readers do not split at, and read back as a comma.
inline constexpr char16_t kAafCommaStandIn = u'\u201A';

class TAAFData {
 public:
  QString name;
  QString lastName;
  // The wall-clock reading as written, flagged as UTC (no zone applied); 12:00 when the time is unknown.
  TAstroDateTime dateTime;
  bool timeKnown = true;
  QString place;
  std::optional<double> latitude;
  std::optional<double> longitude;
  // An IANA id or a fixed offset "UTC +HH:MM".
  QString timeZone;
  QString comment;
  // The zone chosen for the place had another offset at the birth than the file gives: the file's offset is
  // kept as a fixed-offset zone.
  bool fileOffsetKept = false;

  bool operator==(const TAAFData&) const = default;

  // "52n30", "33s52:08"; "*" (unknown) for a coordinate off the globe.
  static QString decimalToAafLatitude(double value);
  static QString decimalToAafLongitude(double value);
  static QString _decimalToAafCoord(QChar letter, double value);
  // 3 600 000 → "01he00:00", -19 800 000 → "05hw30:00".
  static QString offsetMsToAafTimeZone(qint64 offsetMs);
  // "52n30" → 52.5, "13e24:18" → 13.405; absent (and logged) when unreadable.
  static std::optional<double> _aafCoordsToDecimal(const QString& text);
  // "01he00:00" → 3 600 000; 0 (and logged) when it is no zone offset.
  static qint64 _timeZoneDurationStringToOffset(const QString& text);
  // Every form other writers use: hours, "h", the direction letter in either case before or after the minutes,
  // optional ":" seconds ("05hw00", "1hE00", "0h40e", "01he00:00"); absent (and logged) when it is none.
  static std::optional<qint64> _aafZoneOffset(const QString& text);
  // A day.month.year field with an optional calendar letter: "g" Gregorian, "j" Julian (converted to the
  // proleptic Gregorian date). Throws when it is no date.
  static void _aafDate(const QString& text, int& year, int& month, int& day);
  // The zone of a birth: a known zone id from the record, then ZNAM, then the B93 offset without coordinates,
  // else the zone at the coordinates. Throws when ZNAM gives an offset no zone can have (a day or more).
  static QString _getTimeZone(std::optional<double> latitude, std::optional<double> longitude,
                              const std::optional<QString>& zoneId, qint64 offsetMs, const QString& znam,
                              const TAstroDateTime& dateTime);

  // Every readable record of a file's text, in file order. Never throws; a record that cannot be read is
  // logged and left out.
  static QList<TAAFData> fromAAF(const QString& text);
  // One record; throws with the reason when it cannot be read.
  static TAAFData fromRecord(const class TAAFRecord& record);

  // A name or place for the comma-separated A93 field: commas become U+201A, line breaks blanks.
  static QString escapeField(const QString& text);
  static QString unescapeField(const QString& text);
};
