// Time zones: the IANA database through QTimeZone, the local zone, zones by name, by fixed offset
// ("UTC +HH:MM") and by coordinate, offsets and their texts, and the conversion of a wall-clock moment to
// universal time that every chart uses.
#pragma once

#include "astro/dates/astro_date.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QTimeZone>
#include <functional>
#include <optional>
#include <stdexcept>

// The zone of a place at an instant.
struct TTimeZoneDetails {
  QString timezoneId;    // as the coordinate lookup gave it
  QString locationName;  // the zone's name in the time-zone database
  int offsetMs = 0;      // offset from universal time at that instant, east positive

  bool operator==(const TTimeZoneDetails&) const = default;
};

// A zone name that the time-zone database does not know.
class TTimeZoneNotFoundException : public std::runtime_error {
 public:
  explicit TTimeZoneNotFoundException(const QString& name);
};

// Checks that the time-zone database is there (a failure ends the start-up) and sets the local zone from the
// platform's answer (localZoneQuery; by default the system's zone id), or "Etc/UTC" when there is none or it
// names no zone of the database (TZ may hold a POSIX rule).
QFuture<void> initializeTimeZones(std::function<QByteArray()> localZoneQuery = {});

// The id of the local zone ("Etc/UTC" until initializeTimeZones has run).
QString getLocalTimeZone();

// The zone of a name. A name the database does not know but of the form "UTC +HH:MM" resolves, given a
// dateTime, to the first zone of timezoneStrings() with that offset at that instant, else (with a warning) to
// "Etc/UTC"; for a dateTime before year 1 it stands for its own fixed offset. Any other unknown name throws
// TTimeZoneNotFoundException.
QTimeZone getTimeZoneLocation(const QString& name, const std::optional<TAstroDateTime>& dateTime = std::nullopt);

// "UTC +05:30" → 19 800 000. Throws TFormatException when the text is malformed.
int getTimeZoneOffsetByString(const QString& text);

// True for a name of the time-zone database that has its zone file ("Europe/Berlin", "Etc/GMT-14", "EST5EDT")
// and for a name Qt lists; no other name is ever looked up: no POSIX rule ("EST5EDT,M3.2.0,M11.1.0"), no folder
// ("Europe"), no path.
bool isKnownZoneId(const QString& name);
// True for such a name and for a fixed offset written exactly as getTimeZoneOffsetString writes it, less than a
// day off UTC; the check for zone names that come from outside (links, forms, imports).
bool isKnownTimeZone(const QString& name);

// The offset of a zone in milliseconds at a moment: a UTC value is an instant; a local value is a wall-clock
// reading in that zone (a reading that falls into a gap counts with the offset before the gap, one that the
// clocks pass twice with the earlier instant, the offset before they went back). Before year 1
// every zone has its earliest offset (a named zone's local mean time) and a "UTC +HH:MM" text its own offset.
int getTimeZoneOffsetAt(const QTimeZone& zone, const TAstroDateTime& dateTime);
int getTimeZoneOffset(const QString& name, const TAstroDateTime& dateTime);

// 19 800 000 → "UTC +05:30", -1 800 000 → "UTC -00:30"; seconds are dropped.
QString getTimeZoneOffsetString(int offsetMs);
QString getTimeZoneOffsetStringByTimezone(const QString& name, const TAstroDateTime& dateTime);

// The zone of a coordinate (degrees, north and east positive) at a moment. Throws std::invalid_argument for a
// coordinate off the globe and TTimeZoneNotFoundException when the database lacks the zone found.
TTimeZoneDetails getTimeZoneDetails(const TAstroDateTime& dateTime, double latitude, double longitude);

// Universal time of a wall-clock moment in a zone (an IANA id or "UTC +HH:MM"); an empty zone name means the
// reading already is universal time, and a UTC value is returned unchanged. Moments before year 1 use the
// zone's earliest offset (a named zone's local mean time) or the fixed offset. Throws like
// getTimeZoneLocation for an unknown zone.
TAstroDateTime wallClockToUtc(const TAstroDateTime& wallClock, const QString& timeZone);

// The time-zone database's local mean time ("LMT") is that of the zone's reference city only. A birth whose
// zone keeps its local mean time at that moment (and every named zone before year 1) is read in the
// birthplace's own mean time, longitude ÷ 15 hours, to the second. Without a longitude on the globe (±180) the
// zone's own offset holds, as it does for every other moment and for fixed offsets.
int localMeanTimeOffsetMs(double longitude);
bool isLocalMeanTimeAt(const QString& timeZone, const TAstroDateTime& wallClock);
int getBirthOffset(const QString& timeZone, const TAstroDateTime& wallClock, std::optional<double> longitude);
// The text of getBirthOffset: the birthplace's mean time as "LMT +00:40" (seconds only when it has any,
// "LMT +00:50:03"); every other offset, the zone's own mean time included, as getTimeZoneOffsetString writes it
// ("UTC +01:39" for an offset of +01:39:49).
QString getBirthOffsetString(const QString& timeZone, const TAstroDateTime& wallClock, std::optional<double> longitude);
TAstroDateTime wallClockToUtc(const TAstroDateTime& wallClock, const QString& timeZone, std::optional<double> longitude);
