/*
 * Builds the screens and the sheet that decide where factors, aspects and their pairs are shown.
 * The list and object screens share a set of helpers that map a place to its icon, text, name,
 * getter and setter, and both work in one chart type and one mode at a time. Simple mode offers
 * one switch for all places, advanced mode a control per place. Reads happen while a screen is
 * built, against the current configuration; writes go through editHoroscopeConfiguration(). The
 * list screens store mode and chart type in the app settings, and an object screen takes its
 * starting state from there.
 */
#include "features/settings/ui/configuration/visibility_settings.page.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/utils/notifier.h"
#include "features/settings/domain/bloc/horoscope_configuration.notifier.h"
#include "astro/chart/aspect.h"
#include "astro/chart/aspect.strings.h"
#include "astro/chart/chart.strings.h"
#include "astro/chart/factor.h"
#include "astro/chart/factor.strings.h"
#include "core/app_settings/app_settings.repository.h"
#include "core/providers/core_providers.h"
#include "core/providers/service_container.h"
#include "core/utils/notifier.h"
#include "features/settings/ui/configuration/configuration_settings.strings.h"
#include "features/settings/ui/configuration/visibility_settings.strings.h"
#include "features/settings/ui/settings_links.h"
#include "uikit/navigator/navigator.notifier.h"
#include "uikit/widgets/bottom_sheet.widget.h"
#include "uikit/widgets/description.widget.h"
#include "uikit/widgets/settings_tiles.widget.h"
#include "uikit/widgets/switch.widget.h"

