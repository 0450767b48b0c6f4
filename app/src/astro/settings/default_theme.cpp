/*
 * Builds the built-in light and dark themes from one shared recipe and two palettes. The palettes
 * hold the colours that differ between the modes, and the recipe assigns them to factors, signs,
 * houses, aspects and chart parts, then sets symbol numbers and visibility. One kept instance per
 * mode serves readers, while the builders return fresh copies. A last function decides whether a
 * theme's name is shown translated or as it was typed.
 */
#include "astro/settings/default_theme.h"

#include <array>

#include "astro/chart/aspect.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/factor.h"
#include "astro/chart/fundamental_type.h"
#include "astro/chart/place.h"

namespace {

// Colours with an initialiser are the same in both modes. The others start as invalid QColors, so
// each palette function has to fill in yellow, foreground, line, hub and the sign backgrounds.
struct Palette {
  // The hex values are read as alpha, red, green, blue: 0xFFF26363 is opaque with red 242, green
  // 99 and blue 99.
  QColor red{QColor::fromRgba(0xFFF26363)};
  QColor green{QColor::fromRgba(0xFF93CD99)};
  QColor yellow;
  QColor blue{QColor::fromRgba(0xFF7D97ED)};
  QColor orange{QColor::fromRgba(0xFFF2AA63)};
  QColor violet{QColor::fromRgba(0xFFCE93D8)};
  QColor white{QColor::fromRgba(0xFFFFFFFF)};
  QColor transparent{QColor::fromRgba(0x00000000)};
  // Axis points and houses.
  QColor foreground;
  // The on-surface colour of the design's reference colour scheme of the mode.
  QColor line;
  // The wheel's hub: white on light, the dark reference scheme's surface on dark (a white disc glares there).
  QColor hub;
  // Sign backgrounds in the cycle red, green, yellow, blue.
  std::array<QColor, 4> signBackgrounds;
};

Palette lightPalette() {
  Palette p;
  p.yellow = QColor::fromRgba(0xFFFFDF6D);
  p.foreground = QColor::fromRgba(0xFF000000);
  p.line = QColor::fromRgba(0xFF1C1B20);
  p.hub = p.white;
  // An alpha of 0x7F or 0x80 is about half opaque, so what lies beneath tints these backgrounds.
  // The dark ones are fully opaque.
  p.signBackgrounds = {QColor::fromRgba(0x7FFFEBEE), QColor::fromRgba(0x80E8F5E9), QColor::fromRgba(0x80FFFDEA),
                       QColor::fromRgba(0x7FE3F2FD)};
  return p;
}

Palette darkPalette() {
  Palette p;
  p.yellow = QColor::fromRgba(0xFFFFE68A);
  p.foreground = p.white;
  p.line = QColor::fromRgba(0xFFE5E1E9);
  p.hub = QColor::fromRgba(0xFF0F0F22);
  p.signBackgrounds = {QColor::fromRgba(0xFF1D0303), QColor::fromRgba(0xFF091209), QColor::fromRgba(0xFF201900),
                       QColor::fromRgba(0xFF060F2C)};
  return p;
}

THoroscopeTheme buildTheme(const QString& id, const QString& name, bool isLight, const Palette& p) {
  // The loops and table below reach into the registered objects, so these must exist first.
  TObject::ensureObjectsInitialized();
  THoroscopeTheme theme(id, name, isLight);
  // Captures the theme by reference, so each call writes into the record that is returned at the
  // end.
  const auto color = [&theme](const TSymbolicObject& object, const QColor& value) { object.setColor(theme, value); };

  // Holds planets, sensitive points and asteroids. Nothing else here colours them, so a new one
  // needs its own row; axis points are covered by the loop after it.
  const std::pair<const TFactor*, QColor> luminaries[] = {
      {&TPlanet::sun(), p.red},
      {&TPlanet::moon(), p.blue},
      {&TPlanet::mercury(), p.yellow},
      {&TPlanet::venus(), p.green},
      {&TPlanet::mars(), p.red},
      {&TPlanet::jupiter(), p.red},
      {&TPlanet::saturn(), p.green},
      {&TPlanet::uranus(), p.yellow},
      {&TPlanet::neptune(), p.blue},
      {&TPlanet::pluto(), p.blue},
      {&TSensitivePoint::lilith(), p.blue},
      {&TSensitivePoint::priapus(), p.green},
      {&TSensitivePoint::northNode(), p.red},
      {&TSensitivePoint::southNode(), p.green},
      {&TAsteroid::chiron(), p.green},
      {&TAsteroid::ceres(), p.green},
      {&TAsteroid::pallas(), p.yellow},
      {&TAsteroid::juno(), p.blue},
      {&TAsteroid::vesta(), p.red},
      {&TAsteroid::pholus(), p.blue},
  };
  for (const auto& [factor, value] : luminaries) color(*factor, value);
  for (const TAxisPoint* point : TAxisPoint::instances()) color(*point, p.foreground);

  const std::array<QColor, 4> cycle{p.red, p.green, p.yellow, p.blue};
  int n = 0;
  for (const TSign* sign : TSign::instances()) {
    // The colour and the background share the index n % 4 and so stay paired: the fifth sign has n
    // = 4 and starts again at red. The result depends on the order in which the map yields the
    // signs.
    color(*sign, cycle[n % 4]);
    sign->setBackgroundColor(theme, p.signBackgrounds[n % 4]);
    ++n;
  }
  for (const THouse* house : THouse::instances()) {
    color(*house, p.foreground);
    house->setBackgroundColor(theme, p.transparent);
  }

  const std::pair<const TAspect*, QColor> aspectColors[] = {
      {&TMajorAspect::conjunction(), p.red},      {&TMajorAspect::opposition(), p.red},
      {&TMajorAspect::square(), p.red},           {&TMajorAspect::trine(), p.blue},
      {&TMajorAspect::sextile(), p.blue},         {&TMinorAspect::semi_sextile(), p.green},
      {&TMinorAspect::quincunx(), p.green},       {&TMinorAspect::semi_square(), p.orange},
      {&TMinorAspect::sesqui_square(), p.orange}, {&TMinorAspect::quintile(), p.violet},
      {&TMinorAspect::bi_quintile(), p.violet},
  };
  for (const auto& [aspect, value] : aspectColors) color(*aspect, value);

  color(TModality::cardinal(), p.red);
  color(TModality::fixed(), p.blue);
  color(TModality::mutable_(), p.green);
  n = 0;
  // Uses n before raising it, so the first element is red. The reset above keeps the count from
  // carrying on from the signs; the quadrants need the same.
  for (const TElement* element : TElement::instances()) color(*element, cycle[n++ % 4]);
  n = 0;
  for (const TQuadrant* quadrant : TQuadrant::instances()) color(*quadrant, cycle[n++ % 4]);
  color(TPolarity::masculine(), p.red);
  color(TPolarity::feminine(), p.blue);

  const TChartViewOptions& chart = chartViewOptions();
  chart.setSignCircleColor(theme, p.transparent);
  chart.setPlanetCircleColor(theme, p.transparent);
  chart.setAspectCircleColor(theme, p.transparent);
  chart.setInnerCircleColor(theme, p.hub);
  chart.setLineColor(theme, p.line);

  // Covers all registered symbolic objects, including any that received no colour above.
  for (const TSymbolicObject* object : TSymbolicObject::instances()) object->setSymbolNr(theme, 0);

  chart.setAxesVisible(theme, true);
  chart.setPlanetPositionsVisible(theme, true);
  chart.setRetrogradationVisible(theme, true);
  chart.setHouseNumbersVisible(theme, true);
  chart.setInnerCircleVisible(theme, true);
  return theme;
}

}  // namespace

