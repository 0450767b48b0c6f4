// The time steppers: each holds the moment the time bar shows and moves it by a step size. A step is calendar
// and clock arithmetic on the moment's own wall clock (the zone takes no part until the chart is calculated),
// so an hour step always moves the shown clock by one hour, whatever the device's zone does meanwhile.
// Steps that would leave the supported dates are refused. The steppers calculate nothing and publish
// nothing to the chart; the bar hands their moment on.
#pragma once

#include <QTime>
#include <memory>
#include <optional>

#include "features/chart/domain/bloc/timer/timer.state.h"
#include "features/horoscopes/horoscopes.h"
#include "core/providers/service_container.h"
#include "uikit/form/text_controller.h"
#include "core/utils/notifier.h"

class TTimerNotifier : public TNotifier<TTimerState> {
  Q_OBJECT
 public:
  // Only the horoscope stepper keeps its horoscope and so knows whether the moment was moved from it.
  enum class Kind { horoscope, transit, clock };

  explicit TTimerNotifier(Kind kind, QObject* parent = nullptr);

  Kind kind() const { return m_kind; }
  const std::optional<THoroscope>& keptHoroscope() const { return m_keptHoroscope; }
  // The text of the bar's count field; it outlives the bar, so a typed count stays when the bar reopens.
  TTextController& numUnitsController() { return *m_numUnitsController; }

  // Back to the defaults: now in the device's zone, one hour, no place, nothing kept.
  void build();

  // Takes the horoscope's moment, zone and place (the step size stays); the horoscope stepper keeps it.
  void setHoroscope(const std::optional<THoroscope>& horoscope);
  // Year, month and day of the date; the time of day stays.
  void setDate(const TAstroDateTime& date);
  // Hour and minute; seconds and below stay.
  void setTime(const QTime& time);
  void setTimezone(const QString& timezone);
  // The place's name and longitude (none when the place is unknown).
  void setLocation(const QString& location, std::optional<double> longitude);
  void setSelectedUnit(TTimerUnit unit);
  // A text that is not a decimal integer (the empty text too) counts as 1.
  void setNumUnits(const QString& text);

  // One step forward or back; false (nothing changes, nothing is published) when it would leave the dates
  // horoscopesMinDate to horoscopesMaxDate. A step that lands exactly on a limit is taken.
  bool increment();
  bool decrement();
  // The horoscope stepper returns to its kept horoscope (without one nothing changes); the others go to now in
  // the device's zone without place.
  void reset();
  // What the time bar's save stores for the shown horoscope: that horoscope at this stepper's moment, and only
  // when this stepper keeps that very horoscope (same id); absent otherwise, so a moment never lands in
  // another horoscope.
  std::optional<THoroscope> horoscopeToSave(const THoroscope& shown) const;

  // Minutes, hours, days and weeks are fixed lengths on the wall clock; months and years move the calendar
  // fields, carrying days past a month's end into the next month (31 January + 1 month is 3 March) and
  // setting seconds and below to 0.
  static TAstroDateTime addDuration(const TAstroDateTime& dateTime, TTimerUnit unit, int count);
  static TAstroDateTime subtractDuration(const TAstroDateTime& dateTime, TTimerUnit unit, int count);

 signals:
  // The kept horoscope changed, also when the state did not (a new name at the same moment and place).
  void keptHoroscopeChanged();

 private:
  bool step(const TAstroDateTime& next);
  void emitState();

  Kind m_kind;
  std::optional<THoroscope> m_keptHoroscope;
  TAstroDateTime m_dateTime;
  QString m_timezone;
  int m_numUnits = 1;
  TTimerUnit m_unit = TTimerUnit::hour;
  QString m_location;
  std::optional<double> m_longitude;
  std::unique_ptr<TTextController> m_numUnitsController;
};

// Natal and event horoscopes.
class HoroscopeTimerNotifier : public TTimerNotifier {
 public:
  explicit HoroscopeTimerNotifier(QObject* parent = nullptr) : TTimerNotifier(Kind::horoscope, parent) {}
};

// The transit chart and transit horoscopes.
class TransitTimerNotifier : public TTimerNotifier {
 public:
  explicit TransitTimerNotifier(QObject* parent = nullptr) : TTimerNotifier(Kind::transit, parent) {}
};

// The astro clock.
class ClockTimerNotifier : public TTimerNotifier {
 public:
  explicit ClockTimerNotifier(QObject* parent = nullptr) : TTimerNotifier(Kind::clock, parent) {}
};

extern const TProvider<HoroscopeTimerNotifier> horoscopeTimerProvider;
extern const TProvider<TransitTimerNotifier> transitTimerProvider;
extern const TProvider<ClockTimerNotifier> clockTimerProvider;
