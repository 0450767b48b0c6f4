/*
 * Builds the screens and bottom sheets that show and edit orbs and weights in the current
 * horoscope configuration. A screen's build() reads the values through currentConfiguration() and
 * lays them out as grouped rows; tapping a row opens either the page of one object through a route
 * or a sheet with sliders. The sheets write through editHoroscopeConfiguration() and refresh
 * themselves when configurationHolder() signals a change. Factors and aspects are passed on and
 * captured by reference or pointer, never copied, so they must outlive the widgets that show them.
 */
#include "features/settings/ui/configuration/orbs_weights_settings.page.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/utils/notifier.h"
#include "features/settings/domain/bloc/horoscope_configuration.notifier.h"
#include "astro/chart/aspect.h"
#include "astro/chart/aspect.strings.h"
#include "astro/chart/chart.strings.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/factor.h"
#include "astro/chart/factor.strings.h"
#include "astro/settings/orbs_settings.strings.h"
#include "core/app_settings/app_settings.notifier.h"
#include "core/locale/general.strings.h"
#include "core/providers/service_container.h"
#include "features/settings/ui/configuration/calculation_settings.strings.h"
#include "features/settings/ui/configuration/configuration_settings.strings.h"
#include "features/settings/ui/settings_links.h"
#include "uikit/widgets/bottom_sheet.widget.h"
#include "uikit/widgets/description.widget.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/popup_menu.widget.h"
#include "uikit/widgets/settings_slider.widget.h"
#include "uikit/widgets/settings_tiles.widget.h"
#include "uikit/widgets/text.widget.h"

namespace {
// Code points for TIcon::material. The waves and house icons are used in the legend of the weights
// screen and again in its group headers, so sharing the constants keeps the two in step.
constexpr char32_t kOrbsMoreIcon = 0xe5d4, kOrbsSwapIcon = 0xe8d4, kOrbsCalculatorIcon = 0xea5f, kWeightsWavesIcon = 0xe176,
                   kWeightsHouseIcon = 0xea44;

// Two number cells, end-aligned, each `width` wide.
QWidget* orbsValueCells(double first, double second, int width, int spacing) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  for (double value : {first, second}) {
    // The slider's own formatter is used, so a row and the slider in its sheet write the same
    // value the same way.
    auto* cell = TSettingsListTile::trailingText(TSettingsSlider::shownNumber(value));
    // A minimum, not a fixed width: a longer number widens its cell. As long as the numbers fit,
    // the cells of all rows are equally wide and the right-aligned values form columns.
    cell->setMinimumWidth(width);
    cell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(cell);
  }
  return row;
}

// The menu's one entry switches between editing by planet and by aspect.
QWidget* orbsMenuButton() {
  auto* more = new TIconButton(TIcon::material(kOrbsMoreIcon), TGeneralStrings::more);
  more->setObjectName(QStringLiteral("configurationMenu"));
  QObject::connect(more, &TIconButton::clicked, more, [more] {
    // Read on click and not when the button is made, so the label offers the mode that is not
    // active at that moment.
    AppSettingsNotifier& settings = readProvider(appSettingsProvider);
    const bool byPlanet = settings.state().orbsEditByPlanet;
    auto* menu = new TPopupMenu(more);
    // The menu is a child of the button, so without this flag each click would leave one more
    // closed menu alive until the button itself is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The tap writes the opposite of the value read when the menu opened. With orbsEditByPlanet
    // true the entry reads edit_by_aspect and stores false. The view listens to the app settings
    // and rebuilds its list from there; the menu does not touch the view.
    menu->addAction(new TPopupMenuItem(
        {.leading = TIcon::material(kOrbsSwapIcon),
         .label = byPlanet ? TOrbsSettingsStrings::edit_by_aspect : TOrbsSettingsStrings::edit_by_planet,
         .onTap = [&settings, byPlanet] { settings.setOrbsEditByPlanet(!byPlanet); }},
        menu));
    menu->openBelow(more);
  });
  return more;
}


}  // namespace

// --- orbs page ----------------------------------------------------------------------------------------------

TOrbsSettingsView::TOrbsSettingsView(QWidget* parent)
    : TConfigurationScreen(
          {.title = TOrbsSettingsStrings::title, .subtitle = TConfigurationSettingsStrings::title, .actions = {orbsMenuButton()}},
          parent) {
  // This list depends on the app settings as well as on the configuration, because
  // orbsEditByPlanet decides what it lists. Without the connection the menu entry would store the
  // new mode and leave the old list on screen.
  connect(&readProvider(appSettingsProvider), &TNotifierBase::changed, this, &TOrbsSettingsView::scheduleRebuild);
  // Called here and not left to the base constructor, since a virtual call made there could not
  // reach this class's build().
  rebuild();
}

