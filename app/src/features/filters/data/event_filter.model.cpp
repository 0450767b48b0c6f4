#include "features/filters/data/event_filter.model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <stdexcept>

#include "astro/chart/aspect.h"
#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/events/events.h"

namespace {

[[noreturn]] void badEventFilterRow(const QString& what) { throw std::invalid_argument(what.toStdString()); }

template <class T>
QList<const T*> eventFilterValuesOf(const QList<const TObject*>& values) {
  QList<const T*> found;
  for (const TObject* value : values) {
    if (const auto* match = dynamic_cast<const T*>(value)) found.append(match);
  }
  return found;
}

QJsonArray eventFilterIds(const auto& objects) {
  QJsonArray ids;
  for (const TObject* object : objects) ids.append(object->id());
  return ids;
}

bool eventFilterKeyAbsent(const QJsonObject& data, const char* key) {
  return !data.contains(QLatin1String(key)) || data.value(QLatin1String(key)).isNull();
}

template <class T>
QList<const T*> eventFilterObjects(const QJsonObject& data, const char* key) {
  const QJsonValue value = data.value(QLatin1String(key));
  if (!value.isArray()) badEventFilterRow(QStringLiteral("\"%1\" is missing or not a list").arg(key));
  QList<const T*> objects;
  for (const QJsonValue& id : value.toArray()) {
    const auto* object = dynamic_cast<const T*>(TObject::find(id.toString()));
    if (!object) badEventFilterRow(QStringLiteral("\"%1\" names no fitting object: \"%2\"").arg(key, id.toString()));
    objects.append(object);
  }
  return objects;
}

QString eventFilterText(const QVariantMap& row, const char* key) {
  const QVariant value = row.value(QLatin1String(key));
  if (value.typeId() != QMetaType::QString) badEventFilterRow(QStringLiteral("\"%1\" is missing or not a text").arg(key));
  return value.toString();
}

TAstroDateTime eventFilterTime(const QVariantMap& row, const char* key) {
  const auto time = TAstroDateTime::tryParseIso8601(eventFilterText(row, key));
  if (!time) badEventFilterRow(QStringLiteral("\"%1\" is no ISO-8601 time").arg(key));
  return *time;
}

}  // namespace

QList<const TAspect*> TEventFilter::selectedAspects() const { return eventFilterValuesOf<TAspect>(selectedValues); }
QList<const TSign*> TEventFilter::selectedSigns() const { return eventFilterValuesOf<TSign>(selectedValues); }
QList<const THouse*> TEventFilter::selectedHouses() const { return eventFilterValuesOf<THouse>(selectedValues); }
QList<const TMovement*> TEventFilter::selectedMovements() const { return eventFilterValuesOf<TMovement>(selectedValues); }
QList<const TDignity*> TEventFilter::selectedDignities() const { return eventFilterValuesOf<TDignity>(selectedValues); }

std::optional<TEventType> TEventFilter::filterType() const {
  bool aspects = false, signs = false, houses = false, movements = false, dignities = false;
  for (const TObject* value : selectedValues) {
    aspects = aspects || dynamic_cast<const TAspect*>(value);
    signs = signs || dynamic_cast<const TSign*>(value);
    houses = houses || dynamic_cast<const THouse*>(value);
    movements = movements || dynamic_cast<const TMovement*>(value);
    dignities = dignities || dynamic_cast<const TDignity*>(value);
  }
  const bool first = !selectedPlanets1.isEmpty();
  const bool anyBodies = first || !selectedPlanets2.isEmpty();
  if (first && !toValues.isEmpty() && aspects && whereType == THoroscopeFilterWhereType::any_of_x_aspects) {
    return TEventType::computedAspect;
  }
  if (first && (signs || houses) && whereType && whereType->isPlaces()) return TEventType::location;
  if (first && (movements || dignities) && whereType && whereType->isStates()) return TEventType::state;
  if (first && !selectedPlanets2.isEmpty() && aspects) return TEventType::aspect;
  if (anyBodies && signs && !aspects) return TEventType::ingress;
  if (anyBodies && movements && !aspects && !signs) return TEventType::movement;
  return std::nullopt;
}

QList<TEventType> TEventFilter::selectedTypes() const {
  const auto type = filterType();
  return type ? QList<TEventType>{*type} : QList<TEventType>{};
}

QJsonObject TEventFilter::dataJson() const {
  QJsonObject data{{"includeType", includeType.name()},
                   {"selectedPlanets1", eventFilterIds(selectedPlanets1)},
                   {"selectedPlanets2", eventFilterIds(selectedPlanets2)},
                   {"selectedValues", eventFilterIds(selectedValues)},
                   {"position", position},
                   {"operatorBefore", operatorBefore.name()}};
  if (whatType) data.insert(QStringLiteral("whatType"), whatType->name());
  if (whereType) data.insert(QStringLiteral("whereType"), whereType->name());
  if (!toValues.isEmpty()) data.insert(QStringLiteral("toValues"), eventFilterIds(toValues));
  if (groupId) data.insert(QStringLiteral("groupId"), *groupId);
  return data;
}

