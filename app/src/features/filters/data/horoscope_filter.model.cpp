/*
 * Converts horoscope filters and their groups to table rows and back. A filter keeps its condition
 * as JSON in one column, built by dataJson and read again by fromJson, while a group has a plain
 * column for each field. The shared row helpers supply the common fields and throw on unreadable
 * input, which the list readers at the end turn into skipped rows.
 */
#include "features/filters/data/horoscope_filter.model.h"

#include "astro/chart/factor.h"

using namespace filter_row;

// Empty lists are written as empty arrays and not left out, because objects() rejects a missing
// key when the row is read.
QJsonObject THoroscopeFilter::dataJson() const {
  QJsonObject data{{"includeType", includeType.name()},
                   {"whatType", whatType.name()},
                   {"whereType", whereType.name()},
                   {"whatValues", objectIds(whatValues)},
                   {"whereValues", objectIds(whereValues)},
                   {"toValues", objectIds(toValues)}};
  insertPlacing(data, *this);
  return data;
}

QVariantMap THoroscopeFilter::toJson() const { return filterRow(*this); }

THoroscopeFilter THoroscopeFilter::fromJson(const QVariantMap& row) {
  THoroscopeFilter filter;
  const QJsonObject data = readCommonFields(filter, row);
  // A non-null "haveType" wins over "includeType". dataJson writes just "includeType", so a row
  // saved again carries the value under that key.
  filter.includeType = TFilterIncludeType::fromJson(
      isAbsent(data, "haveType") ? requiredDataText(data, "includeType") : requiredDataText(data, "haveType"));
  filter.whatType = THoroscopeFilterWhatType::fromJson(requiredDataText(data, "whatType"));
  filter.whereType = THoroscopeFilterWhereType::fromJson(requiredDataText(data, "whereType"));
  // An id that names no fitting object fails the whole filter. Dropping it could leave the list
  // empty, and an empty list means every body, so the filter would match far more.
  filter.whatValues = objects<TFactor>(data, "whatValues");
  filter.whereValues = objects<TObject>(data, "whereValues");
  filter.toValues = objects<TFactor>(data, "toValues");
  return filter;
}

// An omitted argument keeps the field, while an empty list given replaces it. The id, user,
// position and times stay, updatedAt included.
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
  // The outer optional says whether to change the group, the inner one which group. To ungroup,
  // pass std::optional<QString>{}; a plain std::nullopt empties the outer one and keeps the group.
  if (groupId) copy.groupId = std::move(*groupId);
  return copy;
}

QVariantMap THoroscopeFilterGroup::toJson() const {
  return {{"id", id},
          {"user_id", userId},
          {"internal_operator", internalOperator.name()},
          {"operator_before", operatorBefore.name()},
          {"position", position},
          {"created_at", toAstroUtc(createdAt).toIso8601String()},
          {"updated_at", toAstroUtc(updatedAt).toIso8601String()}};
}

THoroscopeFilterGroup THoroscopeFilterGroup::fromJson(const QVariantMap& row) {
  THoroscopeFilterGroup group;
  // Qualified because a plain `id` would find the struct's own member first.
  group.id = filter_row::id(row);
  group.userId = requiredText(row, "user_id");
  group.internalOperator = TFilterLogicOperator::fromJson(requiredText(row, "internal_operator"));
  const QVariant before = row.value(QStringLiteral("operator_before"));
  // A missing operator_before falls back to and_, whereas internal_operator is required.
  group.operatorBefore = before.isNull() ? TFilterLogicOperator(TFilterLogicOperator::and_) : TFilterLogicOperator::fromJson(before.toString());
  const QVariant position = row.value(QStringLiteral("position"));
  // Starts false so that a null position, for which toInt is not called, fails like text that is
  // no number. The text "3" reads as 3.
  bool isNumber = false;
  if (!position.isNull()) group.position = position.toInt(&isNumber);
  if (!isNumber) bad(QStringLiteral("\"position\" is missing or not a number"));
  group.createdAt = requiredTime(row, "created_at");
  group.updatedAt = requiredTime(row, "updated_at");
  return group;
}

// The result keeps the order of the rows but can be shorter, so indexes into the two lists need
// not match.
QList<THoroscopeFilter> readHoroscopeFilters(const QList<QVariantMap>& rows) {
  return readRecords<THoroscopeFilter>(rows, QStringLiteral("Error parsing horoscope filter: "));
}

QList<THoroscopeFilterGroup> readHoroscopeFilterGroups(const QList<QVariantMap>& rows) {
  return readRecords<THoroscopeFilterGroup>(rows, QStringLiteral("Error parsing horoscope filter group: "));
}
