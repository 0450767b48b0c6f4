/*
 * Keeps a date-time as one signed 64-bit count of microseconds from 1970-01-01 plus a UTC flag,
 * and converts it to and from calendar fields, Qt values and text. Construction folds the fields
 * into the count through microsecondsOf; readers split it again with fields() or a remainder, and
 * the arithmetic adds to it, stopping at its ends. In a local value the count stands for the wall
 * clock, so toAstroUtc needs the time zone to make it UTC. Years are astronomical, where 0 is 1
 * BCE; AstroDate translates the texts that count BCE years.
 */
#include "astro/dates/astro_date.h"

#include "astro/timezone/timezone.h"

#include <QRegularExpression>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {
constexpr int64_t usPerSecond = 1'000'000;
constexpr int64_t usPerMinute = 60 * usPerSecond;
constexpr int64_t usPerHour = 60 * usPerMinute;
constexpr int64_t usPerDay = 24 * usPerHour;

// C++ division rounds towards zero, which would put moments before 1970 on the wrong day: -1 /
// usPerDay is 0, while floorDiv gives -1, the day before.
int64_t floorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
// Without the product floorDiv(a, b) * b, which leaves the counter's range near its ends.
int64_t floorMod(int64_t a, int64_t b) {
  // The result takes the sign of b, so with a positive b it lies in 0 to b - 1: floorMod(-1, 24)
  // is 23.
  const int64_t r = a % b;
  return r != 0 && ((r < 0) != (b < 0)) ? r + b : r;
}

// The counter's arithmetic stops at its ends (about 292,000 years either side of 1970, far outside the supported
// years) instead of wrapping round into them.
int64_t saturatedAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  // A sum can overflow only when both operands have the same sign, so the sign of b alone tells
  // which end was passed.
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
  return sum;
}
int64_t saturatedMul(int64_t a, int64_t b) {
  int64_t product = 0;
  // Neither factor can be 0 when the product overflows, so differing signs mean the lower end and
  // equal signs the upper.
  if (__builtin_mul_overflow(a, b, &product)) return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
  return product;
}

// Days since 1970-01-01 of a proleptic Gregorian date and back (H. Hinnant's civil algorithms).
int64_t daysFromCivil(int64_t y, int m, int d) {
  // The year is taken to begin in March, so January and February belong to the year before. The
  // leap day then comes last and shifts no other month.
  y -= m <= 2 ? 1 : 0;
  const int64_t era = floorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  // March counts as month 0. The fraction gives the days before a month: for April (153 * 1 + 2) /
  // 5 = 31, the length of March.
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the number of days in 400 years, 719468 the days from 1 March of year 0 to
  // 1970-01-01. 2000-03-01 gives 5 * 146097 + 0 - 719468 = 11017.
  return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int64_t& y, int& m, int& d) {
  z += 719468;
  const int64_t era = floorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  // The corrections take out the leap days before dividing by 365. Day 1460 is the 29 February
  // that ends the fourth year: (1460 - 1) / 365 = 3, where 1460 / 365 would already give 4.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  // January and February go back to the calendar year they were taken from in daysFromCivil.
  y += m <= 2 ? 1 : 0;
}

int64_t microsecondsOf(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second,
                       int64_t millisecond, int64_t microsecond) {
  // Months outside 1 to 12 carry into the year: month 14 of 2023 becomes February 2024, and month
  // 0 becomes December of the year before.
  const int64_t y = year + floorDiv(month - 1, 12);
  const int m = int(floorMod(month - 1, 12) + 1);
  // Counting from the first of the month lets the day run over as well: 31 April becomes 1 May,
  // and day 0 the last day of the previous month.
  const int64_t days = daysFromCivil(y, m, 1) + (day - 1);
  int64_t total = saturatedMul(days, usPerDay);
  // The counts may be negative or larger than their unit allows, such as 90 minutes, because they
  // are simply added up.
  for (const auto& [count, unit] : {std::pair{hour, usPerHour}, std::pair{minute, usPerMinute},
                                    std::pair{second, usPerSecond}, std::pair{millisecond, int64_t(1000)},
                                    std::pair{microsecond, int64_t(1)}})
    total = saturatedAdd(total, saturatedMul(count, unit));
  return total;
}

