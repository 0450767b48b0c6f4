#include "features/filters/data/horoscope_filter.model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <stdexcept>

#include "astro/chart/factor.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"

namespace {

[[noreturn]] void badFilterRow(const QString& what) { throw std::invalid_argument(what.toStdString()); }

QString requiredText(const QVariantMap& row, const char* key) {
  const QVariant value = row.value(QLatin1String(key));
  if (value.typeId() != QMetaType::QString) badFilterRow(QStringLiteral("\"%1\" is missing or not a text").arg(key));
  return value.toString();
}

TAstroDateTime requiredTime(const QVariantMap& row, const char* key) {
  const auto time = TAstroDateTime::tryParseIso8601(requiredText(row, key));
  if (!time) badFilterRow(QStringLiteral("\"%1\" is no ISO-8601 time").arg(key));
  return *time;
}

QString rowId(const QVariantMap& row) {
  const QVariant id = row.value(QStringLiteral("id"));
  return id.isNull() ? newFilterId() : id.toString();
}

bool isAbsent(const QJsonObject& data, const char* key) {
  return !data.contains(QLatin1String(key)) || data.value(QLatin1String(key)).isNull();
}

QJsonArray objectIds(const auto& objects) {
  QJsonArray ids;
  for (const TObject* object : objects) ids.append(object->id());
  return ids;
}

template <class T>
QList<const T*> objectsOf(const QJsonObject& data, const char* key) {
  const QJsonValue value = data.value(QLatin1String(key));
  if (!value.isArray()) badFilterRow(QStringLiteral("\"%1\" is missing or not a list").arg(key));
  QList<const T*> objects;
  for (const QJsonValue& id : value.toArray()) {
    const auto* object = dynamic_cast<const T*>(TObject::find(id.toString()));
    if (!object) badFilterRow(QStringLiteral("\"%1\" names no fitting object: \"%2\"").arg(key, id.toString()));
    objects.append(object);
  }
  return objects;
}

QString requiredDataText(const QJsonObject& data, const char* key) {
  const QJsonValue value = data.value(QLatin1String(key));
  if (!value.isString()) badFilterRow(QStringLiteral("\"%1\" is missing or not a text").arg(key));
  return value.toString();
}

template <class T>
QList<T> readRows(const QList<QVariantMap>& rows, const QString& prefix) {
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

QJsonObject THoroscopeFilter::dataJson() const {
  QJsonObject data{{"includeType", includeType.name()},
                   {"whatType", whatType.name()},
                   {"whereType", whereType.name()},
                   {"whatValues", objectIds(whatValues)},
                   {"whereValues", objectIds(whereValues)},
                   {"toValues", objectIds(toValues)},
                   {"position", position},
                   {"operatorBefore", operatorBefore.name()}};
  if (groupId) data.insert(QStringLiteral("groupId"), *groupId);
  return data;
}

QVariantMap THoroscopeFilter::toJson() const {
  QVariantMap row{{"id", id},
                  {"user_id", userId},
                  {"enabled", enabled ? 1 : 0},
                  {"data", QString::fromUtf8(QJsonDocument(dataJson()).toJson(QJsonDocument::Compact))},
                  {"created_at", createdAt.toIso8601String()},
                  {"updated_at", updatedAt.toIso8601String()}};
  if (lastEnabledAt) row.insert(QStringLiteral("last_enabled_at"), lastEnabledAt->toIso8601String());
  return row;
}

THoroscopeFilter THoroscopeFilter::fromJson(const QVariantMap& row) {
  THoroscopeFilter filter;
  filter.id = rowId(row);
  filter.userId = requiredText(row, "user_id");
  const QVariant enabled = row.value(QStringLiteral("enabled"));
  filter.enabled = enabled.typeId() == QMetaType::Bool ? enabled.toBool()
                   : enabled.canConvert<qlonglong>() && enabled.typeId() != QMetaType::QString
                       ? enabled.toLongLong() == 1
                       : false;
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(requiredText(row, "data").toUtf8(), &parseError);
  if (!document.isObject()) badFilterRow(QStringLiteral("\"data\" is no JSON object"));
  const QJsonObject data = document.object();
  filter.includeType = TFilterIncludeType::fromJson(
      isAbsent(data, "haveType") ? requiredDataText(data, "includeType") : requiredDataText(data, "haveType"));
  filter.whatType = THoroscopeFilterWhatType::fromJson(requiredDataText(data, "whatType"));
  filter.whereType = THoroscopeFilterWhereType::fromJson(requiredDataText(data, "whereType"));
  filter.whatValues = objectsOf<TFactor>(data, "whatValues");
  filter.whereValues = objectsOf<TObject>(data, "whereValues");
  filter.toValues = objectsOf<TFactor>(data, "toValues");
  if (!isAbsent(data, "groupId")) filter.groupId = data.value(QStringLiteral("groupId")).toString();
  filter.position = isAbsent(data, "position") ? 0 : data.value(QStringLiteral("position")).toInt();
  filter.operatorBefore = isAbsent(data, "operatorBefore")
                              ? TFilterLogicOperator(TFilterLogicOperator::and_)
                              : TFilterLogicOperator::fromJson(data.value(QStringLiteral("operatorBefore")).toString());
  filter.createdAt = requiredTime(row, "created_at");
  filter.updatedAt = requiredTime(row, "updated_at");
  const QVariant lastEnabled = row.value(QStringLiteral("last_enabled_at"));
  if (!lastEnabled.isNull()) filter.lastEnabledAt = requiredTime(row, "last_enabled_at");
  return filter;
}

THoroscopeFilter THoroscopeFilter::copyWith(std::optional<TFilterIncludeType> includeType,
                                            std::optional<THoroscopeFilterWhatType> whatType,
                                            std::optional<THoroscopeFilterWhereType> whereType,
                                            std::optional<QList<const TFactor*>> whatValues,
                                            std::optional<QList<const TObject*>> whereValues,
                                            std::optional<QList<const TFactor*>> toValues,
                                            std::optional<std::optional<QString>> groupId) const {
  THoroscopeFilter copy = *this;
  if (includeType) copy.includeType = *includeType;
  if (whatType) copy.whatType = *whatType;
  if (whereType) copy.whereType = *whereType;
  if (whatValues) copy.whatValues = std::move(*whatValues);
  if (whereValues) copy.whereValues = std::move(*whereValues);
  if (toValues) copy.toValues = std::move(*toValues);
  if (groupId) copy.groupId = std::move(*groupId);
  return copy;
}

QVariantMap THoroscopeFilterGroup::toJson() const {
  return {{"id", id},
          {"user_id", userId},
          {"internal_operator", internalOperator.name()},
          {"operator_before", operatorBefore.name()},
          {"position", position},
          {"created_at", createdAt.toIso8601String()},
          {"updated_at", updatedAt.toIso8601String()}};
}

THoroscopeFilterGroup THoroscopeFilterGroup::fromJson(const QVariantMap& row) {
  THoroscopeFilterGroup group;
  group.id = rowId(row);
  group.userId = requiredText(row, "user_id");
  group.internalOperator = TFilterLogicOperator::fromJson(requiredText(row, "internal_operator"));
  const QVariant before = row.value(QStringLiteral("operator_before"));
  group.operatorBefore = before.isNull() ? TFilterLogicOperator(TFilterLogicOperator::and_) : TFilterLogicOperator::fromJson(before.toString());
  const QVariant position = row.value(QStringLiteral("position"));
  bool isNumber = false;
  if (!position.isNull()) group.position = position.toInt(&isNumber);
  if (!isNumber) badFilterRow(QStringLiteral("\"position\" is missing or not a number"));
  group.createdAt = requiredTime(row, "created_at");
  group.updatedAt = requiredTime(row, "updated_at");
  return group;
}

QList<THoroscopeFilter> readHoroscopeFilters(const QList<QVariantMap>& rows) {
  return readRows<THoroscopeFilter>(rows, QStringLiteral("Error parsing horoscope filter: "));
}

QList<THoroscopeFilterGroup> readHoroscopeFilterGroups(const QList<QVariantMap>& rows) {
  return readRows<THoroscopeFilterGroup>(rows, QStringLiteral("Error parsing horoscope filter group: "));
}
