/*
 * Turns chart, configuration and horoscope data into the plain values and texts that the side
 * panels lay out. The functions keep no state between calls: they work from their arguments and
 * the program's registries of factors, houses and types. Texts that must follow a language switch
 * are returned as translatables, with names and numbers filled in per language. positionCards
 * picks the factors to show, and positionEntry then supplies the column for one factor or house,
 * with an empty optional where the chart has no position.
 */
#include "features/chart/ui/panels/chart_panels.format.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "astro/chart/aspect.h"
#include "astro/chart/chart.strings.h"
#include "astro/chart/factor.h"
#include "astro/chart/factor.strings.h"
#include "astro/chart/fundamental_type.h"
#include "astro/chart/fundamental_type.strings.h"
#include "astro/chart/house_system.h"
#include "astro/chart/place.h"
#include "core/locale/number_format.h"
#include "features/events/events.h"
#include "features/horoscopes/horoscopes.h"
#include "astro/settings/horoscope_settings.h"
#include "astro/format/position_format.h"

// Composes the whole line once for each language the houses label is translated into, so that the
// label and the system's name are in the same language.
TTranslatable houseSystemLine(const THouseSystem& configured, const TChartData& chart) {
  const auto value = [&configured, &chart](const QLocale& locale) {
    // The pole case has to come first: housesDeviateFrom is true there as well, and the last
    // return dereferences chart.houseSystem, which is known to be set only once this case is ruled
    // out.
    if (chart.housesUndefinedAtPole) return TTranslatable(TChartStrings::houses_undefined_at_pole).trLocale(locale);
    if (!housesDeviateFrom(configured, chart)) return configured.name().trLocale(locale);
    return TTranslatable::fillPlaceholders(TTranslatable(TChartStrings::house_system_undefined_here).trLocale(locale),
                                           {{QStringLiteral("used"), chart.houseSystem->name().trLocale(locale)},
                                            {QStringLiteral("wanted"), configured.name().trLocale(locale)}});
  };
  TTranslatable::Translations texts;
  for (const auto& [language, label] : TTranslatable(TChartStrings::houses).translations())
    texts.append({language, label + QStringLiteral(": ") + value(QLocale(language))});
  return TTranslatable::dynamic(texts);
}

// Systems are compared by address, so configured must be the very instance a chart points to, not
// an equal copy. A chart with neither a system nor the pole flag counts as not deviating, and
// houseSystemLine then shows the configured name.
bool housesDeviateFrom(const THouseSystem& configured, const TChartData& chart) {
  return chart.housesUndefinedAtPole || (chart.houseSystem && chart.houseSystem != &configured);
}

QList<TAspectInstance> aspectListRows(const TAspectData& aspectData, const THoroscopeConfiguration& configuration,
                                      TChartType chartType, bool sortByAspect) {
  QList<TAspectInstance> rows;
  for (const TAspectInstance& instance : aspectData.instances)
    if (instance.isVisibleInAspectList(configuration, chartType)) rows.append(instance);
  if (sortByAspect) {
    // A stable sort is needed because rows of one aspect compare as equal, and a plain sort could
    // shuffle them out of calculation order.
    std::stable_sort(rows.begin(), rows.end(), [](const TAspectInstance& a, const TAspectInstance& b) {
      // QString's operator< compares UTF-16 code units: the English names order the same in every language.
      return a.aspect->toString() < b.aspect->toString();
    });
  }
  return rows;
}

QList<TPositionCard> positionCards(const THoroscopeConfiguration& configuration, const TChartData& natal,
                                   bool transitShown) {
  // The loop below fills these cards by index, so a change of order here must be made there too.
  QList<TPositionCard> cards{
      {TPositionCardKind::planets, TFactorStrings::planets, {}},
      {TPositionCardKind::asteroids, TFactorStrings::asteroids, {}},
      {TPositionCardKind::axisPoints, TFactorStrings::axis_points, {}},
      {TPositionCardKind::sensitivePoints, TFactorStrings::sensitive_points, {}},
  };
  for (const TFactor* factor : TFactor::instances()) {
    const bool isAxisPoint = dynamic_cast<const TAxisPoint*>(factor) != nullptr;
    if (isAxisPoint && !natal.hasHouses()) continue;
    // One row serves both charts, so while transits are shown it is enough that a factor is
    // visible for either type.
    const bool visible = factor->getVisibleInPositionList(configuration, TChartType::natal) ||
                         (transitShown && factor->getVisibleInPositionList(configuration, TChartType::transit));
    if (!visible) continue;
    // The first class that matches decides the card; a factor of none of the four classes gets no
    // row.
    if (dynamic_cast<const TPlanet*>(factor))
      cards[0].factors.append(factor);
    else if (dynamic_cast<const TAsteroid*>(factor))
      cards[1].factors.append(factor);
    else if (isAxisPoint)
      cards[2].factors.append(factor);
    else if (dynamic_cast<const TSensitivePoint*>(factor))
      cards[3].factors.append(factor);
  }
  // Empty cards are removed only after the loop, since removing one earlier would shift the
  // indices it writes to.
  cards.removeIf([](const TPositionCard& card) { return card.factors.isEmpty(); });
  return cards;
}