QString padded(int64_t value, int width) {
  return QStringLiteral("%1").arg(qlonglong(value), width, 10, QLatin1Char('0'));
}

// Years from -9999 to 9999 take four digits, with a minus below 0: -43 becomes "-0043". Years
// beyond that take a sign and at least six digits: 12345 becomes "+012345".
QString yearText(int year) {
  if (year >= 0 && year <= 9999) return padded(year, 4);
  if (year < 0 && year > -10000) return QLatin1Char('-') + padded(-qlonglong(year), 4);
  return (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + padded(std::llabs(year), 6);
}

[[noreturn]] void throwBce(const QString& text) {
  throw TFormatException(("Invalid BCE date string: " + text).toStdString());
}

[[noreturn]] void throwOutsideYears(const QString& text) {
  throw TFormatException(("Date outside the supported years: " + text).toStdString());
}

// Empty text is refused too, so a missing year does not pass as a number. Digits of other scripts
// do not count.
bool allDigits(const QString& text) {
  if (text.isEmpty()) return false;
  for (QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}
}  // namespace

struct TAstroDateTime::Fields {
  int year, month, day, hour, minute, second, millisecond, microsecond;
};

// Fields out of range are not refused but carried over by microsecondsOf; callers that must reject
// them check first, as tryParseIso8601 does. isUtc is stored as a label and shifts nothing.
TAstroDateTime::TAstroDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
                               int microsecond, bool isUtc)
    : m_us(microsecondsOf(year, month, day, hour, minute, second, millisecond, microsecond)), m_utc(isUtc) {}

TAstroDateTime TAstroDateTime::utc(int year, int month, int day, int hour, int minute, int second, int millisecond,
                                   int microsecond) {
  return TAstroDateTime(year, month, day, hour, minute, second, millisecond, microsecond, true);
}

// The hours may be negative or exceed 24: 25.5 gives 01:30 on the next day. The result is rounded
// to the nearest microsecond.
TAstroDateTime TAstroDateTime::fromUtcHours(int year, int month, int day, double hours) {
  return utc(year, month, day).addMicroseconds(std::llround(hours * double(usPerHour)));
}

TAstroDateTime TAstroDateTime::fromMicrosecondsSinceEpoch(int64_t microseconds, bool isUtc) {
  TAstroDateTime value;
  value.m_us = microseconds;
  value.m_utc = isUtc;
  return value;
}

TAstroDateTime TAstroDateTime::fromMSecsSinceEpoch(int64_t milliseconds, bool isUtc) {
  return fromMicrosecondsSinceEpoch(saturatedMul(milliseconds, 1000), isUtc);
}

TAstroDateTime TAstroDateTime::fromQDateTime(const QDateTime& value) {
  if (!value.isValid()) throw std::invalid_argument("Invalid date-time");
  // Local and UTC values keep their fields as they stand. A value with a fixed offset or a named
  // zone is converted to UTC first, since the flag can express only local or UTC.
  const bool keepFields = value.timeSpec() == Qt::LocalTime || value.timeSpec() == Qt::UTC;
  const QDateTime source = keepFields ? value : value.toUTC();
  const QDate date = source.date();
  const QTime time = source.time();
  const int year = date.year() < 0 ? date.year() + 1 : date.year();  // Qt counts 1 BCE as -1
  // QTime resolves no finer than milliseconds, hence the 0 for the microseconds.
  return TAstroDateTime(year, date.month(), date.day(), time.hour(), time.minute(), time.second(), time.msec(), 0,
                        source.timeSpec() == Qt::UTC);
}

TAstroDateTime TAstroDateTime::currentLocal() {
  const QDateTime now = QDateTime::currentDateTime();
  return fromQDateTime(now);
}