namespace {
// Code points for TIcon::material; the chart place has no entry because it uses the ready-made
// TIcon::vis_chart.
constexpr char32_t kVisibilityArrowIcon = 0xe5c8, kVisibilityPinIcon = 0xe0c8, kVisibilityListIcon = 0xe896,
                   kVisibilityGridIcon = 0xe3ec;

// Legend and toggles both take their icons from here, so they cannot drift apart. The switches in
// these helpers list the places without a default, which lets a compiler warn when a new place is
// not handled; the return after the switch serves a value outside the enumerators.
TIcon visibilityIcon(TVisibilityPlace place) {
  switch (place) {
    case TVisibilityPlace::chart: return TIcon::vis_chart;
    case TVisibilityPlace::positionList: return TIcon::material(kVisibilityPinIcon);
    case TVisibilityPlace::aspectList: return TIcon::material(kVisibilityListIcon);
    case TVisibilityPlace::aspectGrid: return TIcon::material(kVisibilityGridIcon);
  }
  return TIcon::vis_chart;
}

// Labels the legend rows as well as the switches that stand for a single place.
TTranslatable visibilityText(TVisibilityPlace place) {
  switch (place) {
    case TVisibilityPlace::chart: return TConfigurationSettingsStrings::visible_in_chart;
    case TVisibilityPlace::positionList: return TConfigurationSettingsStrings::visible_in_position_list;
    case TVisibilityPlace::aspectList: return TConfigurationSettingsStrings::visible_in_aspect_list;
    case TVisibilityPlace::aspectGrid: return TConfigurationSettingsStrings::visible_in_aspect_grid;
  }
  return {};
}

// These names become parts of widget object names, and the sheet looks its rows up by them. They
// are plain ASCII because the callers convert them with fromLatin1().
const char* visibilityName(TVisibilityPlace place) {
  switch (place) {
    case TVisibilityPlace::chart: return "chart";
    case TVisibilityPlace::positionList: return "positionList";
    case TVisibilityPlace::aspectList: return "aspectList";
    case TVisibilityPlace::aspectGrid: return "aspectGrid";
  }
  return "";
}

// The position list applies to factors only; aspects and pairs get three places. The order
// returned is the order of toggles, switches and legend rows.
QList<TVisibilityPlace> visibilityPlaces(bool withPositionList) {
  if (withPositionList)
    return {TVisibilityPlace::chart, TVisibilityPlace::positionList, TVisibilityPlace::aspectList,
            TVisibilityPlace::aspectGrid};
  return {TVisibilityPlace::chart, TVisibilityPlace::aspectList, TVisibilityPlace::aspectGrid};
}

// An object's own visibility in one place.
bool ownVisible(const TObject& object, TVisibilityPlace place, const THoroscopeConfiguration& c, TChartType type) {
  // A dynamic_cast to a reference throws std::bad_cast if the object does not implement the
  // interface. Callers therefore must pass only places the object supports, which they get from
  // visibilityPlaces().
  switch (place) {
    case TVisibilityPlace::chart: return dynamic_cast<const TVisibleInChartConfigurable&>(object).getVisibleInChart(c, type);
    case TVisibilityPlace::positionList:
      return dynamic_cast<const TVisibleInPositionListConfigurable&>(object).getVisibleInPositionList(c, type);
    case TVisibilityPlace::aspectList:
      return dynamic_cast<const TVisibleInAspectListConfigurable&>(object).getVisibleInAspectList(c, type);
    case TVisibilityPlace::aspectGrid:
      return dynamic_cast<const TVisibleInAspectGridConfigurable&>(object).getVisibleInAspectGrid(c, type);
  }
  return false;
}

void setOwnVisible(const TObject& object, TVisibilityPlace place, THoroscopeConfiguration& c, TChartType type, bool on) {
  // The object stays const: it knows where its setting is kept, and the new value goes into the
  // configuration `c`. The same condition on supported places applies as for reading.
  switch (place) {
    case TVisibilityPlace::chart:
      dynamic_cast<const TVisibleInChartConfigurable&>(object).setVisibleInChart(c, type, on);
      break;
    case TVisibilityPlace::positionList:
      dynamic_cast<const TVisibleInPositionListConfigurable&>(object).setVisibleInPositionList(c, type, on);
      break;
    case TVisibilityPlace::aspectList:
      dynamic_cast<const TVisibleInAspectListConfigurable&>(object).setVisibleInAspectList(c, type, on);
      break;
    case TVisibilityPlace::aspectGrid:
      dynamic_cast<const TVisibleInAspectGridConfigurable&>(object).setVisibleInAspectGrid(c, type, on);
      break;
  }
}

// A factor–aspect pair's visibility in one place (no position list).
bool pairVisible(const TFactor& f, const TAspect& a, TVisibilityPlace place, const THoroscopeConfiguration& c,
                 TChartType type) {
  // The default branch stands for the aspect grid. A position list would be answered with the
  // grid's value as well, so callers take their places from visibilityPlaces(false).
  switch (place) {
    case TVisibilityPlace::chart: return f.getAspectVisibleInChart(c, type, a);
    case TVisibilityPlace::aspectList: return f.getAspectVisibleInAspectList(c, type, a);
    default: return f.getAspectVisibleInAspectGrid(c, type, a);
  }
}

void setPairVisible(const TFactor& f, const TAspect& a, TVisibilityPlace place, THoroscopeConfiguration& c,
                    TChartType type, bool on) {
  // Must keep the same mapping as pairVisible(), or a toggle would write one place and show
  // another.
  switch (place) {
    case TVisibilityPlace::chart: f.setAspectVisibleInChart(c, type, a, on); break;
    case TVisibilityPlace::aspectList: f.setAspectVisibleInAspectList(c, type, a, on); break;
    default: f.setAspectVisibleInAspectGrid(c, type, a, on); break;
  }
}

using TVisibilityRead = std::function<bool(TVisibilityPlace)>;
using TVisibilityWrite = std::function<void(THoroscopeConfiguration&, TVisibilityPlace, bool)>;

// The trailing part of an object's row: one switch for every place (simple), or one toggle per place.
QWidget* visibilityTrailing(const QString& name, const QList<TVisibilityPlace>& places, bool advanced,
                            const TVisibilityRead& read, const TVisibilityWrite& write) {
  // The simple switch shows the chart's value alone but writes all places. If an object is visible
  // in the chart and hidden in the aspect list, the switch is on; turning it off hides the object
  // in every listed place, and turning it on again shows it in all of them, so the earlier mix is
  // lost. The loop sits inside one edit, so the places change together. `places` and `write` are
  // copied because the callback outlives this function's parameters.
  if (!advanced) {
    auto* toggle = new TSwitch(read(TVisibilityPlace::chart), [places, write](bool on) {
      editHoroscopeConfiguration([&](THoroscopeConfiguration& c) {
        for (TVisibilityPlace place : places) write(c, place, on);
      });
    });
    // The prefix keeps the switch's name apart from its row, which is named with the bare id.
    toggle->setObjectName(QStringLiteral("switch_") + name);
    return toggle;
  }
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (TVisibilityPlace place : places) {
    // Both states use the same icon. `read` is called here once to set the starting state and is
    // not kept, while `write` is copied into the callback for later clicks.
    auto* toggle = new TSwitchIconButton(visibilityIcon(place), visibilityIcon(place), read(place), [place, write](bool on) {
      editHoroscopeConfiguration([&](THoroscopeConfiguration& c) { write(c, place, on); });
    });
    toggle->setObjectName(QString::fromLatin1(visibilityName(place)) + u'_' + name);
    // The fixed width and the zero spacing line the toggles up from row to row: four places take 4
    // × 28 = 112, three take 84.
    toggle->setFixedWidth(28);
    layout->addWidget(toggle);
  }
  return row;
}

// The mode and chart-type rows every visibility screen starts with.
QList<QWidget*> visibilityModeTiles(bool advanced, bool transits, std::function<void()> flipMode,
                                    std::function<void()> flipType) {
  // The title names the mode a tap leads to, not the active one: in advanced mode the tile reads
  // switch_to_simple.
  auto* mode = new TSettingsListTile(
      {.title = advanced ? TConfigurationSettingsStrings::switch_to_simple : TConfigurationSettingsStrings::switch_to_advanced,
       .trailing = TIcon::material(kVisibilityArrowIcon).build(std::nullopt, 20),
       .onTap = std::move(flipMode)});
  mode->setObjectName(QStringLiteral("modeTile"));
  // Works the same way: while transits are shown, the tile offers the natal chart.
  auto* type = new TSettingsListTile(
      {.title = transits ? TConfigurationSettingsStrings::switch_to_natal_chart : TConfigurationSettingsStrings::switch_to_transits,
       .trailing = TIcon::material(kVisibilityArrowIcon).build(std::nullopt, 20),
       .onTap = std::move(flipType)});
  type->setObjectName(QStringLiteral("chartTypeTile"));
  return {mode, type};
}

// `withPositionList` has to match the toggles on the same screen, or the legend would explain an
// icon that is not there or leave one out. `key` identifies the description, and the screens hand
// the same key to descriptionMenuButton().
QWidget* visibilityLegend(QWidget* context, const QString& key, bool withPositionList) {
  QList<TLegendRow> rows;
  for (TVisibilityPlace place : visibilityPlaces(withPositionList)) rows << TLegendRow{visibilityIcon(place), visibilityText(place)};
  return new TSettingsGroup({.children = {new TDescription(key, legendColumn({}, rows), nullptr, context)}});
}

// Like the mode tile, the hint points to the other mode.
TTranslatable visibilityModeHint(bool advanced) {
  return advanced ? TConfigurationSettingsStrings::visibility_click_on_simple_settings
                  : TConfigurationSettingsStrings::visibility_click_on_advanced_settings;
}

TChartType visibilityChartType(bool transits) { return transits ? TChartType::transit : TChartType::natal; }
}  // namespace

