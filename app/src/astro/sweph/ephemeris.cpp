#include "astro/sweph/ephemeris.h"

#include <swephexp.h>

#include <algorithm>

#include "astro/dates/astro_date.h"
#include "astro/sweph/sweph.h"

const QStringList ephemerisAssetKeys = {QStringLiteral("assets/ephe/seas_18.se1"),
                                        QStringLiteral("assets/ephe/semo_18.se1"),
                                        QStringLiteral("assets/ephe/sepl_18.se1")};

namespace {

// The data files hold the years 1800 to 2399. Outside them the library falls back by itself, and what it then
// answers depends on which files the thread has open and which parts of them it holds from earlier calls (an
// asteroid just after 2399 is there or not; planets shift by up to 1e-5 degrees). Near the ends the light time
// and the difference of the time scales reach outside the files, so a day less at each end counts as inside.
const double ephemerisFilesFirstDay = swe_julday(1800, 1, 2, 0.0, SE_GREG_CAL);
const double ephemerisFilesLastDay = swe_julday(2399, 12, 31, 0.0, SE_GREG_CAL);

bool isInEphemerisFiles(double julianDay) {
  return julianDay >= ephemerisFilesFirstDay && julianDay < ephemerisFilesLastDay;
}

// The mean points come from the library's own series under either flag; the files' flag gives its usual values.
bool isMeanPoint(int body) {
  return body == SE_MEAN_NODE || body == SE_MEAN_APOG || body == SE_INTP_APOG || body == SE_INTP_PERG;
}

// Asteroids exist only in files: outside their years only a library without open files answers the same way
// every time.
bool isAsteroid(int body) { return (body >= SE_CHIRON && body <= SE_VESTA) || body > SE_AST_OFFSET; }

// Outside the files: the planets and the Moon's true points from the analytical theory, named explicitly.
int32 ephemerisFlagsFor(int body, double julianDay) {
  if (isInEphemerisFiles(julianDay) || isMeanPoint(body) || isAsteroid(body)) return SEFLG_SWIEPH | SEFLG_SPEED;
  return SEFLG_MOSEPH | SEFLG_SPEED;
}

}  // namespace

QFuture<void> TEphemeris::initialize() { return initSweph(ephemerisAssetKeys); }

double TEphemeris::getJulianDay(const TAstroDateTime& dateTime) {
  return swe_julday(dateTime.year(), dateTime.month(), dateTime.day(), dateTime.hour() + dateTime.minute() / 60.0,
                    SE_GREG_CAL);
}

TEphemerisPosition TEphemeris::getCoordinatesWithSpeed(int body, double julianDay) {
  TEphemerisPosition position;
  char error[AS_MAXCH] = {};
  if (isAsteroid(body) && !isInEphemerisFiles(julianDay)) {
    resetSwephThread();
  } else {
    prepareSwephThread();
  }
  const int32 result = swe_calc_ut(julianDay, body, ephemerisFlagsFor(body, julianDay), position.values.data(), error);
  if (result < 0) throw TEphemerisException(error);
  return position;
}

THousePositions TEphemeris::getHouses(char houseSystem, double julianDay, double latitude, double longitude) {
  // Room for the Gauquelin sectors, whatever letter comes in.
  double cusps[37] = {};
  double axes[10] = {};
  prepareSwephThread();
  const int status = swe_houses(julianDay, latitude, longitude, houseSystem, cusps, axes);
  // On failure the library has filled in Porphyry cusps (the axis points are computed all the same).
  THousePositions houses{{}, axes[SE_ASC], axes[SE_MC], status < 0};
  std::copy(cusps + 1, cusps + 13, houses.cusps.begin());
  return houses;
}

QList<double> TEphemeris::getHousePositions(char houseSystem, double julianDay, double latitude, double longitude) {
  const THousePositions houses = getHouses(houseSystem, julianDay, latitude, longitude);
  return QList<double>(houses.cusps.begin(), houses.cusps.end());
}