TAstroDateTime::Fields TAstroDateTime::fields() const {
  // The day is rounded down and the rest is then never negative: a count of -1 gives day -1 and a
  // rest of one microsecond less than a day, which is 1969-12-31 23:59:59.999999.
  const int64_t days = floorDiv(m_us, usPerDay);
  int64_t rest = floorMod(m_us, usPerDay);
  int64_t y = 0;
  int m = 1;
  int d = 1;
  civilFromDays(days, y, m, d);
  Fields f{};
  f.year = int(y);
  f.month = m;
  f.day = d;
  f.hour = int(rest / usPerHour);
  rest %= usPerHour;
  f.minute = int(rest / usPerMinute);
  rest %= usPerMinute;
  f.second = int(rest / usPerSecond);
  rest %= usPerSecond;
  f.millisecond = int(rest / 1000);
  f.microsecond = int(rest % 1000);
  return f;
}

int TAstroDateTime::year() const { return fields().year; }
int TAstroDateTime::month() const { return fields().month; }
int TAstroDateTime::day() const { return fields().day; }
// The parts of the time need no calendar: days, hours and minutes have a fixed length in the
// count, so a remainder is enough.
int TAstroDateTime::hour() const { return int(floorMod(m_us, usPerDay) / usPerHour); }
int TAstroDateTime::minute() const { return int(floorMod(m_us, usPerHour) / usPerMinute); }
int TAstroDateTime::second() const { return int(floorMod(m_us, usPerMinute) / usPerSecond); }
int TAstroDateTime::millisecond() const { return int(floorMod(m_us, usPerSecond) / 1000); }
int TAstroDateTime::microsecond() const { return int(floorMod(m_us, 1000)); }

double TAstroDateTime::fractionalHour() const { return double(floorMod(m_us, usPerDay)) / double(usPerHour); }

// Rounds down, so a count of -1 microsecond gives -1 and not 0.
int64_t TAstroDateTime::msecsSinceEpoch() const { return floorDiv(m_us, 1000); }

QDateTime TAstroDateTime::toQDateTime() const {
  const Fields f = fields();
  // Years before 1 give an invalid QDateTime, which callers have to test for. For other years the
  // microseconds below a millisecond are lost.
  if (f.year < 1) return {};
  return QDateTime(QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second, f.millisecond),
                   m_utc ? Qt::UTC : Qt::LocalTime);
}

// The day is kept and may run over: 2024-02-29 plus one year is 2025-03-01.
TAstroDateTime TAstroDateTime::addYears(int years) const {
  const Fields f = fields();
  return fromMicrosecondsSinceEpoch(microsecondsOf(int64_t(f.year) + years, f.month, f.day, f.hour, f.minute, f.second,
                                                   f.millisecond, f.microsecond),
                                    m_utc);
}

TAstroDateTime TAstroDateTime::addMonths(int months) const {
  const Fields f = fields();
  // Widened to 64 bits before the addition, so a large number of months cannot overflow int. The
  // day is not clamped to the new month: 2023-01-31 plus one month is 2023-03-03.
  return fromMicrosecondsSinceEpoch(microsecondsOf(f.year, int64_t(f.month) + months, f.day, f.hour, f.minute, f.second,
                                                   f.millisecond, f.microsecond),
                                    m_utc);
}

// A day is 24 hours of the count. As a local value counts wall-clock time, it keeps its time of
// day even across a change to summer time.
TAstroDateTime TAstroDateTime::addDays(int64_t days) const { return addMicroseconds(saturatedMul(days, usPerDay)); }
TAstroDateTime TAstroDateTime::addHours(int64_t hours) const { return addMicroseconds(saturatedMul(hours, usPerHour)); }
TAstroDateTime TAstroDateTime::addMinutes(int64_t minutes) const {
  return addMicroseconds(saturatedMul(minutes, usPerMinute));
}
TAstroDateTime TAstroDateTime::addSeconds(int64_t seconds) const {
  return addMicroseconds(saturatedMul(seconds, usPerSecond));
}
TAstroDateTime TAstroDateTime::addMSecs(int64_t milliseconds) const {
  return addMicroseconds(saturatedMul(milliseconds, 1000));
}
// The other methods that add a fixed unit end here, so saturation and the kept UTC flag are
// settled in one place.
TAstroDateTime TAstroDateTime::addMicroseconds(int64_t microseconds) const {
  return fromMicrosecondsSinceEpoch(saturatedAdd(m_us, microseconds), m_utc);
}

