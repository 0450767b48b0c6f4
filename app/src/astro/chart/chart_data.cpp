/*
 * Turns a calculated chart into JSON, with one array per luminary and, unless it is a transit
 * chart, one per house cusp. Signs, movements and houses are looked up while writing, and a
 * missing one becomes a placeholder text, so the arrays keep their length.
 */
#include "astro/chart/chart_data.h"

#include <QJsonArray>

#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"
#include "astro/format/position_format.h"

namespace {
QString positionText(double longitude) { return formatPlanetPosition(longitude, {.showSeconds = false}); }
}  // namespace

QJsonObject TChartData::toJson(const TChartDataJsonOptions& options) const {
  const bool filtered = options.settings && options.chartType;
  QJsonObject planetsJson;
  for (const auto& [luminary, longitude] : planets) {
    if (filtered && !luminary->getVisibleInChart(*options.settings, *options.chartType)) continue;
    // Asked of the luminary rather than derived from the longitude, since the south node is stored
    // with the body's own longitude.
    const TSign* sign = luminary->getSign(*this);
    // The map stores pointers, so find returns a pointer to a pointer, and both levels are checked
    // below.
    const TMovement* const* movement = movements.find(luminary);
    const THouse* house = luminary->getHouse(*this, options.baseChartDataForTransits);
    planetsJson.insert(luminary->toString(), QJsonArray{sign ? sign->toString() : QString(), positionText(longitude),
                                                        movement && *movement ? (*movement)->toString() : QString(),
                                                        house ? house->toString() : QStringLiteral("unknown house")});
  }
  QJsonObject result{{QStringLiteral("planets"), planetsJson}};
  if (!options.baseChartDataForTransits) {
    QJsonObject housesJson;
    // A chart without houses still gets the key "houses", with an empty object.
    for (const auto& [house, cusp] : houses) {
      const TSign* sign = TSign::getByPosition(cusp);
      housesJson.insert(QString::number(house->number()),
                        QJsonArray{sign ? sign->toString() : QString(), positionText(cusp)});
    }
    result.insert(QStringLiteral("houses"), housesJson);
  }
  return result;
}
