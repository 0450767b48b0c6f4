/*
 * Builds the colour menu and the six colour lists, with TColorsSettingsPage as a thin routed frame
 * around TColorsSettingsView. The view's constructor picks the title, places an empty list in the
 * scaffold and calls rebuild(), which fills it from the current theme. The lists other than the
 * menu run rebuild() again whenever the theme notifier reports a change, so their rows are thrown
 * away and made anew instead of being updated. Nothing here edits a colour: a tap sends a route
 * name, and for the pickers a request with a pointer to the object, through the hooks in
 * TSettingsLinks.
 */
#include "features/settings/ui/theme/colors_settings.page.h"

#include <QVBoxLayout>

#include "astro/chart/aspect.h"
#include "astro/chart/aspect.strings.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/factor.h"
#include "astro/chart/factor.strings.h"
#include "astro/chart/fundamental_type.h"
#include "astro/chart/place.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "features/settings/ui/settings_links.h"
#include "features/settings/ui/theme/colors_settings.strings.h"
#include "features/settings/ui/theme/theme_settings.strings.h"
#include "uikit/widgets/app_scaffold.widget.h"
#include "uikit/widgets/circle_icon.widget.h"
#include "uikit/widgets/image.widget.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/settings_tiles.widget.h"
#include "uikit/widgets/text.widget.h"

namespace {
// Code points for TIcon::material. The first six mark the menu's rows in the order in which
// rebuild() adds them; the last marks the line colour row.
constexpr char32_t kColorsMoonAndStars = 0xea46, kColorsWaves = 0xe176, kColorsStar = 0xe838, kColorsHouse = 0xe88a,
                   kColorsCircle = 0xef4a, kColorsFourSquares = 0xe871, kColorsLineChart = 0xe6e1;

// Goes through a hook, so this view needs no knowledge of the router. While the hook is unset a
// tap does nothing.
void pushColorsRoute(const char* name) {
  if (const auto& push = TSettingsLinks::instance().pushNamed) push(QString::fromLatin1(name));
}

// The route names the picker page and the request says what it edits. Several kinds of object
// share a route, so the request has to be complete on its own.
void pushColorPicker(const char* route, TColorPickerRequest request) {
  if (const auto& push = TSettingsLinks::instance().pushColorPicker) push(QString::fromLatin1(route), request);
}

// Rows of objects with their symbol in their colour.
template <class T>
QList<QWidget*> colorsSymbolRows(QWidget* context, const QList<const T*>& objects, const THoroscopeTheme& theme,
                                 const char* route) {
  QList<QWidget*> rows;
  for (const T* object : objects) {
    // The colour is worked out now, from the theme passed in, and a tile does not follow later
    // changes; that is why rebuild() makes new ones. The tap handler keeps the bare object and
    // route pointers, so both must outlive the tile. The routes passed in are string literals,
    // which last as long as the program.
    rows << new TSettingsListTile(
        {.title = object->name(),
         .leading = TImage::symbolicObject(context, *object, 24, object->getColor(theme)),
         .onTap = [object, route] { pushColorPicker(route, {.object = object}); }});
  }
  return rows;
}

// Rows of signs or houses with a badge of their symbol (always variant 0) on their background colour.
template <class T>
QList<QWidget*> colorsBadgeRows(const QList<const T*>& places, const THoroscopeTheme& theme, const char* route,
                                std::optional<int> symbolNr) {
  QList<QWidget*> rows;
  for (const T* place : places) {
    rows << new TSettingsListTile(
        {.title = place->name(),
         .leading = TCircleIcon::sign(place->getBackgroundColor(theme), place, place->getColor(theme), theme, 24, 12, 0),
         .onTap = [place, route, symbolNr] {
           // Signs pass nullopt and houses pass 0; value_or(0) turns both into symbol number 0 in
           // the request.
           pushColorPicker(route, {.object = place, .symbolNr = symbolNr.value_or(0)});
         }});
  }
  return rows;
}
}  // namespace

