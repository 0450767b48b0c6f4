/*
 * Draws random sample values: numbers, booleans, coordinates, time zones, dates and letters. The
 * integer and the floating-point draw each check their range and seed a new engine from the
 * system's random device; the other draws are built on these two. No state is kept between calls,
 * so a sequence can't be repeated from a seed.
 */
#include "astro/format/random.h"

#include "astro/timezone/timezone_lookup.h"

#include <random>
#include <stdexcept>

namespace {
std::mt19937_64 freshGenerator() {
  std::random_device device;
  return std::mt19937_64(device());
}
}  // namespace

int TRandom::getInt(int min, int max) {
  // Written as a negation so that getDouble's twin check also rejects NaN, for which every
  // comparison is false.
  if (!(min < max)) throw std::invalid_argument("min must be less than max");
  auto generator = freshGenerator();
  // The standard distribution includes both ends, hence max - 1: getInt(0, 2) yields 0 or 1. The
  // check above keeps max - 1 from falling below min or overflowing.
  return std::uniform_int_distribution<int>(min, max - 1)(generator);
}

double TRandom::getDouble(double min, double max) {
  if (!(min < max)) throw std::invalid_argument("min must be less than max");
  auto generator = freshGenerator();
  const double r = std::uniform_real_distribution<double>(0.0, 1.0)(generator);
  // Stretches r from [0, 1) onto the range: for -90 to 90, r = 0.25 gives -45.
  return min + r * (max - min);
}

bool TRandom::getBool() { return getInt(0, 2) == 1; }
double TRandom::getLatitude() { return getDouble(-90, 90); }
double TRandom::getLongitude() { return getDouble(-180, 180); }
QString TRandom::getTimeZone() { return TTimeZoneLookup::instance().zoneAt(getLatitude(), getLongitude()); }

QDateTime TRandom::getDateTime() {
  const int year = getInt(2000, QDate::currentDate().year());
  const int month = getInt(1, 12);
  const int day = getInt(1, QDate(year, month, 1).daysInMonth());
  const QTime time(getInt(0, 23), getInt(0, 59), getInt(0, 59), getInt(0, 999));
  getInt(0, 999);  // microseconds: drawn as specified, below what QDateTime keeps
  return QDateTime(QDate(year, month, day), time, Qt::LocalTime);
}

QString TRandom::getString(int count) {
  QString text;
  text.reserve(count);
  for (int i = 0; i < count; ++i) text += QChar(getBool() ? getInt(65, 90) : getInt(97, 122));
  return text;
}
