#include "features/filters/ui/list/filter_list.view.h"

#include <QHash>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/locale/general.strings.h"
#include "core/providers/service_container.h"
#include "core/utils/async.h"
#include "features/horoscopes/horoscopes.h"
#include "features/filters/filters.routes.h"
#include "features/filters/ui/event_filters.strings.h"
#include "features/filters/ui/filter.strings.h"
#include "features/filters/ui/filter_page.h"
#include "features/filters/ui/horoscope_filters.strings.h"
#include "features/filters/ui/list/filter_item.widget.h"
#include "features/horoscopes/horoscopes.h"
#include "uikit/widgets/app_bar.widget.h"
#include "uikit/widgets/description.widget.h"
#include "uikit/widgets/dialog_button.widget.h"
#include "uikit/widgets/icon.widget.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/popup_menu.widget.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/widget_theme.h"
#include "uikit/widgets/wrap_layout.h"

namespace {

const char32_t kFilterListMoreIcon = 0xe5d4;     // more_vert
const char32_t kFilterListGroupIcon = 0xe7ef;    // group
const char32_t kFilterListUngroupIcon = 0xe747;  // group_off (group crossed out)
const char32_t kFilterListDeleteIcon = 0xe872;   // delete
const char32_t kFilterListEditIcon = 0xe3c9;     // edit
const char32_t kFilterListAddIcon = 0xe145;      // add
const char32_t kFilterListApplyIcon = 0xe5ca;    // check

// What differs between the two families' screens.
template <class Notifier>
struct TFilterScreenTraits;

template <>
struct TFilterScreenTraits<HoroscopeFilterNotifier> {
  static HoroscopeFilterNotifier& provided(HoroscopeFilterNotifier* given) { return providedOr(given, horoscopeFilterProvider); }
  static TTranslatable title() { return THoroscopeFiltersStrings::title; }
  static QString descriptionKey() { return QStringLiteral("horoscope_filters_info"); }
  static QList<TTranslatable> descriptions() {
    return {THoroscopeFiltersStrings::description_1, THoroscopeFiltersStrings::description_2};
  }
  static TTranslatable deselectAll() { return THoroscopesViewStrings::deselect_all; }
  static TTranslatable deleteTooltip() { return THoroscopesViewStrings::delete_; }
  static TTranslatable editTooltip() { return THoroscopesViewStrings::edit; }
  static TTranslatable addFilter() { return THoroscopeFiltersStrings::add_filter; }
  static QString selectTypeRoute() { return QStringLiteral("select_horoscope_filter_type"); }
  static QList<TFilterSummaryRow> summary(const THoroscopeFilter& f) { return horoscopeFilterSummary(f); }
  static void edit(const THoroscopeFilter& filter) {
    if (TFilterNavigation::instance().pushEditHoroscopeFilter)
      TFilterNavigation::instance().pushEditHoroscopeFilter(TEditHoroscopeFilterRoute{.filter = filter});
  }
  static void handOver(const THoroscopeFilterState& state) { handOverHoroscopeFilters(state); }
};

template <>
struct TFilterScreenTraits<EventFilterNotifier> {
  static EventFilterNotifier& provided(EventFilterNotifier* given) { return providedOr(given, eventFilterProvider); }
  static TTranslatable title() { return TEventFiltersStrings::title; }
  static QString descriptionKey() { return QStringLiteral("event_filters_info"); }
  static QList<TTranslatable> descriptions() {
    return {TEventFiltersStrings::description_1, TEventFiltersStrings::description_2, TEventFiltersStrings::description_3};
  }
  static TTranslatable deselectAll() { return TEventFiltersStrings::deselect_all; }
  static TTranslatable deleteTooltip() { return TGeneralStrings::delete_; }
  static TTranslatable editTooltip() { return TGeneralStrings::edit; }
  static TTranslatable addFilter() { return TEventFiltersStrings::add_filter; }
  static QString selectTypeRoute() { return QStringLiteral("select_event_filter_type"); }
  static QList<TFilterSummaryRow> summary(const TEventFilter& f) { return eventFilterSummary(f); }
  static void edit(const TEventFilter& filter) {
    if (TFilterNavigation::instance().pushEditEventFilter)
      TFilterNavigation::instance().pushEditEventFilter(TEditEventFilterRoute{.filter = filter});
  }
  static void handOver(const TEventFilterState& state) { handOverEventFilters(state); }
};

template <class F>
bool anyFilterGrouped(const QList<F>& filters) {
  return std::any_of(filters.begin(), filters.end(), [](const F& f) { return f.groupId.has_value(); });
}

}  // namespace