// Aspects are looked up first, so an id present in both collections would give the aspect. value()
// returns a null pointer for a missing key, so an unknown id yields null and the caller has to
// check for it.
const TObject* resolveConfigurationObject(const QString& objectId) {
  if (const TAspect* aspect = TAspect::instances().value(objectId)) return aspect;
  return TFactor::instances().value(objectId);
}

// The base class is constructed before m_kind is set, so titles and description keys are chosen
// from the parameter `kind`.
TVisibilitySettingsView::TVisibilitySettingsView(Kind kind, std::function<void()> onBack, QWidget* parent)
    : TConfigurationScreen(
          {.title = kind == Kind::planets ? TTranslatable(TPlanetVisibilitySettingsStrings::title)
                                          : TTranslatable(TAspectVisibilitySettingsStrings::title),
           .subtitle = TConfigurationSettingsStrings::title,
           .actions = {descriptionMenuButton(kind == Kind::planets
                                                 ? QStringList{"planet_visibility_info", "planet_visibility_legend"}
                                                 : QStringList{"aspect_visibility_info", "aspect_visibility_legend"})},
           .onBack = std::move(onBack)},
          parent),
      m_kind(kind) {
  // Planets and aspects remember mode and chart type separately. Both flags must be read before
  // rebuild(), because build() decides from them what to create.
  const TAppSettingsRepository& settings = readProvider(appSettingsRepositoryProvider);
  m_isTransits = kind == Kind::planets ? settings.getPlanetsVisibilityIsTransits() : settings.getAspectsVisibilityIsTransits();
  m_isAdvanced = kind == Kind::planets ? settings.getPlanetsVisibilityIsAdvanced() : settings.getAspectsVisibilityIsAdvanced();
  rebuild();
}

