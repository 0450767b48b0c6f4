// The saved filters of one family as the filter list shows them: the master switch, the filters in display
// order, the marked filters in marking order and the groups by position.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

template <class F, class G>
struct TFilterListState {
  bool filtersEnabled = false;  // whether the filters are applied to the list they narrow; off at start
  QList<F> filters;
  QList<F> selectedFilters;
  QList<G> groups;

  static TFilterListState initial() { return {}; }
  // New lists from the tables; the master switch stays that of the previous state.
  static TFilterListState fromState(const TFilterListState& previous, QList<F> filters, QList<G> groups,
                                    QList<F> selectedFilters) {
    return {previous.filtersEnabled, std::move(filters), std::move(selectedFilters), std::move(groups)};
  }

  TFilterListState copyWith(std::optional<bool> enabled = {}, std::optional<QList<F>> selected = {}) const {
    return {enabled.value_or(filtersEnabled), filters, selected ? std::move(*selected) : selectedFilters, groups};
  }

  QList<F> getEnabledFilters() const {
    QList<F> enabled;
    for (const F& filter : filters)
      if (filter.enabled) enabled.append(filter);
    return enabled;
  }

  // Groups that at least one filter (enabled or not) names; a group without members is never handed on.
  QList<G> getActiveGroups() const {
    QSet<QString> named;
    for (const F& filter : filters)
      if (filter.groupId) named.insert(*filter.groupId);
    QList<G> active;
    for (const G& group : groups)
      if (named.contains(group.id)) active.append(group);
    return active;
  }

  int getNumFiltersApplied() const { return int(getEnabledFilters().size()); }

  bool isFilterSelected(const F& filter) const { return selectedFilters.contains(filter); }

  bool operator==(const TFilterListState&) const = default;
};