// Runs anew on each rebuild, so it takes its data from the configuration and the app settings and
// keeps no widget pointers between runs.
void TOrbsSettingsView::build() {
  const THoroscopeConfiguration& configuration = currentConfiguration();
  addGroup(new TSettingsGroup({.children = {TDescription::textGroup(
                                   this, QStringLiteral("orbs_settings_info"),
                                   {TOrbsSettingsStrings::description, TOrbsSettingsStrings::description_orb_calculation})}}));
  // The trailing text is the name of the rule in force while building; the sheet opened by the tap
  // changes that rule.
  auto* calculation = new TSettingsListTile(
      {.title = TOrbsSettingsStrings::orb_calculation,
       .icon = TIcon::material(kOrbsCalculatorIcon),
       .trailing = TSettingsListTile::trailingText(chartViewOptions().getOrbCalculationType(configuration).name()),
       .onTap = [this] { TOrbCalculationBottomSheet::show(this); }});
  calculation->setObjectName(QStringLiteral("orbCalculation"));
  addGroup(new TSettingsGroup({.children = {calculation}}));

  // Serves both lists below, as factors and aspects alike can be passed as TSymbolicObject. The
  // callback copies the id and does not hold on to the object.
  const auto objectTile = [this](const TSymbolicObject& object) {
    auto* tile = new TSettingsListTile({.title = object.name(),
                                        .leading = configurationSymbol(this, object),
                                        .onTap = [id = object.id()] {
                                          // The hook is tested before use, so a tap does nothing
                                          // while no navigation function has been set.
                                          if (const auto& push = TSettingsLinks::instance().pushNamedWith)
                                            push(QStringLiteral("orbs_object"), {{QStringLiteral("objectId"), id}});
                                        }});
    tile->setObjectName(object.id());
    return tile;
  };
  // The choice here is the first half of a pair; the page behind the row lists the other half. By
  // planet, the rows are factors and a tap leads to the aspects of that factor. By aspect, the
  // rows are aspects and a tap leads to the factors.
  if (readProvider(appSettingsProvider).state().orbsEditByPlanet) {
    for (const TFactorGroupList& group : configurationFactorGroups()) {
      QList<QWidget*> tiles;
      for (const TFactor* factor : group.factors) tiles << objectTile(*factor);
      addGroup(new TSettingsGroup({.title = group.name, .children = tiles}));
    }
  } else {
    for (const TAspectGroupList& group : configurationAspectGroups()) {
      QList<QWidget*> tiles;
      for (const TAspect* aspect : group.aspects) tiles << objectTile(*aspect);
      addGroup(new TSettingsGroup({.title = group.name, .children = tiles}));
    }
  }
}

TOrbsSettingsPage::TOrbsSettingsPage(QWidget* parent) : QWidget(parent) {
  // The page adds only a frame without margins around the view, which it owns as its parent.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new TOrbsSettingsView(this));
}

// --- orbs of one object ---------------------------------------------------------------------------------------

TOrbsObjectSettingsView::TOrbsObjectSettingsView(const TObject& object, QWidget* parent)
    : TConfigurationScreen({.title = object.name(),
                            .subtitle = TOrbsSettingsStrings::title,
                            .actions = {descriptionMenuButton({QStringLiteral("orbs_object")})}},
                           parent),
      m_object(object) {
  // m_object is set after the base class is constructed, so the first build has to wait for the
  // constructor body. The object is held by reference and must outlive the view.
  rebuild();
}

// One view serves both directions: for an aspect it lists the factors, for a factor the aspects.
// An object that is neither gets the legend and no rows.
void TOrbsObjectSettingsView::build() {
  const THoroscopeConfiguration& configuration = currentConfiguration();
  // The legend names natal before transits, the same order as the icons in the group headers and
  // the two numbers in a row.
  addGroup(new TSettingsGroup(
      {.children = {new TDescription(QStringLiteral("orbs_object"),
                                     legendColumn({}, {{TIcon::natal_chart, TChartStrings::natal_chart},
                                                       {TIcon::transits, TChartStrings::transits}}),
                                     nullptr, this)}}));
  const auto* aspect = dynamic_cast<const TAspect*>(&m_object);
  const auto* factor = dynamic_cast<const TFactor*>(&m_object);
  // `f` and `a` form the pair whose orbs are shown, while `listed` is whichever of the two varies
  // on this page and gives the row its name and symbol. The tap callback refers to the factor and
  // aspect objects themselves, not to the loop variables, so it stays valid after the loops end.
  const auto pairTile = [&](const TFactor& f, const TAspect& a, const TSymbolicObject& listed) {
    auto* tile = new TSettingsListTile(
        {.title = listed.name(),
         .leading = configurationSymbol(this, listed),
         .trailing = orbsValueCells(f.getOrb(configuration, TChartType::natal, a), f.getOrb(configuration, TChartType::transit, a),
                                    20, 20),
         .onTap = [this, &f, &a] { TOrbsSettingsBottomSheet::show(this, f, a); }});
    tile->setObjectName(listed.id());
    return tile;
  };
  // A function and not one shared row, because a widget has a single parent and each group needs a
  // header of its own.
  const auto header = [] { return configurationIconRow({TIcon::natal_chart, TIcon::transits}, 16); };
  if (aspect) {
    for (const TFactorGroupList& group : configurationFactorGroups()) {
      QList<QWidget*> tiles;
      // The listed factor is passed twice, once as half of the pair and once as the object to
      // display.
      for (const TFactor* listed : group.factors) tiles << pairTile(*listed, *aspect, *listed);
      addGroup(new TSettingsGroup({.title = group.name, .trailing = header(), .children = tiles}));
    }
  } else if (factor) {
    for (const TAspectGroupList& group : configurationAspectGroups()) {
      QList<QWidget*> tiles;
      // The mirror case: the factor stays fixed and the listed aspect is both pair member and row
      // label.
      for (const TAspect* listed : group.aspects) tiles << pairTile(*factor, *listed, *listed);
      addGroup(new TSettingsGroup({.title = group.name, .trailing = header(), .children = tiles}));
    }
  }
}