template <class F, class G>
QList<TFilterListEntry> buildFilterListEntries(const QList<F>& filters, const QList<G>& groups) {
  QSet<QString> groupIds;
  for (const G& group : groups) groupIds.insert(group.id);
  QList<TFilterListEntry> entries;
  QHash<QString, QList<int>> members;
  for (int i = 0; i < filters.size(); ++i) {
    const F& filter = filters[i];
    if (filter.groupId && groupIds.contains(*filter.groupId)) {
      members[*filter.groupId].append(i);
      continue;
    }
    entries.append({filter.enabled, filter.id, false, filter.operatorBefore, i});
  }
  for (const G& group : groups) {
    const QList<int> indices = members.value(group.id);
    if (indices.isEmpty()) continue;
    const bool enabled = std::any_of(indices.begin(), indices.end(), [&](int i) { return filters[i].enabled; });
    entries.append({enabled, group.id, true, group.operatorBefore, *std::min_element(indices.begin(), indices.end())});
  }
  std::sort(entries.begin(), entries.end(),
            [](const TFilterListEntry& a, const TFilterListEntry& b) { return a.sortIndex < b.sortIndex; });
  return entries;
}

template QList<TFilterListEntry> buildFilterListEntries(const QList<THoroscopeFilter>&, const QList<THoroscopeFilterGroup>&);
template QList<TFilterListEntry> buildFilterListEntries(const QList<TEventFilter>&, const QList<TEventFilterGroup>&);

// ---------------------------------------------------------------------------------------------- TFiltersView

template <class Notifier>
TFiltersView<Notifier>::TFiltersView(Notifier* notifier, QWidget* parent)
    : QWidget(parent), m_notifier(&TFilterScreenTraits<Notifier>::provided(notifier)) {
  using Traits = TFilterScreenTraits<Notifier>;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_bars = new QStackedWidget(this);
  m_normalBar = buildNormalBar();
  m_selectionBar = buildSelectionBar();
  m_bars->addWidget(m_normalBar);
  m_bars->addWidget(m_selectionBar);
  m_bars->setFixedHeight(TAppBar::kHeight);
  column->addWidget(m_bars);

  auto* content = new QWidget();
  auto* body = new QVBoxLayout(content);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  body->addWidget(TDescription::textGroup(content, Traits::descriptionKey(), Traits::descriptions()));
  m_list = new QWidget(content);
  m_listLayout = new QVBoxLayout(m_list);
  m_listLayout->setContentsMargins(8, 8, 8, 0);
  m_listLayout->setSpacing(0);
  body->addWidget(m_list);

  auto* buttons = new QWidget(content);
  auto* wrap = new TWrapLayout(16, 16, buttons);
  wrap->setContentsMargins(16, 16, 16, 16);
  wrap->addWidget(new TDialogButton({.label = Traits::addFilter(),
                                     .icon = TIcon::material(kFilterListAddIcon),
                                     .onPressed = [this] { onAddFilter(); },
                                     .outlined = true}));
  wrap->addWidget(new TDialogButton(
      {.label = TGeneralStrings::apply, .icon = TIcon::material(kFilterListApplyIcon), .onPressed = [this] { onApply(); }}));
  auto* buttonRow = new QHBoxLayout();
  buttonRow->addStretch(1);
  buttonRow->addWidget(buttons);
  body->addLayout(buttonRow);
  body->addStretch(1);
  column->addWidget(filterScrollArea(content), 1);

  connect(m_notifier, &TNotifierBase::changed, this, [this] { rebuild(); });
  TWidgetTheme::watch(this, [this] { update(); });
  rebuild();
}

