/*
 * Lets the user choose the house system and how the positions of the moon nodes and Lilith are
 * calculated. The two screens fill themselves in build() from the current configuration, and a
 * chosen value is written through editHoroscopeConfiguration(). The position rows open a bottom
 * sheet, which listens to the configuration holder and makes its tiles afresh on each change, so
 * the selected mark follows the stored value.
 */
#include "features/settings/ui/configuration/calculation_settings.page.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/utils/notifier.h"
#include "features/settings/domain/bloc/horoscope_configuration.notifier.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/factor.h"
#include "astro/chart/factor.strings.h"
#include "astro/chart/house_system.h"
#include "astro/chart/house_system.strings.h"
#include "astro/settings/position_calculation_settings.strings.h"
#include "features/settings/ui/configuration/calculation_settings.strings.h"
#include "features/settings/ui/configuration/configuration_settings.strings.h"
#include "uikit/navigator/navigator.notifier.h"
#include "uikit/widgets/bottom_sheet.widget.h"
#include "uikit/widgets/description.widget.h"
#include "uikit/widgets/settings_tiles.widget.h"
#include "uikit/widgets/text.widget.h"

namespace {
constexpr char32_t kHouseTimeIcon = 0xe8b5, kHouseSpaceIcon = 0xe894, kHouseEqualIcon = 0xeaf6, kHouseOtherIcon = 0xe5d3;

// Works for containers whose iteration yields the house systems themselves, as QMap does with its
// values; a std::map would yield pairs and not compile. Only pointers are copied, in the
// container's order, so the systems must outlive the list.
template <class Map>
QList<const THouseSystem*> houseSystemList(const Map& map) {
  QList<const THouseSystem*> systems;
  for (const auto* system : map) systems << system;
  return systems;
}

void positionSheetClear(QLayout* layout) {
  // The index stays 0 because the remaining items move up; after the last one takeAt() returns
  // null and the loop ends. Deleting a layout item does not delete its widget, which is therefore
  // handled separately.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Hidden at once but deleted later, because this may be the tile whose tap led to the
      // rebuild, with its handler still running.
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
}
}  // namespace

THouseSystemSettingsView::THouseSystemSettingsView(std::function<void()> onBack, QWidget* parent)
    : TConfigurationScreen({.title = THouseSystemSettingsStrings::title,
                            .subtitle = TConfigurationSettingsStrings::title,
                            .onBack = std::move(onBack)},
                           parent) {
  // Started here because a virtual call from the base constructor would not reach this class's
  // build().
  rebuild();
}

void THouseSystemSettingsView::build() {
  // Kept as a reference because the tiles below compare addresses to find the selected one; a copy
  // would match none.
  const THouseSystem& current = chartViewOptions().getHouseSystem(currentConfiguration());
  const QList<std::tuple<TTranslatable, char32_t, QList<const THouseSystem*>>> groups{
      {THouseSystemStrings::time_house_systems, kHouseTimeIcon, houseSystemList(timeHouseSystems())},
      {THouseSystemStrings::space_house_systems, kHouseSpaceIcon, houseSystemList(spaceHouseSystems())},
      {THouseSystemStrings::equal_house_systems, kHouseEqualIcon, houseSystemList(equalHouseSystems())},
      {THouseSystemStrings::other_house_systems, kHouseOtherIcon, houseSystemList(otherHouseSystems())}};
  for (const auto& [title, icon, systems] : groups) {
    QList<QWidget*> tiles;
    for (const THouseSystem* system : systems) {
      auto* tile = new TSettingsListTile({.title = system->name(),
                                          .icon = TIcon::material(icon),
                                          .onTap = [system] {
                                            editHoroscopeConfiguration([system](THoroscopeConfiguration& c) {
                                              chartViewOptions().setHouseSystem(c, *system);
                                            });
                                          },
                                          .selected = system == &current});
      tile->setObjectName(system->id());
      tiles << tile;
    }
    addGroup(new TSettingsGroup({.title = title, .children = tiles}));
  }
}

THouseSystemSettingsPage::THouseSystemSettingsPage(NavigatorNotifier* navigator, QWidget* parent)
    : TNavigatablePage(navigator, {}, parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new THouseSystemSettingsView(configurationBack(this), this));
}

