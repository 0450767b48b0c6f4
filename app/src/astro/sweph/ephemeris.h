// The facade to the Swiss Ephemeris: the only code that asks it for positions and house cusps. It holds
// nothing; the calculations may be called from any thread once initialize() has finished, each thread with
// the library state of its own (see prepareSwephThread).
#pragma once

#include <QFuture>
#include <QList>
#include <QStringList>
#include <array>
#include <stdexcept>

class TAstroDateTime;

// A body the library could not compute; the message is the library's own text.
class TEphemerisException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One position in the library's order: longitude, latitude (degrees), distance (AU) and their daily speeds.
struct TEphemerisPosition {
  std::array<double, 6> values{};

  double longitude() const { return values[0]; }
  double longitudeSpeed() const { return values[3]; }
};

// One house calculation: the cusps and the axis points the library gives for a moment and a place.
struct THousePositions {
  std::array<double, 12> cusps{};  // house 1 first
  double ascendant = 0;
  double midheaven = 0;
  // The system asked for is undefined there (Placidus and Koch beyond the polar circles, Sunshine when the Sun
  // neither rises nor sets): the cusps are Porphyry's.
  bool porphyryInstead = false;
};

class TEphemeris {
 public:
  // Copies the data files into "ephe_files" (once per installation) and points the library there.
  QFuture<void> initialize();

  // The Julian day (universal time) of a date-time whose fields are universal time: the proleptic Gregorian
  // calendar in every year; seconds and smaller units are dropped.
  static double getJulianDay(const TAstroDateTime& dateTime);
  // Geocentric tropical position and speed of a body (the library's body number). Throws TEphemerisException.
  // Inside the data files' years from the files, outside by the analytical theory: the same moment gives the
  // same answer whatever was computed before.
  static TEphemerisPosition getCoordinatesWithSpeed(int body, double julianDay);
  // The twelve house cusps, house 1 first, for a latitude and longitude in degrees (north and east positive).
  static QList<double> getHousePositions(char houseSystem, double julianDay, double latitude, double longitude);
  // The same calculation with the Ascendant, the Midheaven and whether the library fell back to Porphyry.
  static THousePositions getHouses(char houseSystem, double julianDay, double latitude, double longitude);
};

// The data files, in the order they are copied.
extern const QStringList ephemerisAssetKeys;
