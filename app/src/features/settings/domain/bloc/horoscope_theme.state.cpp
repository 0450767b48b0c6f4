/*
 * Builds theme states through one constructor, which gives each a fresh serial and modified flag,
 * and collects the colours of the current theme. The collection asks the chart objects for their
 * colours under that theme and drops repeats, so the order of the calls is the order of the
 * result.
 */
#include "features/settings/domain/bloc/horoscope_theme.state.h"

#include "astro/chart/aspect.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/factor.h"
#include "astro/chart/fundamental_type.h"
#include "astro/chart/place.h"

// isModified reads the members, not the moved-from parameters, so it has to stay declared after
// them.
THoroscopeThemeState::THoroscopeThemeState(THoroscopeTheme current, QList<THoroscopeTheme> list, Kind stateKind)
    : serial(nextSettingsStateSerial()),
      kind(stateKind),
      currentTheme(std::move(current)),
      themeList(std::move(list)),
      isModified(isModifiedAgainst(themeList, currentTheme)),
      createdAt(QDateTime::currentDateTime()) {}

THoroscopeThemeState THoroscopeThemeState::defaults(const THoroscopeTheme& light, const THoroscopeTheme& dark) {
  return {light, {light, dark}, Kind::defaults};
}

THoroscopeThemeState THoroscopeThemeState::copyWith(std::optional<THoroscopeTheme> current,
                                                    std::optional<QList<THoroscopeTheme>> list) const {
  return {current ? std::move(*current) : currentTheme, list ? std::move(*list) : themeList};
}

namespace {
// Keeps the order of insertion, which a hash set would lose: red, blue, red gives red, blue.
// QColor's comparison includes the colour model, so the same red given as RGB and as HSV counts
// twice.
class TColorSet {
 public:
  void add(const QColor& color) {
    if (!m_colors.contains(color)) m_colors << color;
  }
  // Moves the colours out, so it is the last call on a set.
  QList<QColor> take() { return std::move(m_colors); }

 private:
  QList<QColor> m_colors;
};

template <class T>
void addGroup(TColorSet& colors, const THoroscopeTheme& theme) {
  for (const T* object : T::instances()) {
    colors.add(object->getColor(theme));
    // Decided at compile time: a type without a background colour need not have
    // getBackgroundColor() at all.
    if constexpr (std::is_base_of_v<TBackgroundColorConfigurable, T>) colors.add(object->getBackgroundColor(theme));
  }
}
}  // namespace

QList<QColor> THoroscopeThemeState::getUsedColors() const {
  const THoroscopeTheme& theme = currentTheme;
  TColorSet colors;
  addGroup<TSign>(colors, theme);
  addGroup<THouse>(colors, theme);
  addGroup<TPlanet>(colors, theme);
  addGroup<TAsteroid>(colors, theme);
  addGroup<TSensitivePoint>(colors, theme);
  addGroup<TAxisPoint>(colors, theme);
  addGroup<TMajorAspect>(colors, theme);
  addGroup<TMinorAspect>(colors, theme);
  addGroup<TElement>(colors, theme);
  addGroup<TModality>(colors, theme);
  addGroup<TQuadrant>(colors, theme);
  addGroup<TPolarity>(colors, theme);

  const TChartViewOptions& chart = chartViewOptions();
  colors.add(chart.getSignCircleColor(theme));
  colors.add(chart.getPlanetCircleColor(theme));
  colors.add(chart.getAspectCircleColor(theme));
  colors.add(chart.getInnerCircleColor(theme));
  colors.add(chart.getLineColor(theme));

  // Goes through the objects again for colours the groups above did not give; those already
  // collected are dropped by the set.
  for (const TObject* object : objects()) {
    if (const auto* symbolic = dynamic_cast<const TSymbolicObject*>(object)) colors.add(symbolic->getColor(theme));
    if (const auto* sign = dynamic_cast<const TSign*>(object)) colors.add(sign->getBackgroundColor(theme));
    if (const auto* house = dynamic_cast<const THouse*>(object)) colors.add(house->getBackgroundColor(theme));
  }
  return colors.take();
}
