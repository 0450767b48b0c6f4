#include "features/import_export/data/aaf_data.model.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>
#include <stdexcept>

#include "astro/timezone/timezone.h"
#include "astro/timezone/timezone_lookup.h"
#include "astro/timezone/timezone_strings.h"
#include "core/locale/translatable.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/import_export/data/aaf_record.model.h"

namespace {

QString aafTwoDigits(qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

int aafInteger(const QString& text, const char* what) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  if (!ok) throw std::runtime_error(std::string(what) + " is not an integer: " + text.toStdString());
  return value;
}

double aafNumber(const QString& text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  if (!ok) throw std::runtime_error("not a number: " + text.toStdString());
  return value;
}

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
  if (year < TAstroDateTime::minYear || year > TAstroDateTime::maxYear)
    throw std::runtime_error("year out of range: " + std::to_string(year));
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
    throw std::runtime_error("no such date: " + std::to_string(day) + "." + std::to_string(month) + "." +
                             std::to_string(year));
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
    throw std::runtime_error("no such time: " + std::to_string(hour) + ":" + std::to_string(minute));
  return TAstroDateTime::utc(year, month, day, hour, minute);
}

}  // namespace

QString TAAFData::_decimalToAafCoord(QChar letter, double value) {
  const double absolute = std::fabs(value);
  const qint64 degrees = qint64(absolute);
  const double minutesReal = (absolute - double(degrees)) * 60;
  const qint64 minutes = qint64(minutesReal);
  const qint64 seconds = std::llround((minutesReal - double(minutes)) * 60);
  QString text = QString::number(degrees) + letter + aafTwoDigits(minutes);
  if (seconds != 0) text += QLatin1Char(':') + aafTwoDigits(seconds);
  return text;
}

QString TAAFData::decimalToAafLatitude(double value) {
  return _decimalToAafCoord(value < 0 ? QLatin1Char('s') : QLatin1Char('n'), value);
}

QString TAAFData::decimalToAafLongitude(double value) {
  return _decimalToAafCoord(value < 0 ? QLatin1Char('w') : QLatin1Char('e'), value);
}

QString TAAFData::offsetMsToAafTimeZone(qint64 offsetMs) {
  const qint64 total = offsetMs / 1000;  // truncates toward zero
  const QString direction = total < 0 ? QStringLiteral("hw") : QStringLiteral("he");
  const qint64 absolute = std::llabs(total);
  return aafTwoDigits(absolute / 3600) + direction + aafTwoDigits((absolute % 3600) / 60) + QLatin1Char(':') +
         aafTwoDigits(absolute % 60);
}

std::optional<double> TAAFData::_aafCoordsToDecimal(const QString& text) {
  try {
    static const QRegularExpression separators(QStringLiteral("[nsewNSEW:]"));
    const QStringList parts = text.split(separators);
    if (parts.size() < 2) throw std::runtime_error("too few parts in " + text.toStdString());
    const double degrees = aafNumber(parts[0]);
    const double minutes = aafNumber(parts[1]);
    const double seconds = parts.size() >= 3 ? aafNumber(parts[2]) : 0;
    const double value = degrees + minutes / 60 + seconds / 3600;
    const QString lower = text.toLower();
    return lower.contains(QLatin1Char('s')) || lower.contains(QLatin1Char('w')) ? -value : value;
  } catch (const std::exception& error) {
    logger().domain().e(QStringLiteral("Error converting DMS to decimal: ") + QString::fromUtf8(error.what()));
    return std::nullopt;
  }
}

qint64 TAAFData::_timeZoneDurationStringToOffset(const QString& text) {
  if (!text.contains(QLatin1Char(':'))) {
    logger().domain().e(QStringLiteral("Invalid time zone duration string: ") + text);
    return 0;
  }
  const QString head = text.section(QLatin1Char(':'), 0, 0);
  const bool east = head.contains(QLatin1String("he"));
  if (!east && !head.contains(QLatin1String("hw"))) {
    logger().domain().e(QStringLiteral("Invalid time zone duration string: ") + head);
    return 0;
  }
  const QStringList pieces = head.split(east ? QStringLiteral("he") : QStringLiteral("hw"));
  const qint64 hours = aafInteger(pieces.value(0), "zone hours");
  const qint64 minutes = aafInteger(pieces.value(1), "zone minutes");
  return (east ? 1 : -1) * (hours * 3'600'000 + minutes * 60'000);
}

QString TAAFData::_getTimeZone(std::optional<double> latitude, std::optional<double> longitude,
                               const std::optional<QString>& zoneId, qint64 offsetMs, const QString& znam,
                               const TAstroDateTime& dateTime) {
  if (zoneId && timezoneStrings().contains(*zoneId)) return *zoneId;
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
          if (timezoneStrings().contains(local) && localOffset && localOffset == aafZoneOffsetAt(*found, dateTime))
            return local;
        } catch (...) {
        }
      }
      return *found;
    }
    bool ok = false;
    const int hours = znam.trimmed().toInt(&ok);
    if (ok) return getTimeZoneOffsetString(hours * 3'600'000);
    // Our own fixed-offset form, written for offsets that are no whole number of hours.
    try {
      return getTimeZoneOffsetString(getTimeZoneOffsetByString(znam.trimmed()));
    } catch (...) {
    }
  }
  if (!hasCoordinates) return getTimeZoneOffsetString(int(offsetMs));
  try {
    return TTimeZoneLookup::instance().zoneAt(*latitude, *longitude);
  } catch (const std::exception& error) {
    logger().domain().e(QStringLiteral("Error looking up the time zone: ") + QString::fromUtf8(error.what()));
    return getTimeZoneOffsetString(int(offsetMs));
  }
}