// Fields left empty keep their value, and the new ones may carry over as in the constructor.
// Changing isUtc relabels the same clock reading without converting it.
TAstroDateTime TAstroDateTime::copyWith(std::optional<int> year, std::optional<int> month, std::optional<int> day,
                                        std::optional<int> hour, std::optional<int> minute,
                                        std::optional<int> second, std::optional<int> millisecond,
                                        std::optional<int> microsecond, std::optional<bool> isUtc) const {
  const Fields f = fields();
  return TAstroDateTime(year.value_or(f.year), month.value_or(f.month), day.value_or(f.day), hour.value_or(f.hour),
                        minute.value_or(f.minute), second.value_or(f.second),
                        millisecond.value_or(f.millisecond), microsecond.value_or(f.microsecond),
                        isUtc.value_or(m_utc));
}

QString TAstroDateTime::toIso8601String() const {
  const Fields f = fields();
  // Written digit by digit into one buffer: an import writes three of these for every record.
  char16_t rest[32];
  qsizetype n = 0;
  const auto digits = [&rest, &n](int64_t value, int width) {
    // Fills the width from the right, since the last digit comes off first: 5 in width 2 is
    // written as "05".
    for (int i = width - 1; i >= 0; --i, value /= 10) rest[n + i] = char16_t(u'0' + value % 10);
    n += width;
  };
  const auto put = [&rest, &n, &digits](char16_t separator, int64_t value, int width) {
    rest[n++] = separator;
    digits(value, width);
  };
  const auto fits = [](int64_t value, int64_t below) { return value >= 0 && value < below; };
  // The buffer path writes exactly the given width and cannot show a sign or a further digit; such
  // values are formatted by padded instead.
  if (!fits(f.month, 100) || !fits(f.day, 100) || !fits(f.hour, 100) || !fits(f.minute, 100) ||
      !fits(f.second, 100) || !fits(f.millisecond, 1000) || !fits(f.microsecond, 1000)) {
    QString text = yearText(f.year) + QLatin1Char('-') + padded(f.month, 2) + QLatin1Char('-') + padded(f.day, 2) +
                   QLatin1Char('T') + padded(f.hour, 2) + QLatin1Char(':') + padded(f.minute, 2) + QLatin1Char(':') +
                   padded(f.second, 2) + QLatin1Char('.') + padded(f.millisecond, 3);
    if (f.microsecond != 0) text += padded(f.microsecond, 3);
    if (m_utc) text += QLatin1Char('Z');
    return text;
  }
  // At most 23 characters go into the buffer: 15 for date and time, 4 for the milliseconds, 3 for
  // the microseconds and 1 for "Z". The year stays outside because its length varies.
  put(u'-', f.month, 2);
  put(u'-', f.day, 2);
  put(u'T', f.hour, 2);
  put(u':', f.minute, 2);
  put(u':', f.second, 2);
  put(u'.', f.millisecond, 3);
  // The microseconds follow the milliseconds directly, making a six-digit fraction. They are left
  // out when 0.
  if (f.microsecond != 0) digits(f.microsecond, 3);
  if (m_utc) rest[n++] = u'Z';
  QString text = yearText(f.year);
  text.append(QStringView(rest, n));
  return text;
}

namespace {

// The digits of text[from, to) as a number, or -1 when any is not an ASCII digit.
int astroIsoDigits(QStringView text, qsizetype from, qsizetype to) {
  int value = 0;
  for (qsizetype i = from; i < to; ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9') return -1;
    value = value * 10 + (c - u'0');
  }
  return value;
}

// The fields of the form this program writes, "2024-03-05T06:07:08.123", more fraction digits and "Z" allowed,
// read without the pattern (a list reads three per row); absent for any other text, which the pattern reads.
struct TAstroIsoFields {
  int year, month, day, hour, minute, second, fraction;
  bool utc;
};
std::optional<TAstroIsoFields> astroOwnIsoForm(QStringView text) {
  qsizetype end = text.size();
  const bool utc = end > 0 && text[end - 1] == u'Z';
  if (utc) --end;
  // 21 is the shortest length: 19 characters up to the seconds, the point and one digit. It must
  // be tested first, because the fixed positions after it are read without a further check.
  if (end < 21 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' || text[16] != u':' ||
      text[19] != u'.')
    return std::nullopt;
  const int parts[] = {astroIsoDigits(text, 0, 4),   astroIsoDigits(text, 5, 7),   astroIsoDigits(text, 8, 10),
                       astroIsoDigits(text, 11, 13), astroIsoDigits(text, 14, 16), astroIsoDigits(text, 17, 19)};
  for (int part : parts)
    if (part < 0) return std::nullopt;
  for (qsizetype i = 20; i < end; ++i)
    if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
  // Microseconds: digits past the sixth are dropped, fewer are filled with zeros.
  int fraction = 0;
  // Runs over six places whatever the length of the text: ".5" gives 500000 and ".1234567" gives
  // 123456.
  for (qsizetype i = 20; i < 26; ++i) fraction = fraction * 10 + (i < end ? text[i].unicode() - u'0' : 0);
  return TAstroIsoFields{parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], fraction, utc};
}

}  // namespace

