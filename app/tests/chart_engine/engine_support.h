// Shared by the chart engine tests: the reference positions of swetest and small chart builders.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

#include "astro/chart/chart_data.h"
#include "astro/settings/horoscope_settings.h"
#include "astro/dates/astro_date.h"

class TLuminary;

// One block of data/swe_reference.txt: a moment in universal time, a place and a house-system letter, with
// the longitudes and speeds swetest printed (a body it could not compute is absent) and the twelve cusps.
struct TReferenceBlock {
  TAstroDateTime universalTime;
  double latitude = 0;
  double longitude = 0;
  char houseSystem = 'P';
  QMap<int, std::pair<double, double>> bodies;  // body number -> longitude, speed
  QList<int> missingBodies;
  QList<double> cusps;
  // The library's axis points for that place and house system.
  double ascendant = 0;
  double midheaven = 0;
  // The block's "@" line without the "@ ": "1990-06-15 14:30 52.52 13.405 P".
  QString header;

  QString label() const;
};

const QList<TReferenceBlock>& referenceBlocks();
// The first block of that date and house system.
const TReferenceBlock& referenceBlock(const QString& isoDate, char houseSystem);

// The block with that "@" line.
const TReferenceBlock& referenceBlockAt(const QString& header);
// The Julian day of a universal time with its whole seconds, as the chart calculation takes a moment whose
// zone offset has seconds.
double referenceJulianDay(const TAstroDateTime& universalTime);

// Starts the library afresh on the calling thread at its next call, as a fresh swetest process has it.
void resetEphemerisState();

// Agreement with the reference, in degrees.
inline constexpr double referenceTolerance = 1e-6;

// A configuration that finds no aspect until orbs are set: every factor's orb is 0 for every aspect and
// chart type; visibilities and weights come from the built-in configuration.
THoroscopeConfiguration configurationWithoutOrbs();

// A chart holding the given longitudes (direct unless listed as retrograde) and optionally houses whose
// first cusp is `firstCusp`, each 30 degrees after the one before, with the Ascendant and MC on cusps 1 and 10.
TChartData makeChart(const QList<std::pair<const TLuminary*, double>>& longitudes,
                     std::optional<double> firstCusp = std::nullopt, const QList<const TLuminary*>& retrograde = {});