// One chart type and one mode apply to the whole screen; flipping either creates the rows again
// instead of changing them in place.
void TVisibilitySettingsView::build() {
  const bool planetsKind = m_kind == Kind::planets;
  const TChartType type = visibilityChartType(m_isTransits);
  const THoroscopeConfiguration& configuration = currentConfiguration();
  // The keys made from this prefix must equal those given to descriptionMenuButton() in the
  // constructor, for example "planet_visibility_info".
  const QString prefix = planetsKind ? QStringLiteral("planet") : QStringLiteral("aspect");

  addGroup(new TSettingsGroup(
      {.children = {TDescription::textGroup(
           this, prefix + QStringLiteral("_visibility_info"),
           {planetsKind ? TTranslatable(TPlanetVisibilitySettingsStrings::description)
                        : TTranslatable(TAspectVisibilitySettingsStrings::description),
            planetsKind ? TTranslatable(TPlanetVisibilitySettingsStrings::click_on_planet)
                        : TTranslatable(TAspectVisibilitySettingsStrings::click_on_aspect),
            visibilityModeHint(m_isAdvanced)})}}));
  // Each flip does three things: change the member, ask for a rebuild and store the new value
  // under the screen's kind, so the next visit starts the same way.
  addGroup(new TSettingsGroup({.children = visibilityModeTiles(
                                   m_isAdvanced, m_isTransits,
                                   [this, planetsKind] {
                                     m_isAdvanced = !m_isAdvanced;
                                     // Scheduled and not run on the spot: the handler belongs to a
                                     // tile that a rebuild replaces, and the lines after this call
                                     // still use its captures.
                                     scheduleRebuild();
                                     auto& settings = readProvider(appSettingsRepositoryProvider);
                                     planetsKind ? settings.setPlanetsVisibilityIsAdvanced(m_isAdvanced)
                                                 : settings.setAspectsVisibilityIsAdvanced(m_isAdvanced);
                                   },
                                   [this, planetsKind] {
                                     // Chart type and mode are independent; flipping one leaves
                                     // the other as it is.
                                     m_isTransits = !m_isTransits;
                                     scheduleRebuild();
                                     auto& settings = readProvider(appSettingsRepositoryProvider);
                                     planetsKind ? settings.setPlanetsVisibilityIsTransits(m_isTransits)
                                                 : settings.setAspectsVisibilityIsTransits(m_isTransits);
                                   })}));
  // Simple mode has a single switch without icons and so needs no legend.
  if (m_isAdvanced) addGroup(visibilityLegend(this, prefix + QStringLiteral("_visibility_legend"), planetsKind));

  const QList<TVisibilityPlace> places = visibilityPlaces(planetsKind);
  const bool advanced = m_isAdvanced;
  // Builds a row for a factor or an aspect. Capturing everything by reference is fine here because
  // the lambda itself is used only inside build().
  const auto objectTile = [&](const TSymbolicObject& object) {
    // Holds a reference to the configuration, which suits its use while the row is being built. It
    // is not kept for later clicks.
    const TVisibilityRead read = [&object, &configuration, type](TVisibilityPlace place) {
      return ownVisible(object, place, configuration, type);
    };
    // Survives in the switch callbacks, so it captures no configuration and receives the one to
    // edit as an argument. `type` is copied: the row keeps writing the chart type it was built
    // for.
    const TVisibilityWrite write = [&object, type](THoroscopeConfiguration& c, TVisibilityPlace place, bool on) {
      setOwnVisible(object, place, c, type, on);
    };
    // The two kinds have separate routes, although both carry the id under the same argument name,
    // objectId.
    const QString route = planetsKind ? QStringLiteral("planet_object_visibility") : QStringLiteral("aspect_object_visibility");
    auto* tile = new TSettingsListTile(
        {.title = object.name(),
         .leading = configurationSymbol(this, object),
         .trailing = visibilityTrailing(object.id(), places, advanced, read, write),
         .onTap = [route, id = object.id()] {
           // Does nothing while no navigation function is set. The toggles in the row change the
           // visibility without leaving the list.
           if (const auto& push = TSettingsLinks::instance().pushNamedWith) push(route, {{QStringLiteral("objectId"), id}});
         }});
    tile->setObjectName(object.id());
    return tile;
  };
  if (planetsKind) {
    // The argument is true for natal and false for transits, so the factor list may depend on the
    // chart type. The aspect list below takes no such argument.
    for (const TFactorGroupList& group : configurationFactorGroups(!m_isTransits)) {
      QList<QWidget*> tiles;
      for (const TFactor* factor : group.factors) tiles << objectTile(*factor);
      // The chart type is added to the group title, since the rows look alike for natal and
      // transits.
      addGroup(new TSettingsGroup({.title = withChartTypeName(group.name, type), .children = tiles}));
    }
  } else {
    for (const TAspectGroupList& group : configurationAspectGroups()) {
      QList<QWidget*> tiles;
      for (const TAspect* aspect : group.aspects) tiles << objectTile(*aspect);
      addGroup(new TSettingsGroup({.title = withChartTypeName(group.name, type), .children = tiles}));
    }
  }
}

