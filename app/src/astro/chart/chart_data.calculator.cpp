#include "astro/chart/chart_data.calculator.h"

#include <cmath>

#include "astro/chart/factor.h"
#include "astro/chart/house_system.h"
#include "astro/chart/place.h"
#include "astro/chart/settings_snapshot.h"
#include "astro/chart/state.h"
#include "astro/dates/astro_date.h"
#include "core/utils/logger.h"
#include "astro/sweph/ephemeris.h"
#include "astro/timezone/timezone.h"

namespace {

// Whether the body stands in another sign at the second Julian day than at the first.
bool changesSign(const TLuminary& luminary, double dayStart, double nextDayStart) {
  try {
    const int body = luminary.heavenlyBody();
    return TSign::getByPosition(TEphemeris::getCoordinatesWithSpeed(body, dayStart).longitude()) !=
           TSign::getByPosition(TEphemeris::getCoordinatesWithSpeed(body, nextDayStart).longitude());
  } catch (const TEphemerisException& error) {
    if (isLoggerInitialized())
      logger().domain().w(QStringLiteral("Sign change of ") + luminary.toString() + QStringLiteral(" not computed"),
                          QString::fromUtf8(error.what()));
    return false;
  }
}

// Computes the luminaries of `wanted` that the chart does not hold yet and merges them in registration order.
// A body that two luminaries share (the nodes) is computed once.
void addLuminaries(TChartData& chart, const TConfigurationSnapshot& settings, const TLuminarySet& wanted) {
  const TLuminarySet missing = wanted.minus(chart.basis.bodies);
  if (missing.isEmpty()) return;
  const QList<const TLuminary*>& luminaries = settings.luminaries();
  TObjectValueMap<TLuminary, double> planets;
  TObjectValueMap<TLuminary, const TMovement*> movements;
  planets.reserve(chart.planets.size() + missing.size());
  movements.reserve(chart.planets.size() + missing.size());
  std::optional<std::pair<int, TEphemerisPosition>> previous;
  for (qsizetype i = 0; i < luminaries.size(); ++i) {
    const TLuminary* luminary = luminaries.at(i);
    if (!missing.containsIndex(i)) {
      if (const double* longitude = chart.planets.find(luminary)) {
        planets.insert(luminary, *longitude);
        movements.insert(luminary, *chart.movements.find(luminary));
      }
      continue;
    }
    try {
      const int body = settings.heavenlyBodyAt(i);
      const TEphemerisPosition position = previous && previous->first == body
                                              ? previous->second
                                              : TEphemeris::getCoordinatesWithSpeed(body, *chart.basis.julianDay);
      previous.emplace(body, position);
      planets.insert(luminary, position.longitude());
      movements.insert(luminary, position.longitudeSpeed() > 0 ? &TMovement::direct() : &TMovement::retrograde());
    } catch (const TEphemerisException& error) {
      // Outside the range of the data files (asteroids before 1800 or after 2400) a body cannot be computed.
      if (isLoggerInitialized())
        logger().domain().w(QStringLiteral("Left out of the chart: ") + luminary->toString(),
                            QString::fromUtf8(error.what()));
    }
  }
  chart.planets = std::move(planets);
  chart.movements = std::move(movements);
  chart.basis.bodies = chart.basis.bodies.united(missing);
}

}  // namespace

TChartData TChartDataCalculator::calculateChartData(const TChartInput& input,
                                                    const THoroscopeConfiguration& configuration,
                                                    const TChartDataOptions& options) {
  const std::shared_ptr<const TConfigurationSnapshot> settings = TConfigurationSnapshot::of(configuration);
  const THouseSystem& houseSystem = settings->houseSystem();
  const TAstroDateTime& dateTime = input.dateTime;

  // To the minute. The zone's offset also applies before year 1 (its earliest offset: local mean time, or
  // the fixed offset of "UTC +HH:MM"), so an ancient chart is read in the place's own time.
  const TAstroDateTime wallClock(dateTime.year(), dateTime.month(), dateTime.day(), dateTime.hour(), dateTime.minute(),
                                 0, 0, 0, dateTime.isUtc());
  // Before standard time the birthplace's own mean time, not that of the zone's reference city.
  const TAstroDateTime universal = wallClockToUtc(wallClock, input.timezone, chartLongitude(input));
  // A zone's offset can have seconds (local mean time); they stay in the moment.
  const double julianDay = TEphemeris::getJulianDay(universal) + universal.second() / 86400.0;

  TChartData chart;
  if (input.timeUnknown) {
    const TAstroDateTime dayStart = universal.copyWith({}, {}, {}, 0, 0);
    const double start = TEphemeris::getJulianDay(dayStart);
    const double next = TEphemeris::getJulianDay(dayStart.addDays(1));
    chart.sunChangesSign = changesSign(TPlanet::sun(), start, next);
    chart.moonChangesSign = changesSign(TPlanet::moon(), start, next);
  }

  chart.basis.julianDay = julianDay;
  addLuminaries(chart, *settings, options.bodies ? *options.bodies : settings->shownLuminaries());

  if (options.housesWanted && !input.timeUnknown && !input.locationUnknown) {
    if (std::abs(input.latitude) >= 90) {
      // Every house system degenerates on a pole: no cusps and no axis points, as for an unknown place.
      chart.housesUndefinedAtPole = true;
    } else {
      const THousePositions houses =
          TEphemeris::getHouses(houseSystem.letter(), julianDay, input.latitude, input.longitude);
      chart.houses.reserve(12);
      for (int number = 1; number <= 12; ++number)
        chart.houses.insert(&THouse::getByNumber(number), houses.cusps[number - 1]);
      chart.ascendant = houses.ascendant;
      chart.midheaven = houses.midheaven;
      chart.houseSystem = houses.porphyryInstead ? &TEqualHouseSystem::porphyrius() : &houseSystem;
      if (houses.porphyryInstead && isLoggerInitialized())
        logger().domain().w(QStringLiteral("House system %1 is undefined at latitude %2, using %3")
                                .arg(houseSystem.toString(), QString::number(input.latitude),
                                     chart.houseSystem->toString()));
    }
  }
  return chart;
}

bool TChartDataCalculator::extendChartData(TChartData& chart, const THoroscopeConfiguration& configuration,
                                           const TLuminarySet& bodies) {
  if (!chart.basis.julianDay || chart.basis.bodies.containsAll(bodies)) return false;
  addLuminaries(chart, *TConfigurationSnapshot::of(configuration), bodies);
  return true;
}
