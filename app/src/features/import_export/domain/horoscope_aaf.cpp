#include "features/import_export/domain/horoscope_aaf.h"

#include <QTimeZone>

#include "astro/timezone/timezone.h"
#include "core/utils/logger.h"
#include "features/import_export/data/aaf_data.model.h"
#include "features/import_export/data/aaf_record.model.h"

namespace {

// The zone's offset and abbreviation at the horoscope's wall-clock reading; UTC when it has no usable zone.
std::pair<int, QString> horoscopeAafZone(const THoroscope& horoscope) {
  QString zone = horoscope.timezone().trimmed();
  if (zone.isEmpty()) {
    logger().domain().d(QStringLiteral("AAF export: missing timezone for horoscope \"%1\", falling back to UTC").arg(horoscope.id()));
    zone = QStringLiteral("Etc/UTC");
  }
  const TAstroDateTime reading = horoscope.timeStamp().asLocal();
  if (!isKnownZoneId(zone)) {
    // A fixed offset keeps its own form, so that reading the file back gives the same zone.
    try {
      const int offset = getTimeZoneOffsetByString(zone);
      const QString hours = QString::number(offset / 3'600'000);
      return {offset, offset % 3'600'000 == 0 ? hours : getTimeZoneOffsetString(offset)};
    } catch (...) {
    }
  }
  try {
    const QTimeZone location = getTimeZoneLocation(zone, reading);
    // The offset the chart uses, so that the file reads back as the same birth (the birthplace's local mean time).
    const int offset = getBirthOffset(zone, reading, horoscopeLongitude(horoscope));
    const QDateTime instant = QDateTime::fromMSecsSinceEpoch(reading.msecsSinceEpoch() - offset, QTimeZone::utc());
    QString abbreviation = location.abbreviation(instant);
    // A numeric abbreviation ("-03") says no more than the offset and would read back as a fixed zone.
    if (abbreviation.isEmpty() || !abbreviation.at(0).isLetter()) abbreviation.clear();
    return {offset, abbreviation};
  } catch (...) {
    logger().domain().d(QStringLiteral("AAF export: invalid timezone \"%1\" for horoscope \"%2\", falling back to UTC")
                            .arg(zone, horoscope.id()));
    return {0, QStringLiteral("UTC")};
  }
}

}  // namespace

TAAFRecord horoscopeToAAFRecord(const THoroscope& horoscope, const std::optional<QString>& name) {
  TAAFRecord record;
  const QString last = horoscope.lastName().value_or(QString());
  const QString time = horoscope.timeUnknown() ? QStringLiteral("*")
                                     : QStringLiteral("%1:%2").arg(horoscope.timeStamp().hour()).arg(horoscope.timeStamp().minute(), 2, 10, QLatin1Char('0'));
  record.A93 = (last.isEmpty() ? QStringLiteral("*") : TAAFData::escapeField(last)) + QLatin1Char(',') +
               TAAFData::escapeField(name.value_or(horoscope.name())) + QStringLiteral(",*,") +
               QStringLiteral("%1.%2.%3").arg(horoscope.timeStamp().day()).arg(horoscope.timeStamp().month()).arg(horoscope.timeStamp().year()) +
               QLatin1Char(',') + time + QLatin1Char(',') + TAAFData::escapeField(horoscope.location()) + QStringLiteral(",*");
  const auto [offset, abbreviation] = horoscopeAafZone(horoscope);
  record.B93 = QStringLiteral("*,") +
               (horoscope.locationUnknown() ? QStringLiteral("*") : TAAFData::decimalToAafLatitude(horoscope.latitude())) +
               QLatin1Char(',') +
               (horoscope.locationUnknown() ? QStringLiteral("*") : TAAFData::decimalToAafLongitude(horoscope.longitude())) +
               QLatin1Char(',') + TAAFData::offsetMsToAafTimeZone(offset) + QStringLiteral(",*");
  record.ZNAM = abbreviation;
  if (const auto description = horoscope.description(); description && !description->isEmpty()) record.COM = *description;
  return record;
}

THoroscope horoscopeFromAAF(const TAAFData& data, const std::optional<TAstroDateTime>& now) {
  const bool locationUnknown = !data.latitude || !data.longitude;
  return THoroscope({.horoscopeType = THoroscopeType::natal,
                     .name = data.name,
                     // The file's reading is the wall clock at the place; the flag only said no zone was applied.
                     .timeStamp = data.dateTime.asLocal(),
                     .timezone = data.timeZone,
                     .location = data.place,
                     .latitude = data.latitude.value_or(0),
                     .longitude = data.longitude.value_or(0),
                     .timeUnknown = !data.timeKnown,
                     .locationUnknown = locationUnknown,
                     .userId = QString(),
                     .lastName = data.lastName,
                     .description = data.comment,
                     .isPublic = false,
                     .createdAt = now,
                     .updatedAt = now});
}
