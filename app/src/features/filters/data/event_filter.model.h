// A stored event filter and event filter group: immutable values with value equality. The astrological objects
// are the registry's shared instances, compared by identity. The filter's kind is derived from its values.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "astro/dates/astro_date.h"
#include "features/filters/data/horoscope_filter.model.h"
#include "features/filters/domain/filter_types.enum.h"

class TAspect;
class TEventType;  // declared only: the events feature's header needs this one first
class TDignity;
class TFactor;
class THouse;
class TMovement;
class TObject;
class TSign;

struct TEventFilter {
  QString id = newFilterId();
  QString userId;
  bool enabled = true;
  TFilterIncludeType includeType = TFilterIncludeType::include;
  QList<const TFactor*> selectedPlanets1;
  QList<const TFactor*> selectedPlanets2;
  QList<const TObject*> selectedValues;  // aspects, signs, houses, movements, dignities
  std::optional<THoroscopeFilterWhatType> whatType;    // computed kinds only
  std::optional<THoroscopeFilterWhereType> whereType;  // computed kinds only
  QList<const TFactor*> toValues;  // second bodies of a computed aspect
  std::optional<QString> groupId;
  int position = 0;
  TFilterLogicOperator operatorBefore = TFilterLogicOperator::and_;
  TAstroDateTime createdAt = filterNow();
  TAstroDateTime updatedAt = filterNow();
  std::optional<TAstroDateTime> lastEnabledAt;

  QList<const TAspect*> selectedAspects() const;
  QList<const TSign*> selectedSigns() const;
  QList<const THouse*> selectedHouses() const;
  QList<const TMovement*> selectedMovements() const;
  QList<const TDignity*> selectedDignities() const;
  // The kind the values make, or none (such a filter matches no event).
  std::optional<TEventType> filterType() const;
  QList<TEventType> selectedTypes() const;

  // The table row: `data` holds the condition as JSON text, optional keys only when present. fromJson throws on a
  // row it cannot read.
  QVariantMap toJson() const;
  static TEventFilter fromJson(const QVariantMap& row);
  QJsonObject dataJson() const;

  // Replaces the given condition fields; the group, position and times always stay.
  TEventFilter copyWith(std::optional<TFilterIncludeType> includeType = {},
                        std::optional<QList<const TFactor*>> selectedPlanets1 = {},
                        std::optional<QList<const TFactor*>> selectedPlanets2 = {},
                        std::optional<QList<const TObject*>> selectedValues = {},
                        std::optional<QList<const TFactor*>> toValues = {},
                        std::optional<THoroscopeFilterWhatType> whatType = {},
                        std::optional<THoroscopeFilterWhereType> whereType = {}) const;

  bool operator==(const TEventFilter& other) const {
    return id == other.id && userId == other.userId && enabled == other.enabled &&
           includeType == other.includeType && selectedPlanets1 == other.selectedPlanets1 &&
           selectedPlanets2 == other.selectedPlanets2 && selectedValues == other.selectedValues &&
           whatType == other.whatType && whereType == other.whereType && toValues == other.toValues &&
           groupId == other.groupId && position == other.position && operatorBefore == other.operatorBefore &&
           createdAt == other.createdAt && updatedAt == other.updatedAt && lastEnabledAt == other.lastEnabledAt;
  }
};

// The same record and row as a horoscope filter group, in its own table.
struct TEventFilterGroup : THoroscopeFilterGroup {
  QVariantMap toJson() const { return THoroscopeFilterGroup::toJson(); }
  static TEventFilterGroup fromJson(const QVariantMap& row) { return TEventFilterGroup{THoroscopeFilterGroup::fromJson(row)}; }
  bool operator==(const TEventFilterGroup& other) const { return THoroscopeFilterGroup::operator==(other); }
};

// Every row that reads; the others are logged ("Error parsing event filter: " …) and left out.
QList<TEventFilter> readEventFilters(const QList<QVariantMap>& rows);
QList<TEventFilterGroup> readEventFilterGroups(const QList<QVariantMap>& rows);