QString TAAFData::escapeField(const QString& text) {
  QString out = text;
  out.replace(QLatin1Char(','), QChar(kAafCommaStandIn));
  out.replace(QLatin1String("\r\n"), QLatin1String(" "));
  out.replace(QLatin1Char('\n'), QLatin1Char(' '));
  out.replace(QLatin1Char('\r'), QLatin1Char(' '));
  return out;
}

QString TAAFData::unescapeField(const QString& text) {
  QString out = text;
  return out.replace(QChar(kAafCommaStandIn), QLatin1Char(','));
}

QList<TAAFData> TAAFData::fromAAF(const QString& text) {
  QList<TAAFData> result;
  for (const TAAFRecord& record : TAAFRecord::fromAAF(text)) {
    try {
      TAAFData data;
      std::optional<QString> zoneId;
      const QString birth = record.extra(QStringLiteral("#AW_BIR"));
      if (!birth.isEmpty()) {
        const QStringList fields = birth.split(QLatin1Char(','));
        if (fields.size() < 3) throw std::runtime_error("#AW_BIR has fewer than three fields");
        zoneId = fields[2].trimmed();
      }
      int year = 0, month = 0, day = 0, hour = 0, minute = 0;
      if (!record.A93.isEmpty()) {
        const QStringList fields = record.A93.split(QLatin1Char(','));
        if (fields.size() < 6) throw std::runtime_error("A93 has fewer than six fields");
        const QString lastName = unescapeField(fixEncoding(fields[0].trimmed()));
        const QString name = unescapeField(fixEncoding(fields[1].trimmed()));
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
        const QStringList date = fields[3].split(QLatin1Char('.'));
        if (date.size() < 3) throw std::runtime_error("date is not day.month.year: " + fields[3].toStdString());
        day = aafInteger(date[0], "day");
        month = aafInteger(date[1], "month");
        year = aafInteger(date[2], "year");
        const QString time = fields[4].trimmed();
        data.timeKnown = time != QLatin1String("*");
        if (data.timeKnown) {
          const QStringList pieces = time.split(QLatin1Char(':'));
          if (pieces.size() < 2) throw std::runtime_error("time is not hour:minute: " + time.toStdString());
          hour = aafInteger(pieces[0], "hour");
          minute = aafInteger(pieces[1], "minute");
        }
        data.place = unescapeField(fields[5]);
      } else {
        const TAstroDateTime today = TAstroDateTime::fromQDateTime(QDateTime::currentDateTimeUtc());
        year = today.year(), month = today.month(), day = today.day();
        data.timeKnown = false;
      }
      qint64 offset = 0;
      if (!record.B93.isEmpty()) {
        const QStringList fields = record.B93.split(QLatin1Char(','));
        if (fields.size() < 4) throw std::runtime_error("B93 has fewer than four fields");
        // A coordinate off the globe counts as unknown, like an unreadable one.
        const auto coordinate = [](const QString& t, double limit) -> std::optional<double> {
          if (t.trimmed() == QLatin1String("*")) return std::nullopt;
          const std::optional<double> value = _aafCoordsToDecimal(t.trimmed());
          if (value && std::fabs(*value) > limit) {
            logger().domain().e(QStringLiteral("Coordinate off the globe: ") + t);
            return std::nullopt;
          }
          return value;
        };
        data.latitude = coordinate(fields[1], 90);
        data.longitude = coordinate(fields[2], 180);
        offset = _timeZoneDurationStringToOffset(fields[3].trimmed());
      }
      if (!data.timeKnown) hour = 12, minute = 0;
      data.dateTime = aafDateTime(year, month, day, hour, minute);
      data.timeZone = _getTimeZone(data.latitude, data.longitude, zoneId, offset, record.ZNAM, data.dateTime);
      data.comment = record.COM;
      result.append(std::move(data));
    } catch (...) {
      logger().domain().e(QStringLiteral("Error processing AAF record: ") + errorText(std::current_exception()));
    }
  }
  return result;
}
