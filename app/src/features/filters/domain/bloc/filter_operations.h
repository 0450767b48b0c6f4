// What the filter list operations write, worked out from the rows as stored when the operation runs (never from
// an older list in memory): enabling and disabling, grouping, ungrouping and operators, for either family.
// Each plan is one TFilterChanges, written in one transaction.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <algorithm>
#include <functional>
#include <optional>

#include "astro/dates/astro_date.h"
#include "features/filters/data/filter_rows.h"
#include "features/filters/domain/filter_types.enum.h"

class TObject;

// The instant of a stored time in milliseconds since the epoch; a wall-clock reading is taken as this machine's.
qint64 filterInstantMs(const TAstroDateTime& time);
// The stored form of a toggle stamp: ISO-8601, universal time.
QString filterStampText(qint64 utcMs);
// The stored "data" text with `edit` applied; throws when the text is no JSON object.
QString editedFilterData(const QString& stored, const std::function<void(QJsonObject&)>& edit);
// Each registered object's place in the registry's order.
QHash<const TObject*, int> objectRegistryRanks();

template <class T>
void sortByRegistryOrder(QList<const T*>& values, const QHash<const TObject*, int>& ranks) {
  std::stable_sort(values.begin(), values.end(),
                   [&](const T* a, const T* b) { return ranks.value(a, INT_MAX) < ranks.value(b, INT_MAX); });
}

template <class F>
qint64 filterToggleTimeMs(const F& filter) {
  return filterInstantMs(filter.lastEnabledAt.value_or(filter.createdAt));
}

// Enabled before disabled; among the enabled the one enabled longest ago first, among the disabled the one
// disabled last first.
template <class F>
bool filterDisplaysBefore(const F& a, const F& b) {
  if (a.enabled != b.enabled) return a.enabled;
  const qint64 ta = filterToggleTimeMs(a), tb = filterToggleTimeMs(b);
  return a.enabled ? ta < tb : ta > tb;
}

template <class F>
void sortIntoDisplayOrder(QList<F>& filters) {
  std::stable_sort(filters.begin(), filters.end(), filterDisplaysBefore<F>);
}

// The stamp that puts a filter switched to `value` at the end of the enabled filters or at the head of the
// disabled ones: now, or just after the latest stored time when that lies ahead (another device's clock).
template <class F>
qint64 filterToggleStampMs(const QList<F>& filters, bool value, qint64 nowUtcMs) {
  qint64 latest = 0;
  for (const F& filter : filters)
    if (filter.enabled == value) latest = std::max(latest, filterToggleTimeMs(filter));
  return latest > nowUtcMs ? latest + 1 : nowUtcMs;
}

// One family's stored filters and groups at the start of an operation, with each filter's "data" text.
template <class F, class G>
struct TFilterSnapshot {
  QList<F> filters;  // display order
  QList<G> groups;
  QHash<QString, QString> dataTexts;

  static TFilterSnapshot read(const TFilterRows& rows, QList<F> (*readFilters)(const QList<QVariantMap>&),
                              QList<G> (*readGroups)(const QList<QVariantMap>&)) {
    TFilterSnapshot snapshot{readFilters(rows.filters), readGroups(rows.groups), {}};
    sortIntoDisplayOrder(snapshot.filters);
    for (const QVariantMap& row : rows.filters)
      snapshot.dataTexts.insert(row.value(QStringLiteral("id")).toString(), row.value(QStringLiteral("data")).toString());
    return snapshot;
  }

  const F* find(const QString& id) const {
    const auto it = std::find_if(filters.cbegin(), filters.cend(), [&](const F& f) { return f.id == id; });
    return it == filters.cend() ? nullptr : &*it;
  }
  QList<F> membersOf(const QString& groupId, const QString& exceptId = {}) const {
    QList<F> members;
    for (const F& filter : filters)
      if (filter.groupId == groupId && filter.id != exceptId) members.append(filter);
    return members;
  }
};

// Collects the writes of one operation; several edits of one filter's "data" build on each other.
class TFilterChangePlan {
 public:
  explicit TFilterChangePlan(QHash<QString, QString> dataTexts) : m_data(std::move(dataTexts)) {}

  void editData(const QString& filterId, const std::function<void(QJsonObject&)>& edit);
  void setColumns(const QString& filterId, const QVariantMap& columns);
  void createGroup(const QVariantMap& row) { m_changes.createdGroups << row; }
  void updateGroup(const QString& groupId, const QVariantMap& columns) { m_changes.groupUpdates << TFilterRowUpdate{groupId, columns}; }
  void deleteGroup(const QString& groupId) { m_changes.deletedGroups << groupId; }
  const TFilterChanges& changes() const { return m_changes; }

 private:
  TFilterRowUpdate& updateOf(const QString& filterId);

  QHash<QString, QString> m_data;
  TFilterChanges m_changes;
};

inline const QString kFilterGroupIdKey = QStringLiteral("groupId");
inline const QString kFilterPositionKey = QStringLiteral("position");
inline const QString kFilterOperatorBeforeKey = QStringLiteral("operatorBefore");