TPlanetVisibilitySettingsPage::TPlanetVisibilitySettingsPage(NavigatorNotifier* navigator, QWidget* parent)
    : TNavigatablePage(navigator, {}, parent),
      m_view(new TVisibilitySettingsView(TVisibilitySettingsView::Kind::planets, configurationBack(this), this)) {
  // The page frames the view without margins. The view was created in the initializer list after
  // the TNavigatablePage base, so configurationBack(this) received a page whose base was already
  // constructed.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_view);
}

TAspectVisibilitySettingsPage::TAspectVisibilitySettingsPage(NavigatorNotifier* navigator, QWidget* parent)
    : TNavigatablePage(navigator, {}, parent),
      m_view(new TVisibilitySettingsView(TVisibilitySettingsView::Kind::aspects, configurationBack(this), this)) {
  // Same arrangement as the planets page, with the aspects kind choosing texts, routes and stored
  // flags.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_view);
}

// The two casts sort the object into aspect or factor, and one of them has to succeed: build()
// uses m_aspect without a test when m_factor is null. resolveConfigurationObject() returns objects
// of just these two types, or null.
TObjectVisibilitySettingsView::TObjectVisibilitySettingsView(const TObject& object, QWidget* parent)
    : TConfigurationScreen(
          {.title = object.name(),
           .subtitle = dynamic_cast<const TAspect*>(&object) ? TTranslatable(TAspectVisibilitySettingsStrings::title)
                                                              : TTranslatable(TPlanetVisibilitySettingsStrings::title),
           .actions = {descriptionMenuButton({"object_visibility_info", "object_visibility_legend"})}},
          parent),
      m_object(object),
      m_aspect(dynamic_cast<const TAspect*>(&object)),
      m_factor(dynamic_cast<const TFactor*>(&object)) {
  // Starts as the list screen of its kind was left; flips here are not remembered.
  const TAppSettingsRepository& settings = readProvider(appSettingsRepositoryProvider);
  // The flags come from the list of the object's own kind. For an aspect that is the aspect list's
  // state, even if the planet list was left in another mode.
  m_isTransits = m_aspect ? settings.getAspectsVisibilityIsTransits() : settings.getPlanetsVisibilityIsTransits();
  m_isAdvanced = m_aspect ? settings.getAspectsVisibilityIsAdvanced() : settings.getPlanetsVisibilityIsAdvanced();
  rebuild();
}

