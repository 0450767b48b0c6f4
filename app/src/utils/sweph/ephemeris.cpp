/*
 * Wraps the Swiss Ephemeris calls for Julian days, body positions and houses. initialize() should
 * have succeeded first, as it tells the library where its data files are. Position and house
 * calculations take swephMutex() just for the library call and build their results outside it. A
 * failed position throws, whereas failed houses come back with a flag.
 */
#include "utils/sweph/ephemeris.h"

#include <swephexp.h>

#include "utils/astro_date.h"
#include "utils/sweph/sweph.h"

const QStringList ephemerisAssetKeys = {QStringLiteral("assets/ephe/seas_18.se1"),
                                        QStringLiteral("assets/ephe/semo_18.se1"),
                                        QStringLiteral("assets/ephe/sepl_18.se1")};

QFuture<void> TEphemeris::initialize() { return initSweph(ephemerisAssetKeys); }

double TEphemeris::getJulianDay(const TAstroDateTime& dateTime) {
  // The time becomes a fraction of hours, so 18:30 is passed as 18.5. The date is read as
  // Gregorian, however early it is.
  return swe_julday(dateTime.year(), dateTime.month(), dateTime.day(), dateTime.hour() + dateTime.minute() / 60.0,
                    SE_GREG_CAL);
}

TEphemerisPosition TEphemeris::getCoordinatesWithSpeed(int body, double julianDay) {
  TEphemerisPosition position;
  char error[AS_MAXCH] = {};
  int32 result = 0;
  {
    const std::lock_guard lock(swephMutex());
    // The library writes six doubles, so `values` must have room for them: three coordinates and
    // their speeds.
    result = swe_calc_ut(julianDay, body, SEFLG_SWIEPH | SEFLG_SPEED, position.values.data(), error);
  }
  if (result < 0) throw TEphemerisException(error);
  return position;
}

THousePositions TEphemeris::getHouses(char houseSystem, double julianDay, double latitude, double longitude) {
  // Room for the Gauquelin sectors, whatever letter comes in.
  double cusps[37] = {};
  double axes[10] = {};
  int status = 0;
  {
    const std::lock_guard lock(swephMutex());
    status = swe_houses(julianDay, latitude, longitude, houseSystem, cusps, axes);
  }
  // On failure the library has filled in Porphyry cusps (the axis points are computed all the same).
  return {QList<double>(cusps + 1, cusps + 13), axes[SE_ASC], axes[SE_MC], status < 0};
}

QList<double> TEphemeris::getHousePositions(char houseSystem, double julianDay, double latitude, double longitude) {
  return getHouses(houseSystem, julianDay, latitude, longitude).cusps;
}