template <class Notifier>
void TFiltersView<Notifier>::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), TWidgetTheme::theme(this).scaffoldBackgroundColor);
}

template <class Notifier>
QWidget* TFiltersView<Notifier>::buildNormalBar() {
  using Traits = TFilterScreenTraits<Notifier>;
  auto* more = new TIconButton(TIcon::material(kFilterListMoreIcon), TGeneralStrings::more);
  connect(more, &TIconButton::clicked, this, [more] {
    auto* menu = new TPopupMenu(more);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(new TPopupMenuToggleDescriptionItem({Traits::descriptionKey()}, nullptr, menu));
    menu->openBelow(more);
  });
  auto* title = new TText(Traits::title(), TText::role(&TTextTheme::titleLarge));
  return TAppBar::secondary(this, {more}, title);
}

template <class Notifier>
QWidget* TFiltersView<Notifier>::buildSelectionBar() {
  using Traits = TFilterScreenTraits<Notifier>;
  auto* title = new QWidget();
  auto* row = new QHBoxLayout(title);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* close = new TIconButton(TIcon::close, Traits::deselectAll(), 24, 8, title);
  connect(close, &TIconButton::clicked, this, [this] { onDeselectAll(); });
  m_count = new TText(TTranslatable(), TText::role(&TTextTheme::titleLarge), {}, title);
  row->addWidget(close);
  row->addWidget(m_count);
  row->addStretch(1);
  m_ungroup = new TIconButton(TIcon::material(kFilterListUngroupIcon), TFilterStrings::ungroup);
  connect(m_ungroup, &TIconButton::clicked, this, [this] { onUngroup(); });
  m_group = new TIconButton(TIcon::material(kFilterListGroupIcon), TFilterStrings::group);
  connect(m_group, &TIconButton::clicked, this, [this] { onGroup(); });
  auto* remove = new TIconButton(TIcon::material(kFilterListDeleteIcon), Traits::deleteTooltip());
  connect(remove, &TIconButton::clicked, this, [this] { onDelete(); });
  m_edit = new TIconButton(TIcon::material(kFilterListEditIcon), Traits::editTooltip());
  connect(m_edit, &TIconButton::clicked, this, [this] { onEdit(); });
  return TAppBar::secondary(this, {m_ungroup, m_group, remove, m_edit}, title);
}

template <class Notifier>
bool TFiltersView<Notifier>::isSelectionBarShown() const { return m_bars->currentWidget() == m_selectionBar; }

template <class Notifier>
QString TFiltersView<Notifier>::selectionCountText() const { return m_count->text(); }

template <class Notifier>
bool TFiltersView<Notifier>::ungroupOffered() const {
  return m_notifier && anyFilterGrouped(m_notifier->state().selectedFilters);
}

template <class Notifier>
bool TFiltersView<Notifier>::groupOffered() const {
  if (!m_notifier) return false;
  const auto& selected = m_notifier->state().selectedFilters;
  return !anyFilterGrouped(selected) && selected.size() >= 2;
}

template <class Notifier>
bool TFiltersView<Notifier>::editOffered() const {
  return m_notifier && m_notifier->state().selectedFilters.size() == 1;
}

template <class Notifier>
void TFiltersView<Notifier>::onDeselectAll() {
  if (m_notifier) m_notifier->clearSelectedFilters();
}

template <class Notifier>
void TFiltersView<Notifier>::onUngroup() {
  if (!m_notifier) return;
  m_notifier->ungroupSelectedFilters(m_notifier->state().selectedFilters);
  m_notifier->clearSelectedFilters();
}

template <class Notifier>
void TFiltersView<Notifier>::onGroup() {
  if (!m_notifier) return;
  m_notifier->groupFilters(m_notifier->state().selectedFilters);
  m_notifier->clearSelectedFilters();
}