TPositionCalculationSettingsView::TPositionCalculationSettingsView(QWidget* parent)
    : TConfigurationScreen({.title = TPositionCalculationSettingsStrings::title,
                            .subtitle = TConfigurationSettingsStrings::title,
                            .actions = {descriptionMenuButton({QStringLiteral("position_calculation_settings_info")})}},
                           parent) {
  rebuild();
}

void TPositionCalculationSettingsView::build() {
  const THoroscopeConfiguration& configuration = currentConfiguration();
  addGroup(new TSettingsGroup({.children = {TDescription::text(this, QStringLiteral("position_calculation_settings_info"),
                                                               TPositionCalculationSettingsStrings::description)}}));
  // points must not be empty, as first() requires. Symbol and value come from the first point
  // alone: for the moon nodes the row shows the north node's, while the sheet works on both. This
  // lambda may capture by reference since it is used only within build(); onTap lives longer and
  // copies title and points.
  const auto pointTile = [&](const char* name, TTranslatable title, QList<const TSensitivePoint*> points) {
    const TSensitivePoint& first = *points.first();
    auto* tile = new TSettingsListTile(
        {.title = title,
         .leading = configurationSymbol(this, first),
         .trailing = TSettingsListTile::trailingText(first.getPositionCalculationType(configuration).name()),
         .onTap = [this, title, points] { TPositionCalculationBottomSheet::show(this, title, points); }});
    tile->setObjectName(QString::fromLatin1(name));
    return tile;
  };
  addGroup(new TSettingsGroup(
      {.children = {pointTile("moonNode", TFactorStrings::moon_node, {&TSensitivePoint::northNode(), &TSensitivePoint::southNode()}),
                    pointTile("lilith", TFactorStrings::lilith, {&TSensitivePoint::lilith()})}}));
}

TPositionCalculationSettingsPage::TPositionCalculationSettingsPage(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new TPositionCalculationSettingsView(this));
}

TPositionCalculationBottomSheet::TPositionCalculationBottomSheet(QList<const TSensitivePoint*> points, QWidget* parent)
    : QWidget(parent), m_points(std::move(points)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 16);
  column->setSpacing(0);
  setMinimumWidth(320);
  connect(&configurationHolder(), &TNotifierBase::changed, this, &TPositionCalculationBottomSheet::rebuild);
  // Needs the layout created above, which rebuild() clears and refills through layout().
  rebuild();
}

void TPositionCalculationBottomSheet::rebuild() {
  positionSheetClear(layout());
  const THoroscopeConfiguration& configuration = currentConfiguration();
  bool interpolated = false;
  // One point with an interpolated body is enough to offer the third type, and choosing it writes
  // it to all the points.
  for (const TSensitivePoint* point : m_points) interpolated |= point->interpolatedHeavenlyBody().has_value();
  QList<TPositionCalculationType> types{TPositionCalculationType::trueValue, TPositionCalculationType::meanValue};
  if (interpolated) types << TPositionCalculationType::interpolatedValue;
  for (TPositionCalculationType type : types) {
    bool selected = true;
    // A type is selected only if every point uses it. With the north node at trueValue and the
    // south node at meanValue, trueValue fails on the south and meanValue on the north, so no tile
    // is marked until a tap brings both to the same type.
    for (const TSensitivePoint* point : m_points) selected &= point->getPositionCalculationType(configuration) == type;
    auto* tile = new TSettingsListTile({.title = type.name(),
                                        .onTap = [points = m_points, type] {
                                          // All points are set within one edit, so the moon nodes
                                          // change together.
                                          editHoroscopeConfiguration([&](THoroscopeConfiguration& c) {
                                            for (const TSensitivePoint* point : points)
                                              point->setPositionCalculationType(c, type);
                                          });
                                        },
                                        .selected = selected});
    tile->setObjectName(type.id());
    layout()->addWidget(tile);
  }
}

void TPositionCalculationBottomSheet::show(QWidget* context, const TTranslatable& title,
                                           QList<const TSensitivePoint*> points) {
  // The sheet is made by the function handed over, so title and points are copied into it; context
  // is a bare pointer and must still exist when the function runs.
  TBottomSheet::show(context, [context, title, points] {
    auto* symbols = new QWidget;
    auto* row = new QHBoxLayout(symbols);
    row->setContentsMargins(0, 0, 0, 0);
    // One symbol per point, so the sheet for the moon nodes shows two where their row shows one.
    for (const TSensitivePoint* point : points) row->addWidget(configurationSymbol(context, *point));
    return new TBottomSheet(title, new TPositionCalculationBottomSheet(points), symbols);
  });
}