std::optional<TAstroDateTime> TAstroDateTime::tryParseIso8601(const QString& text) {
  if (const std::optional<TAstroIsoFields> f = astroOwnIsoForm(text)) {
    // A text in the program's own form with impossible values is refused here and not handed on to
    // the pattern. Both paths apply the same limits, so a change to one belongs in the other.
    if (!isSupportedYear(f->year)) return std::nullopt;
    if (f->month < 1 || f->month > 12 || f->day < 1 || f->day > daysInMonth(f->year, f->month)) return std::nullopt;
    if (f->hour > 23 || f->minute > 59 || f->second > 59) return std::nullopt;
    // The whole fraction is passed as microseconds; 123456 is split into 123 milliseconds and 456
    // microseconds when the fields are read.
    const TAstroDateTime value(f->year, f->month, f->day, f->hour, f->minute, f->second, 0, f->fraction, false);
    return f->utc ? value.asUtc() : value;
  }
  // Groups: 1 to 3 are year, month and day, 4 to 6 the time, 7 the fraction, 8 the whole zone, and
  // 9 to 11 the sign, hours and minutes of its offset. The separators are optional, and a zone is
  // accepted only after a time.
  static const QRegularExpression pattern(QStringLiteral(
      R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
      R"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
  const auto match = pattern.match(text);
  if (!match.hasMatch()) return std::nullopt;
  // Parts left out count as 0, so a date alone means midnight.
  const auto number = [&match](int group) { return match.captured(group).isEmpty() ? 0 : match.captured(group).toInt(); };
  const int year = number(1);
  if (!isSupportedYear(year)) return std::nullopt;
  const int month = number(2);
  const int day = number(3);
  const int hour = number(4);
  const int minute = number(5);
  const int second = number(6);
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  int fraction = 0;  // microseconds; digits past the sixth are dropped
  // Zeros are appended before cutting to six digits, so "5" becomes 500000 and not 5.
  if (match.hasCaptured(7)) fraction = (match.captured(7).left(6) + QStringLiteral("000000")).left(6).toInt();
  TAstroDateTime value(year, month, day, hour, minute, second, 0, fraction, false);
  // Any zone makes the value UTC; without one it stays local. "Z" leaves group 9 empty and so
  // needs no shift.
  if (!match.captured(8).isEmpty()) {
    value = value.asUtc();
    if (match.hasCaptured(9)) {
      const int offsetHours = number(10);
      const int offsetMinutes = number(11);
      if (offsetHours > 23 || offsetMinutes > 59) return std::nullopt;
      const int sign = match.captured(9) == QLatin1String("-") ? -1 : 1;
      // The offset is how far the written clock is ahead of UTC, so it is subtracted: 12:00+02:00
      // becomes 10:00.
      value = value.addMinutes(-int64_t(sign) * (offsetHours * 60 + offsetMinutes));
    }
  }
  return value;
}

TAstroDateTime TAstroDateTime::parseIso8601(const QString& text) {
  if (auto value = tryParseIso8601(text)) return *value;
  throw TFormatException(("Invalid date format: " + text).toStdString());
}

bool isLeapYear(int year) {
  const int64_t y = year;
  // The rule holds below year 1 as well: 0 and -4 are leap years, while 1900 is not and 2000 is.
  return floorMod(y, 4) == 0 && (floorMod(y, 100) != 0 || floorMod(y, 400) == 0);
}

int daysInMonth(int year, int month) {
  static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Guards the table access; with a length of 0 no day of such a month can be valid.
  if (month < 1 || month > 12) return 0;
  return month == 2 && isLeapYear(year) ? 29 : lengths[month - 1];
}

// Astronomical year 0 is shown as 1 and -43 as 44. The era is not part of the result, so 44 alone
// may mean either side of it.
int displayYear(int astronomicalYear) { return astronomicalYear > 0 ? astronomicalYear : 1 - astronomicalYear; }

// The leading :: selects the free function; without it the name would mean this method itself.
int AstroDate::displayYear() const { return ::displayYear(year); }

// Takes the clock reading as it stands, without a zone conversion, and passes on nothing finer
// than seconds.
AstroDate AstroDate::fromDateTime(const TAstroDateTime& dateTime) {
  return {dateTime.year(), dateTime.month(), dateTime.day(), dateTime.hour(), dateTime.minute(), dateTime.second()};
}

// Reads three forms: a historical year with " BC" at the end, an astronomical year with a leading
// minus, and otherwise plain ISO text. Failures are thrown as TFormatException.
TAstroDateTime AstroDate::parseToDateTime(const QString& text) {
  const QString trimmed = text.trimmed();
  // The rest of a BCE text is read in the year 2000, a leap year, so that its 29 February passes; the day is
  // then checked against the real year.
  const auto withYear = [&text](const TAstroDateTime& parsed, int year) {
    // Without this check copyWith would silently turn 29 February into 1 March when the real year
    // is no leap year.
    if (parsed.month() == 2 && parsed.day() == 29 && !isLeapYear(year)) throwBce(text);
    return parsed.copyWith(year, {}, {}, {}, {}, {}, {}, 0);
  };
  if (trimmed.toUpper().endsWith(QLatin1String(" BC"))) {
    // "44-03-15 BC" has the year 44, is parsed as "2000-03-15" and ends as year 1 - 44 = -43. The
    // era is matched in either case.
    const QString body = trimmed.chopped(3).trimmed();
    const qsizetype dash = body.indexOf(QLatin1Char('-'));
    if (dash < 0 || !allDigits(body.left(dash))) throwBce(text);
    bool ok = false;
    const int historicalYear = body.left(dash).toInt(&ok);
    if (!ok || historicalYear < 1) throwBce(text);
    if (!TAstroDateTime::isSupportedYear(1 - int64_t(historicalYear))) throwOutsideYears(text);
    const auto parsed = TAstroDateTime::tryParseIso8601(QStringLiteral("2000-") + body.mid(dash + 1));
    if (!parsed) throwBce(text);
    return withYear(*parsed, 1 - historicalYear);
  }
  // Here the number is already astronomical and is not shifted by one: "-0043-03-15" is the same
  // day as "44-03-15 BC".
  if (trimmed.startsWith(QLatin1Char('-'))) {
    const QString rest = trimmed.mid(1);
    const qsizetype dash = rest.indexOf(QLatin1Char('-'));
    if (dash < 0 || !allDigits(rest.left(dash))) throwBce(text);
    bool ok = false;
    const int year = -rest.left(dash).toInt(&ok);
    // A year with too many digits for int fails here.
    if (!ok) throwBce(text);
    if (!TAstroDateTime::isSupportedYear(year)) throwOutsideYears(text);
    // rest.mid(dash) still holds the dash, so the year is put in front without one, unlike in the
    // " BC" branch.
    const auto parsed = TAstroDateTime::tryParseIso8601(QStringLiteral("2000") + rest.mid(dash));
    if (!parsed) throwBce(text);
    return withYear(*parsed, year);
  }
  return TAstroDateTime::parseIso8601(trimmed);
}

// UTC values come back unchanged, so a repeated call does no harm. Others are read as wall-clock
// time in the local zone.
TAstroDateTime toAstroUtc(const TAstroDateTime& dateTime) {
  if (dateTime.isUtc()) return dateTime;
  return wallClockToUtc(dateTime, getLocalTimeZone());
}
