// A stored horoscope filter and filter group: immutable values with value equality. The astrological objects are
// the registry's shared instances, compared by identity.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QVariantMap>
#include <QString>
#include <optional>

#include "astro/dates/astro_date.h"
#include "features/filters/data/filter_row_form.h"
#include "features/filters/domain/filter_types.enum.h"

class TFactor;
class TObject;

struct THoroscopeFilter {
  QString id = newFilterId();
  QString userId;
  bool enabled = true;
  TFilterIncludeType includeType = TFilterIncludeType::include;
  THoroscopeFilterWhatType whatType = THoroscopeFilterWhatType::any_of_x;
  THoroscopeFilterWhereType whereType = THoroscopeFilterWhereType::any_of_x_places;
  QList<const TFactor*> whatValues;  // empty: every body
  QList<const TObject*> whereValues;  // empty: every object of the where type's family
  QList<const TFactor*> toValues;     // second bodies of an aspect condition; empty: every body
  std::optional<QString> groupId;
  int position = 0;
  TFilterLogicOperator operatorBefore = TFilterLogicOperator::and_;
  TAstroDateTime createdAt = filterNow();
  TAstroDateTime updatedAt = filterNow();
  std::optional<TAstroDateTime> lastEnabledAt;

  // The table row: `data` holds the condition as JSON text. fromJson throws on a row it cannot read.
  QVariantMap toJson() const;
  static THoroscopeFilter fromJson(const QVariantMap& row);
  QJsonObject dataJson() const;

  // Replaces the given condition fields; `groupId` given as none ungroups the copy.
  THoroscopeFilter copyWith(std::optional<TFilterIncludeType> includeType = {},
                            std::optional<THoroscopeFilterWhatType> whatType = {},
                            std::optional<THoroscopeFilterWhereType> whereType = {},
                            std::optional<QList<const TFactor*>> whatValues = {},
                            std::optional<QList<const TObject*>> whereValues = {},
                            std::optional<QList<const TFactor*>> toValues = {},
                            std::optional<std::optional<QString>> groupId = {}) const;

  bool operator==(const THoroscopeFilter& other) const {
    return id == other.id && userId == other.userId && enabled == other.enabled &&
           includeType == other.includeType && whatType == other.whatType && whereType == other.whereType &&
           whatValues == other.whatValues && whereValues == other.whereValues && toValues == other.toValues &&
           groupId == other.groupId && position == other.position && operatorBefore == other.operatorBefore &&
           createdAt == other.createdAt && updatedAt == other.updatedAt && lastEnabledAt == other.lastEnabledAt;
  }
};

struct THoroscopeFilterGroup {
  QString id = newFilterId();
  QString userId;
  TFilterLogicOperator internalOperator = TFilterLogicOperator::and_;
  TFilterLogicOperator operatorBefore = TFilterLogicOperator::and_;
  int position = 0;
  TAstroDateTime createdAt = filterNow();
  TAstroDateTime updatedAt = filterNow();

  QVariantMap toJson() const;
  static THoroscopeFilterGroup fromJson(const QVariantMap& row);

  bool operator==(const THoroscopeFilterGroup& other) const {
    return id == other.id && userId == other.userId && internalOperator == other.internalOperator &&
           operatorBefore == other.operatorBefore && position == other.position &&
           createdAt == other.createdAt && updatedAt == other.updatedAt;
  }
};

// Every row that reads; the others are logged and left out.
QList<THoroscopeFilter> readHoroscopeFilters(const QList<QVariantMap>& rows);
QList<THoroscopeFilterGroup> readHoroscopeFilterGroups(const QList<QVariantMap>& rows);
