/*
 * Writes moments as localized text through ICU and offers a few calendar steps on them. The text
 * methods take the language from the locale, then part ways at year 1: later years go straight to
 * formatDateSkeleton, earlier ones first borrow the year 2000. Only the printed date and time
 * borrow it; the zone's offset text is worked out from the original moment.
 */
#include "astro/dates/date_time.extension.h"

#include "core/locale/general.strings.h"
#include "core/utils/logger.h"
#include "astro/timezone/timezone.h"

#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <map>
#include <memory>
#include <string>

namespace {
// ICU formatters are costly to build and not safe to share between threads: one per thread, language and
// skeleton. They run in GMT on a purely Gregorian calendar, so a reading formats with exactly its own fields.
icu::DateFormat* formatter(const QString& languageCode, const char* skeleton) {
  // The cache owns the formatters: callers get a plain pointer that stays valid while the thread
  // lives, and must neither delete it nor hand it to another thread.
  thread_local std::map<std::string, std::unique_ptr<icu::DateFormat>> cache;
  const std::string key = languageCode.toStdString() + '|' + skeleton;
  auto it = cache.find(key);
  if (it != cache.end()) return it->second.get();

  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale(languageCode.toLatin1().constData());
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createInstanceForSkeleton(icu::UnicodeString(skeleton), locale, status));
  if (U_FAILURE(status) || !format) return nullptr;
  auto calendar = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::getGMT()->clone(), locale, status);
  // By default ICU uses the Julian calendar before 15 October 1582; without this line the reading
  // 1582-10-14 would print as 4 October. ICU calls return early on a failed status, so the one
  // check below covers both steps.
  calendar->setGregorianChange(U_DATE_MIN, status);
  if (U_FAILURE(status)) return nullptr;
  format->adoptCalendar(calendar.release());
  return cache.emplace(key, std::move(format)).first->second.get();
}

QString eraLabel(const QLocale& locale) { return TTranslatable(TGeneralStrings::bce).trLocale(locale); }

// The same month, day and time of day in the year 2000 (a leap year, so every day exists).
TAstroDateTime substitute2000(const TAstroDateTime& dateTime) {
  return TAstroDateTime(2000, dateTime.month(), dateTime.day(), dateTime.hour(), dateTime.minute(),
                        dateTime.second());
}

// The lookup may throw for a zone it cannot resolve; catching that here keeps the date text, only
// without its suffix.
QString offsetSuffix(const TAstroDateTime& dateTime, const QString& timezone, std::optional<double> longitude) {
  if (timezone.isEmpty()) return {};
  try {
    return QStringLiteral("  ") + getBirthOffsetString(timezone, dateTime, longitude);
  } catch (const std::exception& error) {
    logger().ui().d(QStringLiteral("No offset text for time zone \"%1\"").arg(timezone), QString::fromUtf8(error.what()));
    return {};
  }
}
}  // namespace

