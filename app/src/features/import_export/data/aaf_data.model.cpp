/*
 * Converts between AAF field texts and birth data: coordinates and zone offsets are written as AAF
 * text, and records are decoded into TAAFData. fromRecord does the decoding in a fixed sequence:
 * names, date and time from A93, coordinates and offset from B93, then the zone, and last a
 * comparison of that zone with the file's offset. The sequence matters, because choosing a zone
 * needs the finished date and the coordinates. An unreadable coordinate or offset is logged and
 * becomes absent, while a bad date, a bad time or an offset of a day or more throws and fails the
 * record. fromAAF turns such a throw into a log entry and goes on.
 */
#include "features/import_export/data/aaf_data.model.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>
#include <stdexcept>

#include "astro/timezone/timezone.h"
#include "astro/timezone/timezone_lookup.h"
#include "core/locale/translatable.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/import_export/data/aaf_record.model.h"

namespace {

// Pads to at least two digits and never cuts: 5 gives "05", 105 stays "105".
QString aafTwoDigits(qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

// The whole trimmed text must be an integer, so an empty field or "12.5" throws; `what` only names
// the field in the message.
int aafInteger(const QString& text, const char* what) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  if (!ok) throw std::runtime_error(std::string(what) + " is not an integer: " + text.toStdString());
  return value;
}

// An empty piece throws too, which is how "52n" with nothing after the letter is found unreadable.
double aafNumber(QStringView text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  if (!ok) throw std::runtime_error("not a number: " + text.toString().toStdString());
  return value;
}

// Keys are upper case, so callers must upper-case before looking up. Summer and standard names
// share one zone, since the zone's own rules decide which applies at the date.
const QHash<QString, QString>& aafZoneAbbreviations() {
  static const QHash<QString, QString> table{
      {"MEZ", "Europe/Berlin"},      {"MESZ", "Europe/Berlin"},       {"CET", "Europe/Berlin"},
      {"CEST", "Europe/Berlin"},     {"WEZ", "Europe/London"},        {"WESZ", "Europe/London"},
      {"WET", "Europe/London"},      {"WEST", "Europe/London"},       {"OEZ", "Europe/Athens"},
      {"OESZ", "Europe/Athens"},     {"EET", "Europe/Athens"},        {"EEST", "Europe/Athens"},
      {"GMT", "Europe/London"},      {"UTC", "Etc/UTC"},              {"EST", "America/New_York"},
      {"EDT", "America/New_York"},   {"CST", "America/Chicago"},      {"CDT", "America/Chicago"},
      {"MST", "America/Denver"},     {"MDT", "America/Denver"},       {"PST", "America/Los_Angeles"},
      {"PDT", "America/Los_Angeles"}, {"JST", "Asia/Tokyo"},          {"IST", "Asia/Kolkata"},
      {"AEST", "Australia/Sydney"},  {"AEDT", "Australia/Sydney"},    {"MSK", "Europe/Moscow"},
      {"BST", "Europe/London"}};
  return table;
}

// No zone is a day or more off UTC: a file's offset beyond that fails its record, as the zone stored from it
// could not be used.
constexpr qint64 kAafDayMs = 86'400'000;

[[noreturn]] void aafOffsetOutOfRange(const QString& written) {
  throw std::runtime_error("zone offset out of range: " + written.toStdString());
}

// Both bounds are exclusive: exactly 24 hours already throws. A value that passes also fits an
// int, which the casts in _getTimeZone and fromRecord depend on.
qint64 aafCheckedOffset(qint64 offsetMs, const QString& written) {
  if (offsetMs <= -kAafDayMs || offsetMs >= kAafDayMs) aafOffsetOutOfRange(written);
  return offsetMs;
}

// A zone that cannot be evaluated gives an absent offset instead of an exception, so the caller
// can simply compare two results.
std::optional<int> aafZoneOffsetAt(const QString& zone, const TAstroDateTime& dateTime) {
  try {
    return getTimeZoneOffset(zone, dateTime.asLocal());
  } catch (...) {
    return std::nullopt;
  }
}

// The calendar fields as written; a field out of its range fails the record instead of being carried into
// the next month or day.
TAstroDateTime aafDateTime(int year, int month, int day, int hour, int minute) {
  if (!TAstroDateTime::isSupportedYear(year))
    throw std::runtime_error("year out of range: " + std::to_string(year));
  // The month is tested first because daysInMonth is only meaningful for 1 to 12; the
  // short-circuit keeps it from being called otherwise.
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
    throw std::runtime_error("no such date: " + std::to_string(day) + "." + std::to_string(month) + "." +
                             std::to_string(year));
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
    throw std::runtime_error("no such time: " + std::to_string(hour) + ":" + std::to_string(minute));
  return TAstroDateTime::utc(year, month, day, hour, minute);
}

}  // namespace