// The list is created without a parent and joins the widget tree as the scaffold's body. The order
// matters: m_list must exist before the scaffold takes it and before rebuild() fills it.
TColorsSettingsView::TColorsSettingsView(TColorList list, HoroscopeThemeNotifier* themes, QWidget* parent)
    : QWidget(parent), m_kind(list), m_themes(providedOr(themes, horoscopeThemeProvider)), m_list(new TSettingsListView()) {
  TTranslatable title = TColorsSettingsStrings::title;
  // The menu keeps the title set above. There is no default label, so a compiler that checks enum
  // switches can point out a list added to TColorList but not handled here.
  switch (list) {
    case TColorList::menu: break;
    case TColorList::planets: title = TColorsSettingsStrings::planets; break;
    case TColorList::signs: title = TColorsSettingsStrings::signs; break;
    case TColorList::aspects: title = TColorsSettingsStrings::aspects; break;
    case TColorList::houses: title = TColorsSettingsStrings::houses; break;
    case TColorList::fundamentalTypes: title = TColorsSettingsStrings::fundamental_types; break;
    case TColorList::linesAndCircles: title = TLinesAndCirclesColorsSettingsStrings::title; break;
  }
  // The subtitle names the page one level up: the theme settings for the menu, "Colors" for the
  // lists. Both branches are converted to TTranslatable because the conditional operator needs one
  // common type.
  const TTranslatable subtitle =
      list == TColorList::menu ? TTranslatable(TThemeSettingsStrings::title) : TTranslatable(TColorsSettingsStrings::title);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new TAppScaffold({.primary = false, .title = title, .subtitle = subtitle, .body = m_list}, this));
  // The menu shows no theme colours and so has nothing to refresh. With this as the receiver, Qt
  // drops the connection when the view is destroyed.
  if (list != TColorList::menu) connect(&m_themes, &TNotifierBase::changed, this, &TColorsSettingsView::rebuild);
  rebuild();
}

// Compares the exact English text whatever language is on display, so rewording a title changes
// what is found here. With equal titles the first match wins. Do not keep the result across a
// theme change, because rebuild() replaces the tiles.
TSettingsListTile* TColorsSettingsView::row(const QString& englishTitle) const {
  for (TSettingsListTile* tile : m_list->findChildren<TSettingsListTile*>())
    if (tile->titleText()->translatable().en() == englishTitle) return tile;
  return nullptr;
}