QVariantMap TEventFilter::toJson() const {
  QVariantMap row{{"id", id},
                  {"user_id", userId},
                  {"enabled", enabled ? 1 : 0},
                  {"data", QString::fromUtf8(QJsonDocument(dataJson()).toJson(QJsonDocument::Compact))},
                  {"created_at", createdAt.toIso8601String()},
                  {"updated_at", updatedAt.toIso8601String()}};
  if (lastEnabledAt) row.insert(QStringLiteral("last_enabled_at"), lastEnabledAt->toIso8601String());
  return row;
}

TEventFilter TEventFilter::fromJson(const QVariantMap& row) {
  TEventFilter filter;
  const QVariant id = row.value(QStringLiteral("id"));
  filter.id = id.isNull() ? newFilterId() : id.toString();
  filter.userId = eventFilterText(row, "user_id");
  const QVariant enabled = row.value(QStringLiteral("enabled"));
  filter.enabled = enabled.typeId() == QMetaType::Bool ? enabled.toBool()
                   : enabled.canConvert<qlonglong>() && enabled.typeId() != QMetaType::QString
                       ? enabled.toLongLong() == 1
                       : false;
  const QJsonDocument document = QJsonDocument::fromJson(eventFilterText(row, "data").toUtf8());
  if (!document.isObject()) badEventFilterRow(QStringLiteral("\"data\" is no JSON object"));
  const QJsonObject data = document.object();
  const QJsonValue include = data.value(QStringLiteral("includeType"));
  if (!include.isString()) badEventFilterRow(QStringLiteral("\"includeType\" is missing or not a text"));
  filter.includeType = TFilterIncludeType::fromJson(include.toString());
  filter.selectedPlanets1 = eventFilterObjects<TFactor>(data, "selectedPlanets1");
  filter.selectedPlanets2 = eventFilterObjects<TFactor>(data, "selectedPlanets2");
  filter.selectedValues = eventFilterObjects<TObject>(data, "selectedValues");
  if (!eventFilterKeyAbsent(data, "whatType")) {
    filter.whatType = THoroscopeFilterWhatType::fromJson(data.value(QStringLiteral("whatType")).toString());
  }
  if (!eventFilterKeyAbsent(data, "whereType")) {
    filter.whereType = THoroscopeFilterWhereType::fromJson(data.value(QStringLiteral("whereType")).toString());
  }
  if (!eventFilterKeyAbsent(data, "toValues")) filter.toValues = eventFilterObjects<TFactor>(data, "toValues");
  if (!eventFilterKeyAbsent(data, "groupId")) filter.groupId = data.value(QStringLiteral("groupId")).toString();
  filter.position = eventFilterKeyAbsent(data, "position") ? 0 : data.value(QStringLiteral("position")).toInt();
  filter.operatorBefore =
      eventFilterKeyAbsent(data, "operatorBefore")
          ? TFilterLogicOperator(TFilterLogicOperator::and_)
          : TFilterLogicOperator::fromJson(data.value(QStringLiteral("operatorBefore")).toString());
  filter.createdAt = eventFilterTime(row, "created_at");
  filter.updatedAt = eventFilterTime(row, "updated_at");
  if (!row.value(QStringLiteral("last_enabled_at")).isNull()) filter.lastEnabledAt = eventFilterTime(row, "last_enabled_at");
  return filter;
}

TEventFilter TEventFilter::copyWith(std::optional<TFilterIncludeType> includeType,
                                    std::optional<QList<const TFactor*>> selectedPlanets1,
                                    std::optional<QList<const TFactor*>> selectedPlanets2,
                                    std::optional<QList<const TObject*>> selectedValues,
                                    std::optional<QList<const TFactor*>> toValues,
                                    std::optional<THoroscopeFilterWhatType> whatType,
                                    std::optional<THoroscopeFilterWhereType> whereType) const {
  TEventFilter copy = *this;
  if (includeType) copy.includeType = *includeType;
  if (selectedPlanets1) copy.selectedPlanets1 = std::move(*selectedPlanets1);
  if (selectedPlanets2) copy.selectedPlanets2 = std::move(*selectedPlanets2);
  if (selectedValues) copy.selectedValues = std::move(*selectedValues);
  if (toValues) copy.toValues = std::move(*toValues);
  if (whatType) copy.whatType = whatType;
  if (whereType) copy.whereType = whereType;
  return copy;
}

namespace {

template <class T>
QList<T> readEventFilterRows(const QList<QVariantMap>& rows, const QString& prefix) {
  QList<T> records;
  records.reserve(rows.size());
  for (const QVariantMap& row : rows) {
    try {
      records.append(T::fromJson(row));
    } catch (...) {
      logger().data().e(prefix + errorText(std::current_exception()));
    }
  }
  return records;
}

}  // namespace

QList<TEventFilter> readEventFilters(const QList<QVariantMap>& rows) {
  return readEventFilterRows<TEventFilter>(rows, QStringLiteral("Error parsing event filter: "));
}

QList<TEventFilterGroup> readEventFilterGroups(const QList<QVariantMap>& rows) {
  return readEventFilterRows<TEventFilterGroup>(rows, QStringLiteral("Error parsing event filter group: "));
}