// The sign is dropped here and lives only in the letter, so the caller must pick the letter from
// the sign. 13.405 with 'e' gives 13 degrees, 24.3 minutes, then 18 seconds: "13e24:18".
QString TAAFData::_decimalToAafCoord(QChar letter, double value) {
  const double absolute = std::fabs(value);
  // Off the globe (or no number): written as unknown, as a reader takes such a coordinate.
  if (!(absolute <= 180)) return QStringLiteral("*");
  qint64 degrees = qint64(absolute);
  const double minutesReal = (absolute - double(degrees)) * 60;
  qint64 minutes = qint64(minutesReal);
  // Degrees and minutes are truncated and only the seconds are rounded. A binary fraction just
  // under a whole minute can therefore give 60 here, which the carries below resolve.
  qint64 seconds = std::llround((minutesReal - double(minutes)) * 60);
  // Seconds that round up to a whole minute carry, and so do minutes into degrees ("34n02:60" is 34n03).
  if (seconds == 60) seconds = 0, ++minutes;
  // Must follow the seconds' carry, which may be what makes the minutes 60: 12.99999 goes from 12,
  // 59, 60 to 13 degrees and no minutes.
  if (minutes == 60) minutes = 0, ++degrees;
  QString text = QString::number(degrees) + letter + aafTwoDigits(minutes);
  if (seconds != 0) text += QLatin1Char(':') + aafTwoDigits(seconds);
  return text;
}

// Latitude has a tighter limit than the shared helper's 180, so it is tested first. The negated
// comparison also catches NaN, for which every comparison is false.
QString TAAFData::decimalToAafLatitude(double value) {
  if (!(std::fabs(value) <= 90)) return QStringLiteral("*");
  return _decimalToAafCoord(value < 0 ? QLatin1Char('s') : QLatin1Char('n'), value);
}

QString TAAFData::decimalToAafLongitude(double value) {
  return _decimalToAafCoord(value < 0 ? QLatin1Char('w') : QLatin1Char('e'), value);
}

// The direction comes from the whole seconds, so -500 ms is written "00he00:00". 3 208 000 ms is
// 3208 s, that is 53 minutes and 28 seconds: "00he53:28".
QString TAAFData::offsetMsToAafTimeZone(qint64 offsetMs) {
  const qint64 total = offsetMs / 1000;  // truncates toward zero
  const QString direction = total < 0 ? QStringLiteral("hw") : QStringLiteral("he");
  const qint64 absolute = std::llabs(total);
  return aafTwoDigits(absolute / 3600) + direction + aafTwoDigits((absolute % 3600) / 60) + QLatin1Char(':') +
         aafTwoDigits(absolute % 60);
}