template <class Notifier>
QFuture<void> TFiltersView<Notifier>::onDelete() {
  QPointer<Notifier> notifier = m_notifier;
  return continueWhileAlive(TDeleteFilterDialog::ask(this), this, [notifier](bool confirmed) {
    if (confirmed && notifier) notifier->deleteSelectedFilters();
  });
}

template <class Notifier>
void TFiltersView<Notifier>::onEdit() {
  if (!editOffered()) return;
  TFilterScreenTraits<Notifier>::edit(m_notifier->state().selectedFilters.first());
}

template <class Notifier>
void TFiltersView<Notifier>::onAddFilter() {
  if (TFilterNavigation::instance().pushNamed)
    TFilterNavigation::instance().pushNamed(TFilterScreenTraits<Notifier>::selectTypeRoute());
}

template <class Notifier>
void TFiltersView<Notifier>::onApply() {
  if (!m_notifier) return;
  TFilterScreenTraits<Notifier>::handOver(m_notifier->state());
  // After the next frame, as the page's own hand-over after the pop repeats this one.
  QTimer::singleShot(0, this, [this] {
    if (TFilterNavigation::instance().pop) TFilterNavigation::instance().pop(this);
  });
}

template <class Notifier>
QWidget* TFiltersView<Notifier>::buildTile(const Filter& filter, bool showTopLine, bool showBottomLine, QWidget* parent) {
  QPointer<Notifier> notifier = m_notifier;
  const bool selected = m_notifier->isFilterSelected(filter);
  return new TFilterItem(
      {.includeType = filter.includeType,
       .enabled = filter.enabled,
       .selected = selected,
       .summary = TFilterScreenTraits<Notifier>::summary(filter),
       .showTopLine = showTopLine,
       .showBottomLine = showBottomLine,
       .onTap =
           [notifier, filter] {
             if (!notifier) return;
             if (!notifier->state().selectedFilters.isEmpty()) notifier->toggleFilterSelection(filter);
             else TFilterScreenTraits<Notifier>::edit(filter);
           },
       .onLongPress = [notifier, filter] { if (notifier) notifier->toggleFilterSelection(filter); },
       .onToggle = [notifier, filter] { if (notifier) notifier->toggleFilter(filter); }},
      parent);
}

template <class Notifier>
QWidget* TFiltersView<Notifier>::buildGroup(const Group& group, QList<Filter> members,
                                            std::optional<TFilterLogicOperator> before, QWidget* parent) {
  std::stable_sort(members.begin(), members.end(), [](const Filter& a, const Filter& b) { return a.position < b.position; });
  QPointer<Notifier> notifier = m_notifier;
  auto* item = new QWidget(parent);
  auto* column = new QVBoxLayout(item);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const bool anyEnabled = std::any_of(members.begin(), members.end(), [](const Filter& f) { return f.enabled; });
  if (before && anyEnabled) {
    column->addWidget(new TFilterOperatorConnector(*before, [notifier, group, op = *before] {
      if (notifier) notifier->changeGroupOperatorBefore(group, otherFilterOperator(op));
    }));
  }
  const auto& selected = m_notifier->state().selectedFilters;
  const bool highlighted =
      std::any_of(selected.begin(), selected.end(), [&](const Filter& f) { return f.groupId == group.id; });
  auto* box = new TFilterGroupBox(highlighted, item);
  column->addSpacing(4);
  column->addWidget(box);
  column->addSpacing(4);
  for (int j = 0; j < members.size(); ++j) {
    const bool enabled = members[j].enabled;
    if (j > 0 && enabled) {
      box->content()->addWidget(new TFilterOperatorConnector(group.internalOperator, [notifier, group] {
        if (notifier) notifier->changeGroupOperator(group, otherFilterOperator(group.internalOperator));
      }));
    }
    const bool nextEnabled = j + 1 < members.size() && members[j + 1].enabled;
    box->content()->addWidget(buildTile(members[j], j > 0 && enabled, nextEnabled, box));
  }
  return item;
}