// Tries the language, then English, then falls back to the ISO text, which ignores the skeleton:
// even "jm" then yields date and time.
QString formatDateSkeleton(const TAstroDateTime& dateTime, const char* skeleton, const QString& languageCode) {
  icu::DateFormat* format = formatter(languageCode, skeleton);
  if (!format) format = formatter(QStringLiteral("en"), skeleton);
  if (!format) return dateTime.toIso8601String();
  icu::UnicodeString text;
  // The count belongs to the reading's own fields and the formatter runs in GMT, so 10:00 prints
  // as 10:00 whether the value is local or UTC.
  format->format(UDate(double(dateTime.msecsSinceEpoch())), text);
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString TDateTimeExtension::toDateTimeString(const TAstroDateTime& dateTime, const QString& timezone,
                                             const QLocale& locale, std::optional<double> longitude) {
  const QString language = TLocalization::languageCode(locale);
  QString text;
  if (dateTime.year() >= 1) {
    text = formatDateSkeleton(dateTime, "yMd", language) + QLatin1Char(' ') +
           formatDateSkeleton(dateTime, "jm", language);
  } else {
    text = bceAwareDateString(dateTime, language, eraLabel(locale)) + QLatin1Char(' ') +
           formatDateSkeleton(substitute2000(dateTime), "jm", language);
  }
  return text + offsetSuffix(dateTime, timezone, longitude);
}

QString TDateTimeExtension::toLocalDateTimeString(const QDateTime& instant, const QLocale& locale) {
  if (!instant.isValid()) return {};
  // After toLocalTime the fields are kept as they stand; an instant still carrying an offset would
  // become UTC and print another hour.
  return toDateTimeString(TAstroDateTime::fromQDateTime(instant.toLocalTime()), {}, locale);
}

QString TDateTimeExtension::toTimeString(const TAstroDateTime& dateTime, const QString& timezone,
                                         const QLocale& locale, std::optional<double> longitude) {
  const TAstroDateTime shown = dateTime.year() >= 1 ? dateTime : substitute2000(dateTime);
  return formatDateSkeleton(shown, "jm", TLocalization::languageCode(locale)) + offsetSuffix(dateTime, timezone, longitude);
}

QString TDateTimeExtension::toLocalizedAstroDisplayString(const TAstroDateTime& dateTime, const QLocale& locale) {
  const QString language = TLocalization::languageCode(locale);
  if (dateTime.year() < 1) return bceAwareDateString(dateTime, language, eraLabel(locale));
  return formatDateSkeleton(dateTime, "yMd", language);
}

QString TDateTimeExtension::toDateStringByLocale(const TAstroDateTime& dateTime, const QLocale& locale) {
  const QString language = TLocalization::languageCode(locale);
  if (dateTime.year() >= 1) return formatDateSkeleton(dateTime, "yMd", language);
  return bceAwareDateString(dateTime, language,
                            language == QLatin1String("de") ? QStringLiteral("v. Chr.") : QStringLiteral("BCE"));
}

QString TDateTimeExtension::bceAwareDateString(const TAstroDateTime& dateTime, const QString& languageCode,
                                               const QString& eraLabel) {
  const AstroDate date = AstroDate::fromDateTime(dateTime);
  // For 15 March of year -43 in English this gives "3/15/2000", and the replacement below makes it
  // "3/15/44 BCE". As 2000 is a leap year, 29 February survives too.
  QString text = formatDateSkeleton(TAstroDateTime(2000, date.month, date.day), "yMd", languageCode);
  const qsizetype at = text.indexOf(QLatin1String("2000"));
  if (at >= 0) text.replace(at, 4, QString::number(date.displayYear()) + QLatin1Char(' ') + eraLabel);
  return text;
}

TAstroDateTime TDateTimeExtension::startOfDay(const TAstroDateTime& dateTime) {
  // The empty arguments keep the date and the UTC mark; all five time fields are set, or a
  // leftover fraction would remain.
  return dateTime.copyWith({}, {}, {}, 0, 0, 0, 0, 0);
}

TAstroDateTime TDateTimeExtension::endOfDay(const TAstroDateTime& dateTime) {
  return dateTime.copyWith({}, {}, {}, 23, 59, 59, 999, 999);
}

// December gives month 13, which the constructor carries into January of the next year. The
// closing false drops a UTC mark without converting the hours.
TAstroDateTime TDateTimeExtension::addTime(const TAstroDateTime& dateTime) {
  return TAstroDateTime(dateTime.year(), dateTime.month() + 1, dateTime.day(), dateTime.hour(), dateTime.minute(),
                        dateTime.second(), dateTime.millisecond(), dateTime.microsecond(), false);
}

QString TTimeTextfieldExtension::toTimeString(const QTime& time, const QLocale& locale) {
  // The date is filler, as "jm" prints only the time.
  return formatDateSkeleton(TAstroDateTime(2000, 1, 1, time.hour(), time.minute()), "jm",
                            TLocalization::languageCode(locale));
}