// Only the form is judged here; the limits of 90 and 180 degrees are applied by fromRecord.
// "13e24:18" splits into 13, 24 and 18, giving 13 + 0.4 + 0.005 = 13.405.
std::optional<double> TAAFData::_aafCoordsToDecimal(const QString& text) {
  try {
    // The pieces between the separators (a letter of the compass or a colon); the first three count.
    QStringView parts[3];
    qsizetype count = 0, from = 0;
    bool negative = false;
    for (qsizetype i = 0; i <= text.size(); ++i) {
      // The loop runs one step past the end and sees a colon there, so the last piece is closed
      // like the others.
      const char16_t c = i < text.size() ? text[i].toLower().unicode() : u':';
      if (c != u'n' && c != u's' && c != u'e' && c != u'w' && c != u':') continue;
      // Once set, the sign stays set, as the colons that follow say nothing about direction.
      negative = negative || c == u's' || c == u'w';
      if (count < 3) parts[count] = QStringView(text).sliced(from, i - from);
      ++count;
      from = i + 1;
    }
    if (count < 2) throw std::runtime_error("too few parts in " + text.toStdString());
    const double degrees = aafNumber(parts[0]);
    const double minutes = aafNumber(parts[1]);
    const double seconds = count >= 3 ? aafNumber(parts[2]) : 0;
    const double value = degrees + minutes / 60 + seconds / 3600;
    // The sign is applied to the whole sum, so "0s30" gives -0.5 although its degrees are zero.
    return negative ? -value : value;
  } catch (const std::exception& error) {
    logger().domain().e(QStringLiteral("Error converting DMS to decimal: ") + QString::fromUtf8(error.what()));
    return std::nullopt;
  }
}

// Here 0 stands for both UTC and unreadable text; fromRecord calls _aafZoneOffset directly because
// it must tell them apart.
qint64 TAAFData::_timeZoneDurationStringToOffset(const QString& text) { return _aafZoneOffset(text).value_or(0); }

