/*
 * Shows how many event filters are active in a settings tile and opens the filters on a tap. The
 * text and the visibility are taken from EventFilterNotifier's state, once at construction and
 * again at each change.
 */
#include "features/events/ui/event_filter_button.widget.h"

#include <QVBoxLayout>

#include "core/locale/translatable.h"
#include "features/events/ui/events.page.h"
#include "features/events/ui/events_view.strings.h"
#include "features/filters/filters.h"
#include "uikit/widgets/icon.widget.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/settings_tiles.widget.h"
#include "uikit/widgets/text.widget.h"

namespace {

const char32_t kEventFilterListIcon = 0xe152;     // filter_list
const char32_t kEventFilterChevronIcon = 0xe5cc;  // chevron_right

// Picks the plural form and fills in the number separately for each language, so the result still
// holds every translation and not just the current one.
TTranslatable eventFiltersActive(int count) {
  TTranslatable::Translations texts;
  for (const auto& [language, text] : TTranslatable(TEventsViewStrings::n_filters_applied).translations())
    texts.append({language, TTranslatable::fillPlaceholders(TTranslatable::plural(text, count),
                                                            {{QStringLiteral("n"), QString::number(count)}})});
  return TTranslatable::dynamic(texts);
}

}  // namespace

TEventFilterButton::TEventFilterButton(EventFilterNotifier* filters, QWidget* parent)
    : QWidget(parent), m_filters(&providedOr(filters, eventFilterProvider)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_tile = new TSettingsListTile({.title = eventFiltersActive(0),
                                  .icon = TIcon::material(kEventFilterListIcon),
                                  .trailing = new TIconWidget(TIcon::material(kEventFilterChevronIcon), std::nullopt, 24),
                                  .onTap = [this] { tap(); }},
                                 this);
  layout->addWidget(m_tile);
  connect(m_filters, &TNotifierBase::changed, this, &TEventFilterButton::apply);
  // The signal reports later changes only; this call replaces the title made for 0 filters with
  // the real count.
  apply();
}

QString TEventFilterButton::text() const { return m_tile->titleText()->text(); }

void TEventFilterButton::tap() {
  // With no hook set the tap does nothing.
  if (const auto& open = TEventsNavigation::openFilters()) open();
}

void TEventFilterButton::apply() {
  const auto& state = m_filters->state();
  // Hidden, the button takes no room in the column.
  setVisible(state.filtersEnabled);
  m_tile->titleText()->setTranslatable(eventFiltersActive(state.getNumFiltersApplied()));
}