TOrbsObjectSettingsPage::TOrbsObjectSettingsPage(const TObject& object, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new TOrbsObjectSettingsView(object, this));
}

// --- orb sheets -------------------------------------------------------------------------------------------------

TOrbCalculationBottomSheet::TOrbCalculationBottomSheet(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 16);
  column->setSpacing(0);
  setMinimumWidth(320);
  // The sheet stays open: the check mark follows the configuration.
  for (TOrbCalculationType type :
       {TOrbCalculationType::meanValue, TOrbCalculationType::higherValue, TOrbCalculationType::lowerValue}) {
    // Tiles start unselected, and a tap only edits the configuration. The check mark moves when
    // the change signal leads to rebuild(), so it shows what is stored and not what was tapped.
    auto* tile = new TSettingsListTile({.title = type.name(),
                                        .onTap = [type] {
                                          editHoroscopeConfiguration([type](THoroscopeConfiguration& c) {
                                            chartViewOptions().setOrbCalculationType(c, type);
                                          });
                                        },
                                        .selected = false});
    // rebuild() finds the chosen tile by comparing this name with the id of the current type, so
    // the two must stay equal.
    tile->setObjectName(type.id());
    column->addWidget(tile);
  }
  connect(&configurationHolder(), &TNotifierBase::changed, this, &TOrbCalculationBottomSheet::rebuild);
  // Sets the first check mark; until this call no tile is selected.
  rebuild();
}

// Updates the existing tiles and creates none. findChildren() searches all descendants, so any
// further TSettingsListTile put into this sheet would have its selection set here too.
void TOrbCalculationBottomSheet::rebuild() {
  const TOrbCalculationType current = chartViewOptions().getOrbCalculationType(currentConfiguration());
  for (auto* tile : findChildren<TSettingsListTile*>()) tile->setSelected(tile->objectName() == current.id());
}

void TOrbCalculationBottomSheet::show(QWidget* context) {
  // The content is created inside the callback, so it reads the configuration when the callback
  // runs.
  TBottomSheet::show(context, [] {
    return new TBottomSheet(TOrbsSettingsStrings::orb_calculation, new TOrbCalculationBottomSheet(),
                            TIcon::material(kOrbsCalculatorIcon).build(std::nullopt, 24));
  });
}

TOrbsSettingsBottomSheet::TOrbsSettingsBottomSheet(const TFactor& factor, const TAspect& aspect, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 0, 16, 16);
  column->setSpacing(16);
  setMinimumWidth(360);
  for (TChartType type : {TChartType::natal, TChartType::transit}) {
    // A maximum of 10 over 20 divisions gives steps of 0.5, counted from 0. The debounce keeps a
    // drag from editing the configuration for each value it passes.
    auto* slider = new TSettingsSlider(
        {.title = type == TChartType::natal ? TTranslatable(TChartStrings::natal_chart) : TTranslatable(TChartStrings::transits),
         .value = factor.getOrb(currentConfiguration(), type, aspect),
         .maximum = 10,
         .divisions = 20,
         .onChanged = [&factor, &aspect, type](double value) {
           // The inner lambda captures `value` and the others by reference, which relies on
           // editHoroscopeConfiguration() running it before it returns.
           editHoroscopeConfiguration([&](THoroscopeConfiguration& c) { factor.setOrb(c, type, aspect, value); });
         },
         .debounceMs = 600});
    slider->setObjectName(type.id());
    column->addWidget(slider);
    // Keeps the slider in line with changes made elsewhere while the sheet is open. With the
    // slider as context object, Qt drops the connection when the slider is destroyed, so the
    // callback cannot reach a deleted widget.
    connect(&configurationHolder(), &TNotifierBase::changed, slider, [slider, &factor, &aspect, type] {
      slider->setValue(factor.getOrb(currentConfiguration(), type, aspect));
    });
  }
}