// Up to 99 hours match here; the limit of a day is checked by fromRecord after the summer hour is
// added.
std::optional<qint64> TAAFData::_aafZoneOffset(const QString& text) {
  static const QRegularExpression directionFirst(QStringLiteral(R"(^(\d{1,2})h([ew])(\d{1,2})(?::(\d{1,2}))?$)"),
                                                  QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression directionLast(QStringLiteral(R"(^(\d{1,2})h(\d{1,2})([ew])(?::(\d{1,2}))?$)"),
                                                 QRegularExpression::CaseInsensitiveOption);
  const QString trimmed = text.trimmed();
  QRegularExpressionMatch match = directionFirst.match(trimmed);
  // Hours are group 1 and seconds group 4 in both patterns; only the direction and minutes trade
  // places.
  int hoursAt = 1, directionAt = 2, minutesAt = 3;
  if (!match.hasMatch()) {
    match = directionLast.match(trimmed);
    directionAt = 3, minutesAt = 2;
  }
  // Reading the groups before testing the match is harmless: a failed match or an absent seconds
  // group gives an empty text, which converts to 0.
  const int minutes = match.captured(minutesAt).toInt();
  const int seconds = match.captured(4).toInt();
  if (!match.hasMatch() || minutes > 59 || seconds > 59) {
    logger().domain().e(QStringLiteral("Invalid time zone duration string: ") + text);
    return std::nullopt;
  }
  const bool east = match.captured(directionAt).compare(QLatin1String("e"), Qt::CaseInsensitive) == 0;
  // "05hw30:00" gives 5 * 3 600 000 + 30 * 60 000 = 19 800 000, negated for west.
  const qint64 magnitude = match.captured(hoursAt).toLongLong() * 3'600'000 + minutes * 60'000 + seconds * 1000;
  return east ? magnitude : -magnitude;
}

namespace {

// Days from a fixed epoch of a Julian calendar date, and the Gregorian date of such a day number (astronomical
// years; valid for every year this program takes).
qint64 aafJulianDayNumber(int year, int month, int day) {
  // The year is counted from March, so the leap day falls at its end: a is 1 for January and
  // February, which belong to the year before, and m runs from 0 (March) to 11 (February).
  const int a = (14 - month) / 12;
  const qint64 y = qint64(year) + 4800 - a;
  const int m = month + 12 * a - 3;
  // (153 * m + 2) / 5 is the number of days before month m: 31 for April, 61 for May. 5 October
  // 1582 gives 5 + 214 + 2329430 + 1595 - 32083 = 2299161.
  return day + (153 * m + 2) / 5 + 365 * y + y / 4 - 32083;
}

// Takes off 400-year cycles of 146097 days to get the century b, then four-year cycles of 1461
// days to get the year d within it. The result again counts from March. Day 2299161 gives b = 63,
// d = 82, e = 228, m = 7, which is 15 October 1582.
void aafGregorianOfDayNumber(qint64 jdn, int& year, int& month, int& day) {
  const qint64 a = jdn + 32044;
  const qint64 b = (4 * a + 3) / 146097;
  const qint64 c = a - 146097 * b / 4;
  const qint64 d = (4 * c + 3) / 1461;
  const qint64 e = c - 1461 * d / 4;
  const qint64 m = (5 * e + 2) / 153;
  day = int(e - (153 * m + 2) / 5 + 1);
  // m / 10 is 1 only for January and February (m = 10 and 11): it takes 12 off the month here and
  // adds one to the year below.
  month = int(m + 3 - 12 * (m / 10));
  year = int(100 * b + d - 4800 + m / 10);
}

}  // namespace

// A Gregorian day and month leave here unchecked and are tested later by aafDateTime. A Julian
// date must be checked before conversion, which would otherwise turn an impossible day into a
// valid one.
void TAAFData::_aafDate(const QString& text, int& year, int& month, int& day) {
  QString field = text.trimmed();
  bool julian = false;
  if (field.endsWith(QLatin1Char('g'), Qt::CaseInsensitive) || field.endsWith(QLatin1Char('j'), Qt::CaseInsensitive)) {
    julian = field.back().toLower() == QLatin1Char('j');
    // The letter has to go before the split, or the year would not read as an integer.
    field.chop(1);
  }
  const QStringList date = field.split(QLatin1Char('.'));
  if (date.size() < 3) throw std::runtime_error("date is not day.month.year: " + text.toStdString());
  day = aafInteger(date[0], "day");
  month = aafInteger(date[1], "month");
  year = aafInteger(date[2], "year");
  if (!TAstroDateTime::isSupportedYear(year)) throw std::runtime_error("year out of range: " + std::to_string(year));
  if (!julian) return;
  // The Julian calendar has no century exception: 29.2.1900j is a real date and becomes 13 March
  // 1900.
  const bool leap = year % 4 == 0;
  const int lengths[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > lengths[month - 1])
    throw std::runtime_error("no such Julian date: " + text.toStdString());
  // The day number is computed from the written values before the call overwrites the same three
  // variables.
  aafGregorianOfDayNumber(aafJulianDayNumber(year, month, day), year, month, day);
}

// The date is used only to compare offsets when an abbreviation meets coordinates. `offsetMs` is a
// fallback: it counts without coordinates or when their lookup fails, and fromRecord passes 0 when
// the file gave none.
QString TAAFData::_getTimeZone(std::optional<double> latitude, std::optional<double> longitude,
                               const std::optional<QString>& zoneId, qint64 offsetMs, const QString& znam,
                               const TAstroDateTime& dateTime) {
  // An id the zone database does not know is ignored, and the next rule decides.
  if (zoneId && isKnownZoneId(*zoneId)) return *zoneId;
  const bool hasCoordinates = latitude && longitude;
  if (!znam.isEmpty()) {
    const auto found = aafZoneAbbreviations().constFind(znam.toUpper());
    if (found != aafZoneAbbreviations().constEnd()) {
      // An abbreviation names a whole family of zones (CET is Paris as much as Berlin): the zone at the
      // coordinates wins when it keeps the abbreviation's offset at the birth.
      if (hasCoordinates) {
        try {
          const QString local = TTimeZoneLookup::instance().zoneAt(*latitude, *longitude);
          const std::optional<int> localOffset = aafZoneOffsetAt(local, dateTime);
          // localOffset must be present in its own right, since two absent offsets compare equal
          // and would let a zone win that could not be evaluated.
          if (isKnownZoneId(local) && localOffset && localOffset == aafZoneOffsetAt(*found, dateTime))
            return local;
        } catch (...) {
        }
      }
      return *found;
    }
    bool ok = false;
    const qint64 hours = znam.trimmed().toLongLong(&ok);
    if (ok) {
      // Tested before the cast and the multiplication, which a large number would overflow. A ZNAM
      // of "2" becomes 7 200 000 ms.
      if (hours <= -24 || hours >= 24) aafOffsetOutOfRange(znam);
      return getTimeZoneOffsetString(int(hours) * 3'600'000);
    }
    // Our own fixed-offset form, written for offsets that are no whole number of hours.
    std::optional<int> own;
    // A throw means only that the text is not in this form; the B93 offset or the coordinates then
    // decide.
    try {
      own = getTimeZoneOffsetByString(znam.trimmed());
    } catch (...) {
    }
    if (own) {
      // In "UTC +05:30" the minutes stand at positions 8 and 9; a value such as "UTC +05:75" fails
      // the record.
      if (znam.trimmed().mid(8, 2).toInt() > 59) aafOffsetOutOfRange(znam);
      return getTimeZoneOffsetString(int(aafCheckedOffset(*own, znam)));
    }
  }
  if (!hasCoordinates) return getTimeZoneOffsetString(int(offsetMs));
  try {
    return TTimeZoneLookup::instance().zoneAt(*latitude, *longitude);
  } catch (const std::exception& error) {
    // A failed lookup does not cost the record: the birth keeps the file's offset as a fixed zone.
    logger().domain().e(QStringLiteral("Error looking up the time zone: ") + QString::fromUtf8(error.what()));
    return getTimeZoneOffsetString(int(offsetMs));
  }
}

QString TAAFData::escapeField(const QString& text) {
  QString out = text;
  out.replace(QLatin1Char(','), QChar(kAafCommaStandIn));
  // The pair goes first, so a Windows line break becomes one blank and not two.
  out.replace(QLatin1String("\r\n"), QLatin1String(" "));
  out.replace(QLatin1Char('\n'), QLatin1Char(' '));
  out.replace(QLatin1Char('\r'), QLatin1Char(' '));
  return out;
}

// Run this only after the field has been split off at the commas, as it brings real commas back.
// Line breaks replaced by escapeField stay blanks.
QString TAAFData::unescapeField(const QString& text) {
  QString out = text;
  return out.replace(QChar(kAafCommaStandIn), QLatin1Char(','));
}

QList<TAAFData> TAAFData::fromAAF(const QString& text) {
  QList<TAAFData> result;
  for (const TAAFRecord& record : TAAFRecord::fromAAF(text)) {
    try {
      result.append(fromRecord(record));
    } catch (...) {
      logger().domain().e(QStringLiteral("Error processing AAF record: ") + errorText(std::current_exception()));
    }
  }
  return result;
}

// TAAFFileReader runs this on several pool threads at once, so it must not keep changeable state
// between records.
TAAFData TAAFData::fromRecord(const TAAFRecord& record) {
  TAAFData data;
  std::optional<QString> zoneId;
  const QString birth = record.extra(QStringLiteral("#AW_BIR"));
  if (!birth.isEmpty()) {
    const QStringList fields = birth.split(QLatin1Char(','));
    if (fields.size() < 3) throw std::runtime_error("#AW_BIR has fewer than three fields");
    // Taken as written; _getTimeZone decides whether the id is usable.
    zoneId = fields[2].trimmed();
  }
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  if (!record.A93.isEmpty()) {
    const QStringList fields = record.A93.split(QLatin1Char(','));
    if (fields.size() < 6) throw std::runtime_error("A93 has fewer than six fields");
    const QString lastName = unescapeField(fixEncoding(fields[0].trimmed()));
    const QString name = unescapeField(fixEncoding(fields[1].trimmed()));
    // "*" is the format's mark for unknown and counts like an empty field. A single present name
    // always goes into `name`, leaving `lastName` empty.
    const auto present = [](const QString& t) { return !t.isEmpty() && t != QLatin1String("*"); };
    if (present(lastName) && present(name)) {
      data.name = name;
      data.lastName = lastName;
    } else if (present(name)) {
      data.name = name;
    } else if (present(lastName)) {
      data.name = lastName;
    } else {
      data.name = QStringLiteral("Unknown");
    }
    _aafDate(fields[3], year, month, day);
    const QString time = fields[4].trimmed();
    // Only "*" means unknown. An empty time field has a single piece and throws below, while
    // seconds after the minutes are ignored.
    data.timeKnown = time != QLatin1String("*");
    if (data.timeKnown) {
      const QStringList pieces = time.split(QLatin1Char(':'));
      if (pieces.size() < 2) throw std::runtime_error("time is not hour:minute: " + time.toStdString());
      hour = aafInteger(pieces[0], "hour");
      minute = aafInteger(pieces[1], "minute");
    }
    data.place = unescapeField(fields[5]);
  } else {
    // Without A93 there is no birth date, so the record gets the current UTC date with an unknown
    // time.
    const TAstroDateTime today = TAstroDateTime::fromQDateTime(QDateTime::currentDateTimeUtc());
    year = today.year(), month = today.month(), day = today.day();
    data.timeKnown = false;
  }
  // Kept optional because a stated offset of 0 may overrule the chosen zone at the end, while a
  // missing one must not.
  std::optional<qint64> fileOffset;
  if (!record.B93.isEmpty()) {
    const QStringList fields = record.B93.split(QLatin1Char(','));
    if (fields.size() < 4) throw std::runtime_error("B93 has fewer than four fields");
    // A coordinate off the globe counts as unknown, like an unreadable one.
    const auto coordinate = [](const QString& t, double limit) -> std::optional<double> {
      if (t.trimmed() == QLatin1String("*")) return std::nullopt;
      const std::optional<double> value = _aafCoordsToDecimal(t.trimmed());
      if (value && !(std::fabs(*value) <= limit)) {
        logger().domain().e(QStringLiteral("Coordinate off the globe: ") + t);
        return std::nullopt;
      }
      return value;
    };
    data.latitude = coordinate(fields[1], 90);
    data.longitude = coordinate(fields[2], 180);
    fileOffset = _aafZoneOffset(fields[3]);
    // The summer-time flag: the offset given is the standard one, and an hour is added.
    if (fileOffset && fields.size() >= 5 && fields[4].trimmed() == QLatin1String("1")) *fileOffset += 3'600'000;
    // Checked after the summer hour is added: 23:30 east with the flag set comes to 88 200 000 ms
    // and fails the record.
    if (fileOffset) aafCheckedOffset(*fileOffset, fields[3]);
  }
  // Set before the date is built, because the zone's offset is evaluated at this reading.
  if (!data.timeKnown) hour = 12, minute = 0;
  data.dateTime = aafDateTime(year, month, day, hour, minute);
  data.timeZone = _getTimeZone(data.latitude, data.longitude, zoneId, fileOffset.value_or(0), record.ZNAM, data.dateTime);
  // The file knows the birth's offset better than today's rules of the zone chosen for the place (or its
  // mean time): where they differ, the file's offset holds for this birth.
  if (fileOffset && !data.timeZone.startsWith(QLatin1String("UTC "))) {
    try {
      const int zoneOffset = getBirthOffset(data.timeZone, data.dateTime.asLocal(), data.longitude);
      // Differences under a second are tolerated, as the file's text holds whole seconds. If the
      // file says 3 600 000 and the zone gives 7 200 000, the birth is stored with a fixed offset
      // of one hour. If the zone's offset cannot be computed, the chosen zone stays.
      if (std::llabs(zoneOffset - *fileOffset) >= 1000) {
        data.timeZone = getTimeZoneOffsetString(int(*fileOffset));
        data.fileOffsetKept = true;
      }
    } catch (...) {
    }
  }
  data.comment = record.COM;
  return data;
}
