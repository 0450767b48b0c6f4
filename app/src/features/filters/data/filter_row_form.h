// The row form both filter families store: "id", "user_id", "enabled" (1/0), the condition as JSON text in
// "data", and the times as ISO-8601 text. The readers throw std::invalid_argument on a row they cannot read.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <QVariantMap>
#include <optional>

#include "astro/chart/object.h"
#include "astro/dates/astro_date.h"
#include "features/filters/domain/filter_types.enum.h"

inline QString newFilterId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
// A record's own moments are instants, kept in UTC as they are written.
inline TAstroDateTime filterNow() { return TAstroDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch(), true); }

namespace filter_row {

[[noreturn]] void bad(const QString& what);

// The stored id; a row without one gets a new id.
QString id(const QVariantMap& row);
QString requiredText(const QVariantMap& row, const char* key);
TAstroDateTime requiredTime(const QVariantMap& row, const char* key);
// 1 or true; anything else is off.
bool enabled(const QVariantMap& row);
// The "data" column's JSON object.
QJsonObject data(const QVariantMap& row);
bool isAbsent(const QJsonObject& data, const char* key);
QString requiredDataText(const QJsonObject& data, const char* key);
QString jsonText(const QJsonObject& object);

// ---- what every filter record has besides its condition

// The row of a filter whose `dataJson()` holds its condition; "last_enabled_at" only when there is a time.
template <class Filter>
QVariantMap filterRow(const Filter& filter) {
  QVariantMap row{{"id", filter.id},
                  {"user_id", filter.userId},
                  {"enabled", filter.enabled ? 1 : 0},
                  {"data", jsonText(filter.dataJson())},
                  {"created_at", toAstroUtc(filter.createdAt).toIso8601String()},
                  {"updated_at", toAstroUtc(filter.updatedAt).toIso8601String()}};
  if (filter.lastEnabledAt) row.insert(QStringLiteral("last_enabled_at"), filter.lastEnabledAt->toIso8601String());
  return row;
}

// The keys of the condition that place the filter: its group, its position in it, the operator before it.
template <class Filter>
void insertPlacing(QJsonObject& data, const Filter& filter) {
  data.insert(QStringLiteral("position"), filter.position);
  data.insert(QStringLiteral("operatorBefore"), filter.operatorBefore.name());
  if (filter.groupId) data.insert(QStringLiteral("groupId"), *filter.groupId);
}

// Reads the id, user, switch, placing and times into the filter and returns the condition for the rest.
template <class Filter>
QJsonObject readCommonFields(Filter& filter, const QVariantMap& row) {
  filter.id = id(row);
  filter.userId = requiredText(row, "user_id");
  filter.enabled = enabled(row);
  const QJsonObject condition = data(row);
  if (!isAbsent(condition, "groupId")) filter.groupId = condition.value(QStringLiteral("groupId")).toString();
  filter.position = isAbsent(condition, "position") ? 0 : condition.value(QStringLiteral("position")).toInt();
  filter.operatorBefore = isAbsent(condition, "operatorBefore")
                              ? TFilterLogicOperator(TFilterLogicOperator::and_)
                              : TFilterLogicOperator::fromJson(condition.value(QStringLiteral("operatorBefore")).toString());
  filter.createdAt = requiredTime(row, "created_at");
  filter.updatedAt = requiredTime(row, "updated_at");
  if (!row.value(QStringLiteral("last_enabled_at")).isNull()) filter.lastEnabledAt = requiredTime(row, "last_enabled_at");
  return condition;
}

template <class T>
QJsonArray objectIds(const QList<const T*>& objects) {
  QJsonArray ids;
  for (const TObject* object : objects) ids.append(object->id());
  return ids;
}

// The registry's objects of that type named by the list under `key`.
template <class T>
QList<const T*> objects(const QJsonObject& data, const char* key) {
  const QJsonValue value = data.value(QLatin1String(key));
  if (!value.isArray()) bad(QStringLiteral("\"%1\" is missing or not a list").arg(key));
  QList<const T*> found;
  for (const QJsonValue& id : value.toArray()) {
    const auto* object = dynamic_cast<const T*>(TObject::find(id.toString()));
    if (!object) bad(QStringLiteral("\"%1\" names no fitting object: \"%2\"").arg(key, id.toString()));
    found.append(object);
  }
  return found;
}

// Logs the exception being handled after `prefix`.
void logSkipped(const QString& prefix);

// Every record whose row reads; each other row is logged as `prefix` and the reason, and left out.
template <class T>
QList<T> readRecords(const QList<QVariantMap>& rows, const QString& prefix) {
  QList<T> records;
  records.reserve(rows.size());
  for (const QVariantMap& row : rows) {
    try {
      records.append(T::fromJson(row));
    } catch (...) {
      logSkipped(prefix);
    }
  }
  return records;
}

}  // namespace filter_row