// Switching the stored filter over: disabling a grouped one takes it out of its group, and a group left with
// one enabled member is dissolved; otherwise "enabled" and the toggle stamp. Nothing for a filter no longer stored.
template <class F, class G>
TFilterChanges planFilterToggle(const TFilterSnapshot<F, G>& snapshot, const QString& filterId, qint64 nowUtcMs) {
  TFilterChangePlan plan(snapshot.dataTexts);
  const F* filter = snapshot.find(filterId);
  if (!filter) return plan.changes();
  const bool value = !filter->enabled;
  if (!value && filter->groupId) {
    const QString groupId = *filter->groupId;
    plan.setColumns(filterId, {{QStringLiteral("enabled"), 0}});
    plan.editData(filterId, [](QJsonObject& data) { data.remove(kFilterGroupIdKey); });
    QList<F> enabledLeft;
    for (const F& member : snapshot.membersOf(groupId, filterId))
      if (member.enabled) enabledLeft.append(member);
    if (enabledLeft.size() == 1) {
      plan.editData(enabledLeft.first().id, [](QJsonObject& data) { data.remove(kFilterGroupIdKey); });
      plan.deleteGroup(groupId);
    }
    return plan.changes();
  }
  plan.setColumns(filterId, {{QStringLiteral("enabled"), value ? 1 : 0},
                             {QStringLiteral("last_enabled_at"),
                              filterStampText(filterToggleStampMs(snapshot.filters, value, nowUtcMs))}});
  return plan.changes();
}

// A new group of the stored filters among the given ones, in the given order: each enabled with one shared
// stamp, its place in the group counted from 0. Fewer than two: nothing.
template <class F, class G>
TFilterChanges planFilterGrouping(const TFilterSnapshot<F, G>& snapshot, const QStringList& filterIds,
                                  const G& newGroupTemplate, qint64 nowUtcMs) {
  TFilterChangePlan plan(snapshot.dataTexts);
  QList<F> members;
  for (const QString& id : filterIds)
    if (const F* filter = snapshot.find(id)) members.append(*filter);
  if (members.size() < 2) return plan.changes();
  G group = newGroupTemplate;
  group.userId = members.first().userId;
  group.position = std::min_element(members.cbegin(), members.cend(), [](const F& a, const F& b) {
                     return a.position < b.position;
                   })->position;
  plan.createGroup(group.toJson());
  const QString stamp = filterStampText(filterToggleStampMs(snapshot.filters, true, nowUtcMs));
  for (qsizetype i = 0; i < members.size(); ++i) {
    plan.setColumns(members[i].id, {{QStringLiteral("enabled"), 1}, {QStringLiteral("last_enabled_at"), stamp}});
    plan.editData(members[i].id, [&](QJsonObject& data) {
      data.insert(kFilterGroupIdKey, group.id);
      data.insert(kFilterPositionKey, int(i));
    });
  }
  return plan.changes();
}

// Takes the given grouped filters out of their groups, group by group: the members left behind are numbered
// again in display order, and a group left with one member or none is dissolved. A taken-out filter keeps its
// position. Absent when none of the given filters is stored in a group.
template <class F, class G>
std::optional<TFilterChanges> planFilterUngrouping(const TFilterSnapshot<F, G>& snapshot, const QStringList& filterIds) {
  TFilterChangePlan plan(snapshot.dataTexts);
  QStringList groupOrder;
  QHash<QString, QStringList> taken;
  for (const QString& id : filterIds) {
    const F* filter = snapshot.find(id);
    if (!filter || !filter->groupId) continue;
    if (!taken.contains(*filter->groupId)) groupOrder << *filter->groupId;
    if (!taken[*filter->groupId].contains(id)) taken[*filter->groupId] << id;
  }
  if (groupOrder.isEmpty()) return std::nullopt;
  for (const QString& groupId : groupOrder) {
    const QStringList& out = taken[groupId];
    for (const QString& id : out) plan.editData(id, [](QJsonObject& data) { data.remove(kFilterGroupIdKey); });
    QList<F> left;
    for (const F& member : snapshot.membersOf(groupId))
      if (!out.contains(member.id)) left.append(member);
    if (left.size() >= 2) {
      for (qsizetype i = 0; i < left.size(); ++i)
        plan.editData(left[i].id, [i](QJsonObject& data) { data.insert(kFilterPositionKey, int(i)); });
      continue;
    }
    if (left.size() == 1) plan.editData(left.first().id, [](QJsonObject& data) { data.remove(kFilterGroupIdKey); });
    plan.deleteGroup(groupId);
  }
  return plan.changes();
}

template <class F, class G>
TFilterChanges planFilterOperator(const TFilterSnapshot<F, G>& snapshot, const QString& filterId,
                                  TFilterLogicOperator op) {
  TFilterChangePlan plan(snapshot.dataTexts);
  if (snapshot.find(filterId))
    plan.editData(filterId, [op](QJsonObject& data) { data.insert(kFilterOperatorBeforeKey, op.name()); });
  return plan.changes();
}

// An edited condition over the stored filter: the record's condition, with the group, the position in it and the
// operator as stored now (another operation may have changed them since the editor opened). Nothing when the
// filter is no longer stored.
template <class F, class G>
TFilterChanges planFilterConditionSave(const TFilterSnapshot<F, G>& snapshot, const F& edited) {
  TFilterChangePlan plan(snapshot.dataTexts);
  if (!snapshot.find(edited.id)) return plan.changes();
  const QJsonObject condition = edited.dataJson();
  plan.editData(edited.id, [&](QJsonObject& data) {
    QJsonObject next = condition;
    for (const QString& key : {kFilterGroupIdKey, kFilterPositionKey, kFilterOperatorBeforeKey}) {
      next.remove(key);
      if (data.contains(key)) next.insert(key, data.value(key));
    }
    data = next;
  });
  return plan.changes();
}