// Creates two parts: the object's own switches, then one row for each pair it forms with the other
// kind. Both use the same chart type and mode.
void TObjectVisibilitySettingsView::build() {
  const TChartType type = visibilityChartType(m_isTransits);
  const THoroscopeConfiguration& configuration = currentConfiguration();
  // A local reference lets the callbacks capture the object itself, so they do not need the view
  // to reach it.
  const TObject& object = m_object;
  addGroup(new TSettingsGroup(
      {.children = {TDescription::textGroup(
           this, QStringLiteral("object_visibility_info"),
           {withPlaceholder(m_aspect ? TTranslatable(TObjectVisibilitySettingsStrings::description_for_aspect)
                                     : TTranslatable(TObjectVisibilitySettingsStrings::description_for_planet),
                            QStringLiteral("object"), object.name()),
            visibilityModeHint(m_isAdvanced)})}}));
  addGroup(new TSettingsGroup({.children = visibilityModeTiles(
                                   m_isAdvanced, m_isTransits,
                                   [this] {
                                     // Unlike on the list screens, nothing is written to the app
                                     // settings here.
                                     m_isAdvanced = !m_isAdvanced;
                                     scheduleRebuild();
                                   },
                                   [this] {
                                     m_isTransits = !m_isTransits;
                                     scheduleRebuild();
                                   })}));
  // Leaves out the position list even for a factor: the icons appear only in the pair rows, and
  // pairs have three places. The factor's own switches carry text labels instead.
  if (m_isAdvanced) addGroup(visibilityLegend(this, QStringLiteral("object_visibility_legend"), false));

  // The object's own visibility.
  const QList<TVisibilityPlace> ownPlaces = visibilityPlaces(m_factor != nullptr);
  QList<QWidget*> own;
  // Keeps the places to write apart from the place to show. Advanced mode passes the same single
  // place for both, simple mode writes all places and shows the chart's value. `writes` and `type`
  // are copied into the callback, which runs long after build() has returned.
  const auto ownSwitch = [&](TTranslatable title, QList<TVisibilityPlace> writes, TVisibilityPlace shown, QString name) {
    auto* row = TSettingsListTile::switchButton(
        [&object, writes, type](bool on) {
          // All places of a switch are written in one edit, so a simple switch does not cause a
          // separate edit for each place.
          editHoroscopeConfiguration([&](THoroscopeConfiguration& c) {
            for (TVisibilityPlace place : writes) setOwnVisible(object, place, c, type, on);
          });
        },
        std::move(title), ownVisible(object, shown, configuration, type));
    row->setObjectName(name);
    own << row;
  };
  if (m_isAdvanced) {
    // One labelled switch per place, named for example own_chart. A factor gets four, an aspect
    // three.
    for (TVisibilityPlace place : ownPlaces)
      ownSwitch(visibilityText(place), {place}, place, QStringLiteral("own_") + QString::fromLatin1(visibilityName(place)));
  } else {
    const TTranslatable show = m_aspect ? withPlaceholder(TAspectVisibilitySettingsStrings::visible, "aspect", object.name())
                                        : withPlaceholder(TPlanetVisibilitySettingsStrings::visible, "planet", object.name());
    // For a factor this one switch writes four places, for an aspect three, following the same
    // rule as the simple switch in the lists.
    ownSwitch(show, ownPlaces, TVisibilityPlace::chart, QStringLiteral("own_all"));
  }
  addGroup(new TSettingsGroup({.title = withChartTypeName(TConfigurationSettingsStrings::visibility, type), .children = own}));

  // The pairs with every aspect (a factor) or every factor (an aspect).
  const QList<TVisibilityPlace> pairPlaces = visibilityPlaces(false);
  const bool advanced = m_isAdvanced;
  // The counterpart of the list screen's objectTile for a pair. `listed` is the half that varies
  // and supplies name and symbol; the other half is the object of this screen.
  const auto pairTile = [&](const TFactor& factor, const TAspect& aspect, const TSymbolicObject& listed) {
    // Used only while the row is built, so the reference to the configuration is not kept.
    const TVisibilityRead read = [&factor, &aspect, &configuration, type](TVisibilityPlace place) {
      return pairVisible(factor, aspect, place, configuration, type);
    };
    // The factor and aspect references point to the objects themselves and stay usable after the
    // loops end, provided those objects live on.
    const TVisibilityWrite write = [&factor, &aspect, type](THoroscopeConfiguration& c, TVisibilityPlace place, bool on) {
      setPairVisible(factor, aspect, place, c, type, on);
    };
    // The trailing controls cover the chart type shown on the screen, while the sheet behind the
    // tap offers natal and transit together.
    auto* tile = new TSettingsListTile(
        {.title = listed.name(),
         .leading = configurationSymbol(this, listed),
         .trailing = visibilityTrailing(listed.id(), pairPlaces, advanced, read, write),
         .onTap = [this, &factor, &aspect] { TObjectVisibilitySettingsBottomSheet::show(this, factor, aspect); }});
    tile->setObjectName(listed.id());
    return tile;
  };
  // A factor's page lists the aspects, an aspect's page the factors. pairTile receives factor and
  // aspect in the same order either way, since the setting is read and written through the factor.
  if (m_factor) {
    for (const TAspectGroupList& group : configurationAspectGroups()) {
      QList<QWidget*> tiles;
      for (const TAspect* aspect : group.aspects) tiles << pairTile(*m_factor, *aspect, *aspect);
      addGroup(new TSettingsGroup({.title = withChartTypeName(group.name, type), .children = tiles}));
    }
  } else {
    // Passes true whichever chart type is shown, unlike the planets list, so the factors listed
    // here do not change when the chart type is flipped.
    for (const TFactorGroupList& group : configurationFactorGroups(true)) {
      QList<QWidget*> tiles;
      for (const TFactor* factor : group.factors) tiles << pairTile(*factor, *m_aspect, *factor);
      addGroup(new TSettingsGroup({.title = withChartTypeName(group.name, type), .children = tiles}));
    }
  }
}