void TOrbsSettingsBottomSheet::show(QWidget* context, const TFactor& factor, const TAspect& aspect) {
  // `context` is needed twice: to open the sheet and to build the two symbols of its heading.
  TBottomSheet::show(context, [context, &factor, &aspect] {
    return new TBottomSheet(pairTitle(factor, aspect), new TOrbsSettingsBottomSheet(factor, aspect),
                            configurationSymbol(context, factor), configurationSymbol(context, aspect));
  });
}

// --- weights ------------------------------------------------------------------------------------------------------

TWeightsSettingsView::TWeightsSettingsView(QWidget* parent)
    : TConfigurationScreen({.title = TWeightsSettingsStrings::title,
                            .subtitle = TConfigurationSettingsStrings::title,
                            .actions = {descriptionMenuButton({QStringLiteral("weights")})}},
                           parent) {
  rebuild();
}

// Sign comes before house in the legend, the header icons and the number cells. These three orders
// must change together, or numbers would stand under the wrong icon; the sheet has its own order.
void TWeightsSettingsView::build() {
  const THoroscopeConfiguration& configuration = currentConfiguration();
  addGroup(new TSettingsGroup(
      {.children = {new TDescription(
           QStringLiteral("weights"),
           legendColumn({TWeightsSettingsStrings::description, TWeightsSettingsStrings::explanation,
                         TWeightsSettingsStrings::description_impact},
                        {{TIcon::material(kWeightsWavesIcon), TChartStrings::in_sign},
                         {TIcon::material(kWeightsHouseIcon), TChartStrings::in_house}}),
           nullptr, this)}}));
  for (const TFactorGroupList& group : configurationFactorGroups()) {
    QList<QWidget*> tiles;
    for (const TFactor* factor : group.factors) {
      // The callback copies the pointer `factor`, because the loop variable is gone by the time of
      // a tap. The cells are at least 25 wide with a gap of 12, so the right edges of the two
      // columns lie 37 apart.
      auto* tile = new TSettingsListTile(
          {.title = factor->name(),
           .leading = configurationSymbol(this, *factor),
           .trailing = orbsValueCells(factor->getWeight(configuration, TPlaceType::sign),
                                      factor->getWeight(configuration, TPlaceType::house), 25, 12),
           .onTap = [this, factor] { TWeightsSettingsBottomSheet::show(this, *factor); }});
      tile->setObjectName(factor->id());
      tiles << tile;
    }
    addGroup(new TSettingsGroup(
        {.title = group.name,
         .trailing = configurationIconRow({TIcon::material(kWeightsWavesIcon), TIcon::material(kWeightsHouseIcon)}, 16),
         .children = tiles}));
  }
}

TWeightsSettingsPage::TWeightsSettingsPage(QWidget* parent) : QWidget(parent) {
  // Same margin-free frame as the orbs page.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new TWeightsSettingsView(this));
}

TWeightsSettingsBottomSheet::TWeightsSettingsBottomSheet(const TFactor& factor, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 0, 16, 16);
  column->setSpacing(16);
  setMinimumWidth(360);
  // The house above the sign.
  for (TPlaceType place : {TPlaceType::house, TPlaceType::sign}) {
    // 12 over 24 divisions gives the same 0.5 step as the orb sliders. Each slider edits one place
    // of the factor and leaves the other weight alone.
    auto* slider = new TSettingsSlider(
        {.title = place == TPlaceType::house ? TTranslatable(TChartStrings::in_house) : TTranslatable(TChartStrings::in_sign),
         .value = factor.getWeight(currentConfiguration(), place),
         .maximum = 12,
         .divisions = 24,
         .onChanged = [&factor, place](double value) {
           editHoroscopeConfiguration([&](THoroscopeConfiguration& c) { factor.setWeight(c, place, value); });
         },
         .debounceMs = 600});
    slider->setObjectName(place.id());
    column->addWidget(slider);
    // The callback rereads the stored weight instead of trusting the slider's own position, so it
    // also shows a change that did not come from this slider.
    connect(&configurationHolder(), &TNotifierBase::changed, slider,
            [slider, &factor, place] { slider->setValue(factor.getWeight(currentConfiguration(), place)); });
  }
}

void TWeightsSettingsBottomSheet::show(QWidget* context, const TFactor& factor) {
  // The heading carries one symbol here, as a weight belongs to a single factor and not to a pair.
  TBottomSheet::show(context, [context, &factor] {
    return new TBottomSheet(factor.name(), new TWeightsSettingsBottomSheet(factor), configurationSymbol(context, factor));
  });
}