// Houses are handled first and return early without looking at transit. An object that is neither
// a house nor a factor has no entry.
std::optional<TPositionEntry> positionEntry(const TObject& object, const TChartData& natal,
                                            const TChartData* transit) {
  TPositionEntry entry;
  if (const auto* house = dynamic_cast<const THouse*>(&object)) {
    const std::optional<double> cusp = house->getPosition(natal);
    if (!cusp) return std::nullopt;
    entry.sign = house->getSign(natal);
    entry.position = *cusp;
    entry.positionText = formatPlanetPosition(*cusp);
    // The ruler of the house's natural sign, in the house it stands in; nothing when it was not computed.
    const TPlanet& ruler = house->ruler();
    // The number is captured by value, so the text does not depend on the house pointer. If the
    // ruler is valid but falls in no house, the second line stays empty as well.
    if (const THouse* rulerHouse = ruler.isValid(natal) ? ruler.getHouse(natal) : nullptr)
      entry.secondLine = localizedText([number = rulerHouse->number()](const QLocale& locale) {
        return TTranslatable(TChartStrings::ruler_in).trLocale(locale) + u' ' + QString::number(number);
      });
    return entry;
  }

  const auto* factor = dynamic_cast<const TFactor*>(&object);
  if (!factor) return std::nullopt;
  const TChartData& shown = transit ? *transit : natal;
  const THouse* house = nullptr;
  if (const auto* axisPoint = dynamic_cast<const TAxisPoint*>(factor)) {
    if (!shown.hasHouses()) return std::nullopt;
    // The dereference relies on the hasHouses check just above; the other branch relies on isValid
    // in the same way.
    entry.position = *axisPoint->getPosition(shown);
    house = axisPoint->getHouse(shown, transit ? &natal : nullptr);
  } else {
    if (!factor->isValid(shown)) return std::nullopt;
    entry.position = *factor->getPosition(shown);  // the south node already turned by 180 degrees
    // The house is looked up among the natal cusps even when the position comes from the transit
    // chart, so a transiting planet is shown in the natal house it passes through.
    house = THouse::getByPosition(entry.position, natal);
  }
  entry.sign = factor->getSign(shown);
  entry.positionText = formatPlanetPosition(entry.position);
  if (natal.hasHouses() && house) entry.secondLine = house->name();
  return entry;
}

QList<TWeightFamily> weightFamilies() {
  // Filled by index below, so this order and the four loops belong together.
  QList<TWeightFamily> families{
      {TFundamentalTypeStrings::modality, {}},
      {TFundamentalTypeStrings::element, {}},
      {TFundamentalTypeStrings::quadrant, {}},
      {TFundamentalTypeStrings::polarity, {}},
  };
  for (const TModality* type : modalities()) families[0].types.append(type);
  for (const TElement* type : elements()) families[1].types.append(type);
  for (const TQuadrant* type : quadrants()) families[2].types.append(type);
  for (const TPolarity* type : polarities()) families[3].types.append(type);
  return families;
}

// Infinite shares give 0 too, which keeps the pie and the text beside it on finite numbers.
double weightSectionValue(double share) { return std::isfinite(share) ? share * 100 : 0; }

QString weightShareText(double share, const QLocale& locale) {
  // Rounded half away from zero, as people round; QString::number alone rounds binary halves either way.
  const double tenths = std::round(weightSectionValue(share) * 10);
  return u'(' + formatDecimal(tenths / 10, 1, locale) + QStringLiteral(" %)");
}

TTranslatable weightShareTranslatable(double share) {
  return localizedText([share](const QLocale& locale) { return weightShareText(share, locale); });
}

// Returns a plain string in the language of the moment, so it has to be asked for again after a
// switch.
QString weightSectionTitle(const TFundamentalType& type) { return type.name().tr().left(1); }

TTranslatable chartHoroscopeName(const THoroscope& horoscope) {
  if (horoscope.horoscopeType() == THoroscopeType::clock) return TEventsViewStrings::astro_clock;
  return horoscope.fullNameText();
}

bool notesExpandable(const QString& notes) { return notes.count(u'\n') > 3 || notes.size() > 100; }

QString truncatedNotes(const QString& notes) {
  const QStringList lines = notes.split(u'\n');
  // The line rule wins over the length rule: five lines of 60 characters keep three whole lines,
  // 182 characters with their breaks, before the dots.
  if (lines.size() > 3) return lines.mid(0, 3).join(u'\n') + QStringLiteral("...");
  if (notes.size() > 100) return notes.left(100) + QStringLiteral("...");
  return notes;
}

// Both names are trimmed first so that a leading blank is not taken for an initial: " anna" and
// "berg" give "AB". The question mark appears only when neither name yields a letter.
QString horoscopeInitials(const THoroscope& horoscope) {
  QString initials = horoscope.name().trimmed().left(1).toUpper();
  if (const auto& lastName = horoscope.lastName()) initials += lastName->trimmed().left(1).toUpper();
  return initials.isEmpty() ? QStringLiteral("?") : initials;
}