TObjectVisibilitySettingsBottomSheet::TObjectVisibilitySettingsBottomSheet(const TFactor& factor, const TAspect& aspect,
                                                                           QWidget* parent)
    : QWidget(parent), m_factor(factor), m_aspect(aspect) {
  // The layout must exist before rebuild() runs, as that method asks it whether rows are already
  // there.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 16);
  column->setSpacing(0);
  setMinimumWidth(360);
  // With the sheet as receiver, the connection ends when the sheet is destroyed.
  connect(&configurationHolder(), &TNotifierBase::changed, this, &TObjectVisibilitySettingsBottomSheet::rebuild);
  rebuild();
}

// Has two jobs: the first call creates the rows, later calls only update their values. A switch is
// thus not destroyed when its own edit leads back here through the change signal.
void TObjectVisibilitySettingsBottomSheet::rebuild() {
  const THoroscopeConfiguration& configuration = currentConfiguration();
  // An empty layout marks the first call. The value is taken once before the loop, because the
  // natal group added in the first pass would otherwise make the transit pass look like an update.
  const bool firstBuild = layout()->count() == 0;
  const QList<TVisibilityPlace> places = visibilityPlaces(false);
  for (TChartType type : {TChartType::natal, TChartType::transit}) {
    QList<QWidget*> rows;
    for (TVisibilityPlace place : places) {
      const bool value = pairVisible(m_factor, m_aspect, place, configuration, type);
      // Chart type and place together make the name unique: two types times three places give six
      // rows, such as the natal id followed by "_chart".
      const QString name = type.id() + u'_' + QString::fromLatin1(visibilityName(place));
      if (!firstBuild) {
        // The rows stay; only their values follow the configuration.
        if (auto* row = findChild<TSwitchBuilder*>(name)) row->setValue(value);
        // Skips the creation below, so `rows` stays empty on an update and no group is added at
        // the end of the pass.
        continue;
      }
      // The callback holds pointers to the factor and the aspect and does not capture the sheet.
      auto* row = TSettingsListTile::switchButton(
          [factor = &m_factor, aspect = &m_aspect, place, type](bool on) {
            editHoroscopeConfiguration([&](THoroscopeConfiguration& c) { setPairVisible(*factor, *aspect, place, c, type, on); });
          },
          visibilityText(place), value);
      // Without this name a later call would not find the row, and its switch would no longer
      // follow the configuration.
      row->setObjectName(name);
      rows << row;
    }
    if (firstBuild)
      layout()->addWidget(new TSettingsGroup(
          {.title = type == TChartType::transit ? TTranslatable(TChartStrings::transits) : TTranslatable(TChartStrings::natal_chart),
           .children = rows}));
  }
}

void TObjectVisibilitySettingsBottomSheet::show(QWidget* context, const TFactor& factor, const TAspect& aspect) {
  // The content is created in the callback and starts from the configuration as it is then. The
  // heading shows the symbols of both halves, factor first.
  TBottomSheet::show(context, [context, &factor, &aspect] {
    return new TBottomSheet(pairTitle(factor, aspect), new TObjectVisibilitySettingsBottomSheet(factor, aspect),
                            configurationSymbol(context, factor), configurationSymbol(context, aspect));
  });
}

TObjectVisibilitySettingsPage::TObjectVisibilitySettingsPage(const TObject& object, QWidget* parent) : QWidget(parent) {
  // A margin-free frame as on the other pages. The object is passed on by reference to the view
  // and must outlive the page.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new TObjectVisibilitySettingsView(object, this));
}