// Works on its own copy of the theme, so the rows of one pass agree with each other. Clearing
// first keeps a second pass from adding the same groups again.
void TColorsSettingsView::rebuild() {
  const THoroscopeTheme theme = m_themes.state().currentTheme;
  m_list->clear();
  // Signs, houses, the menu and the lines and circles pass no title and get a group without a
  // heading.
  const auto group = [this](QList<QWidget*> rows, std::optional<TTranslatable> title = std::nullopt) {
    m_list->addGroup(new TSettingsGroup({.title = std::move(title), .children = std::move(rows)}));
  };
  switch (m_kind) {
    case TColorList::menu: {
      const auto opener = [](TTranslatable title, char32_t icon, const char* route) -> QWidget* {
        return new TSettingsListTile(
            {.title = std::move(title), .icon = TIcon::material(icon), .onTap = [route] { pushColorsRoute(route); }});
      };
      // Each row opens a route, not a TColorList value: tapping "Signs", for example, calls
      // pushColorsRoute("sign_colors").
      group({opener(TColorsSettingsStrings::planets, kColorsMoonAndStars, "planet_colors"),
             opener(TColorsSettingsStrings::signs, kColorsWaves, "sign_colors"),
             opener(TColorsSettingsStrings::aspects, kColorsStar, "aspect_colors"),
             opener(TColorsSettingsStrings::houses, kColorsHouse, "house_colors"),
             opener(TColorsSettingsStrings::lines_and_circles, kColorsCircle, "lines_and_circles_colors"),
             opener(TColorsSettingsStrings::fundamental_types, kColorsFourSquares, "fundamental_colors")});
      break;
    }
    case TColorList::planets:
      // The four kinds of factor share one picker route; the object in the request tells them
      // apart.
      group(colorsSymbolRows(this, TPlanet::instances().values(), theme, "planet_color_picker"), TFactorStrings::planets);
      group(colorsSymbolRows(this, TAsteroid::instances().values(), theme, "planet_color_picker"), TFactorStrings::asteroids);
      group(colorsSymbolRows(this, TAxisPoint::instances().values(), theme, "planet_color_picker"), TFactorStrings::axis_points);
      group(colorsSymbolRows(this, TSensitivePoint::instances().values(), theme, "planet_color_picker"),
            TFactorStrings::sensitive_points);
      break;
    case TColorList::signs: group(colorsBadgeRows(TSign::instances().values(), theme, "sign_color_picker", std::nullopt)); break;
    case TColorList::aspects:
      group(colorsSymbolRows(this, TMajorAspect::instances().values(), theme, "aspect_color_picker"), TAspectStrings::major_aspects);
      group(colorsSymbolRows(this, TMinorAspect::instances().values(), theme, "aspect_color_picker"), TAspectStrings::minor_aspects);
      break;
    case TColorList::houses: group(colorsBadgeRows(THouse::instances().values(), theme, "house_color_picker", 0)); break;
    case TColorList::fundamentalTypes:
      // As with the factors, one route serves all four kinds, and the heading comes from the group
      // title.
      group(colorsSymbolRows(this, TElement::instances().values(), theme, "fundamental_color_picker"), TColorsSettingsStrings::elements);
      group(colorsSymbolRows(this, TModality::instances().values(), theme, "fundamental_color_picker"), TColorsSettingsStrings::modalities);
      group(colorsSymbolRows(this, TQuadrant::instances().values(), theme, "fundamental_color_picker"), TColorsSettingsStrings::quadrants);
      group(colorsSymbolRows(this, TPolarity::instances().values(), theme, "fundamental_color_picker"), TColorsSettingsStrings::polarities);
      break;
    case TColorList::linesAndCircles: {
      // The tap handlers below hold on to this object after rebuild() has returned, both by
      // reference and as the address in the request, so it must outlive the list.
      const TChartViewOptions& chart = chartViewOptions();
      const QColor line = chart.getLineColor(theme);
      // The fill is the circle's own colour while the outline is the shared line colour, so a new
      // line colour shows on all four circles as well as on its own row.
      const auto circle = [&chart, line](TTranslatable title, QColor fill, const char* route, const char* property) -> QWidget* {
        return new TSettingsListTile({.title = std::move(title),
                                      .leading = new TOutlinedCircle(line, fill, 24),
                                      .onTap = [&chart, route, property] {
                                        // The circle rows and the line row send the same object,
                                        // so propertyId alone says which colour is meant: the sign
                                        // circle row sends "sign_circle_color", for instance.
                                        pushColorPicker(route, {.object = &chart, .propertyId = QString::fromLatin1(property)});
                                      }});
      };
      group({circle(TLinesAndCirclesColorsSettingsStrings::sign_circle_background, chart.getSignCircleColor(theme),
                    "sign_circle_color_picker", "sign_circle_color"),
             circle(TLinesAndCirclesColorsSettingsStrings::planet_circle_background, chart.getPlanetCircleColor(theme),
                    "planet_circle_color_picker", "planet_circle_color"),
             circle(TLinesAndCirclesColorsSettingsStrings::aspect_circle_background, chart.getAspectCircleColor(theme),
                    "aspect_circle_color_picker", "aspect_circle_color"),
             circle(TLinesAndCirclesColorsSettingsStrings::inner_circle_background, chart.getInnerCircleColor(theme),
                    "inner_circle_color_picker", "inner_circle_color"),
             new TSettingsListTile({.title = TLinesAndCirclesColorsSettingsStrings::line_color,
                                    .leading = TIcon::material(kColorsLineChart).build(line, 24),
                                    .onTap = [&chart] {
                                      pushColorPicker("line_color_picker",
                                                      {.object = &chart, .propertyId = QStringLiteral("line_color")});
                                    }})});
      break;
    }
  }
}

// Hands themes on unchanged, null included; the view resolves it.
TColorsSettingsPage::TColorsSettingsPage(TColorList list, HoroscopeThemeNotifier* themes, QWidget* parent)
    : QWidget(parent), m_view(new TColorsSettingsView(list, themes, this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_view);
}