THoroscopeTheme getDefaultHoroscopeThemeLight() {
  // Id, name, mode flag and palette must belong together. The English name matters beyond display,
  // because themeDisplayName compares against it to recognise the built-in theme.
  return buildTheme(QString::fromUtf16(defaultLightThemeId), TTranslatable(TDefaultThemeStrings::light_theme).en(), true,
                    lightPalette());
}

THoroscopeTheme getDefaultHoroscopeThemeDark() {
  return buildTheme(QString::fromUtf16(defaultDarkThemeId), TTranslatable(TDefaultThemeStrings::dark_theme).en(), false,
                    darkPalette());
}

const THoroscopeTheme& defaultHoroscopeThemeLight() {
  static const THoroscopeTheme theme = getDefaultHoroscopeThemeLight();
  return theme;
}

const THoroscopeTheme& defaultHoroscopeThemeDark() {
  static const THoroscopeTheme theme = getDefaultHoroscopeThemeDark();
  return theme;
}

// Both id and name must match before the translated name is used. A record with a built-in id but
// another name shows that name, and a theme under a different id keeps its text even if it is
// called the same as a built-in.
TTranslatable themeDisplayName(const THoroscopeTheme& theme) {
  const TTranslatable light(TDefaultThemeStrings::light_theme);
  const TTranslatable dark(TDefaultThemeStrings::dark_theme);
  if (theme.collectionId() == QString::fromUtf16(defaultLightThemeId) && theme.name() == light.en()) return light;
  if (theme.collectionId() == QString::fromUtf16(defaultDarkThemeId) && theme.name() == dark.en()) return dark;
  return asTranslatable(theme.name());
}