template <class Notifier>
void TFiltersView<Notifier>::rebuild() {
  if (!m_notifier) return;
  const auto& state = m_notifier->state();
  const int selectedCount = int(state.selectedFilters.size());
  m_bars->setCurrentWidget(selectedCount > 0 ? m_selectionBar : m_normalBar);
  m_count->setTranslatable(asTranslatable(QString::number(selectedCount)));
  m_ungroup->setVisible(ungroupOffered());
  m_group->setVisible(groupOffered());
  m_edit->setVisible(editOffered());

  while (QLayoutItem* old = m_listLayout->takeAt(0)) {
    if (old->widget()) {
      // Not at once: the tile or connector that started this change may still be on the stack.
      old->widget()->hide();
      old->widget()->deleteLater();
    }
    delete old;
  }
  m_entries = buildFilterListEntries(state.filters, state.groups);
  QHash<QString, const Filter*> filtersById;
  for (const Filter& filter : state.filters) filtersById.insert(filter.id, &filter);
  for (int i = 0; i < m_entries.size(); ++i) {
    const TFilterListEntry& entry = m_entries[i];
    const bool connected = i > 0 && entry.enabled;
    if (entry.isGroup) {
      const auto group = std::find_if(state.groups.begin(), state.groups.end(), [&](const Group& g) { return g.id == entry.id; });
      QList<Filter> members;
      for (const Filter& filter : state.filters)
        if (filter.groupId == entry.id) members.append(filter);
      m_listLayout->addWidget(buildGroup(*group, members, connected ? std::optional(entry.operatorBefore) : std::nullopt, m_list));
      continue;
    }
    const Filter& filter = *filtersById.value(entry.id);
    if (connected) {
      QPointer<Notifier> notifier = m_notifier;
      m_listLayout->addWidget(new TFilterOperatorConnector(entry.operatorBefore, [notifier, filter] {
        if (notifier) notifier->changeFilterOperator(filter, otherFilterOperator(filter.operatorBefore));
      }, m_list));
    }
    const bool nextEnabled = i + 1 < m_entries.size() && m_entries[i + 1].enabled;
    m_listLayout->addWidget(buildTile(filter, connected, nextEnabled, m_list));
  }
}

// ---------------------------------------------------------------------------------------------- hand-over

void handOverHoroscopeFilters(const THoroscopeFilterState& state) {
  // With the master switch off the list shows every horoscope; handing filters over would narrow it anyway.
  if (!state.filtersEnabled || !hasGlobalContainer()) return;
  THoroscopeFilterFamily::handOver(readProvider(horoscopeProvider), state.getEnabledFilters(), state.getActiveGroups());
}

void handOverEventFilters(const TEventFilterState& state) {
  if (!state.filtersEnabled || !hasGlobalContainer()) return;
  TEventFilterFamily::handOver(readProvider(eventFilterTargetProvider), state.getEnabledFilters(), state.getActiveGroups());
}

// ---------------------------------------------------------------------------------------------- TFiltersPage

template <class Notifier>
TFiltersPage<Notifier>::TFiltersPage(Notifier* notifier, QWidget* parent)
    : QWidget(parent), m_view(new TFiltersView<Notifier>(notifier, this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_view);
}

template <class Notifier>
TFiltersPage<Notifier>::~TFiltersPage() {
  // The route has popped: once the frame is done, the list gets what the filters now say.
  QPointer<Notifier> notifier = &m_view->notifier();
  QTimer::singleShot(0, QCoreApplication::instance(), [notifier] {
    if (notifier) TFilterScreenTraits<Notifier>::handOver(notifier->state());
  });
}

template class TFiltersView<HoroscopeFilterNotifier>;
template class TFiltersView<EventFilterNotifier>;
template class TFiltersPage<HoroscopeFilterNotifier>;
template class TFiltersPage<EventFilterNotifier>;
