/*
 * Moves a wall-clock moment by a count of units and publishes the result as one TTimerState.
 * Setters write the members and then call emitState, which copies them into the state, so a change
 * shows only after that call. A step runs from increment or decrement through addDuration to step,
 * which checks the date limits before it writes anything. The horoscope kind also holds on to its
 * horoscope, the reference for isModified, reset and horoscopeToSave.
 */
#include "features/chart/domain/bloc/timer/timer.notifier.h"

#include "features/chart/ui/chart_page.strings.h"
#include "core/utils/logger.h"
#include "astro/timezone/timezone.h"

QString timerUnitName(TTimerUnit unit, int count) { return timerUnitText(unit, count).tr(); }

TTranslatable timerUnitText(TTimerUnit unit, int count) {
  const TTranslatable text = [unit]() -> TTranslatable {
    switch (unit) {
      case TTimerUnit::minute:
        return TChartPageStrings::minute;
      case TTimerUnit::hour:
        return TChartPageStrings::hour;
      case TTimerUnit::day:
        return TChartPageStrings::day;
      case TTimerUnit::week:
        return TChartPageStrings::week;
      case TTimerUnit::month:
        return TChartPageStrings::month;
      case TTimerUnit::year:
        break;
    }
    return TChartPageStrings::year;
  }();
  // The count's form in every language, so that a label made now follows a later change of language.
  TTranslatable::Translations forms;
  for (const auto& [code, translated] : text.translations())
    forms.append({code, TTranslatable::plural(translated, count == 1 ? 1 : 2)});
  return TTranslatable::dynamic(forms);
}

TTimerNotifier::TTimerNotifier(Kind kind, QObject* parent)
    : TNotifier(TTimerState{}, parent), m_kind(kind), m_numUnitsController(std::make_unique<TTextController>()) {
  // The text controller must exist by now, since build() writes the default count into it.
  build();
}

void TTimerNotifier::build() {
  m_keptHoroscope.reset();
  m_dateTime = TAstroDateTime::currentLocal();
  m_timezone = getLocalTimeZone();
  m_numUnits = 1;
  m_unit = TTimerUnit::hour;
  m_location.clear();
  m_longitude.reset();
  m_numUnitsController->setText(QStringLiteral("1"));
  emitState();
}

void TTimerNotifier::setHoroscope(const std::optional<THoroscope>& horoscope) {
  // An absent horoscope leaves the moment as it is instead of clearing it.
  if (!horoscope) return;
  // Compared before the assignment below, which would make both sides equal. The signal itself
  // waits until emitState has run, so its listeners find the new state.
  const bool keptChanged = m_kind == Kind::horoscope && m_keptHoroscope != horoscope;
  if (m_kind == Kind::horoscope) m_keptHoroscope = horoscope;
  m_dateTime = horoscope->timeStamp();
  m_location = horoscope->location();
  m_longitude = horoscopeLongitude(*horoscope);
  m_timezone = horoscope->timezone();
  emitState();
  if (keptChanged) emit keptHoroscopeChanged();
}

void TTimerNotifier::setDate(const TAstroDateTime& date) {
  m_dateTime = m_dateTime.copyWith(date.year(), date.month(), date.day());
  emitState();
}

void TTimerNotifier::setTime(const QTime& time) {
  m_dateTime = m_dateTime.copyWith(std::nullopt, std::nullopt, std::nullopt, time.hour(), time.minute());
  emitState();
}

void TTimerNotifier::setTimezone(const QString& timezone) {
  m_timezone = timezone;
  emitState();
}

void TTimerNotifier::setLocation(const QString& location, std::optional<double> longitude) {
  m_location = location;
  m_longitude = longitude;
  emitState();
}

void TTimerNotifier::setSelectedUnit(TTimerUnit unit) {
  m_unit = unit;
  emitState();
}

void TTimerNotifier::setNumUnits(const QString& text) {
  bool ok = false;
  const int count = text.toInt(&ok, 10);
  // "12" gives 12 and "-3" gives -3, while an empty text or "1.5" gives 1. The field's text stays
  // as typed until a step is taken.
  m_numUnits = ok ? count : 1;
  emitState();
}

bool TTimerNotifier::increment() { return step(addDuration(m_dateTime, m_unit, m_numUnits)); }

bool TTimerNotifier::decrement() { return step(subtractDuration(m_dateTime, m_unit, m_numUnits)); }

bool TTimerNotifier::step(const TAstroDateTime& next) {
  // Both limits in both directions: a negative count must not carry a step out of the dates either.
  if (next > horoscopesMaxDate || next < horoscopesMinDate) return false;
  m_dateTime = next;
  // Shows the count that was really used: a field left empty reads "1" after the step.
  m_numUnitsController->setText(QString::number(m_numUnits));
  logger().domain().d(QStringLiteral("DateTime: ") + m_dateTime.toIso8601String());
  emitState();
  return true;
}

void TTimerNotifier::reset() {
  if (m_kind == Kind::horoscope) {
    if (!m_keptHoroscope) return;
    m_dateTime = m_keptHoroscope->timeStamp();
    m_timezone = m_keptHoroscope->timezone();
    m_location = m_keptHoroscope->location();
    m_longitude = horoscopeLongitude(*m_keptHoroscope);
  } else {
    m_dateTime = TAstroDateTime::currentLocal();
    m_timezone = getLocalTimeZone();
    m_location.clear();
    m_longitude.reset();
  }
  emitState();
}

std::optional<THoroscope> TTimerNotifier::horoscopeToSave(const THoroscope& shown) const {
  if (!m_keptHoroscope || m_keptHoroscope->id() != shown.id()) return std::nullopt;
  // Just the moment comes from the stepper; a zone or place set here is not carried into the
  // result.
  return shown.copyWith({.timeStamp = m_dateTime});
}

TAstroDateTime TTimerNotifier::addDuration(const TAstroDateTime& dateTime, TTimerUnit unit, int count) {
  // Widened so that the 7 * n for weeks is computed in 64 bits; 400000000 weeks would overflow an
  // int.
  const int64_t n = count;
  switch (unit) {
    case TTimerUnit::minute:
      return dateTime.addMinutes(n);
    case TTimerUnit::hour:
      return dateTime.addHours(n);
    case TTimerUnit::day:
      return dateTime.addDays(n);
    case TTimerUnit::week:
      return dateTime.addDays(7 * n);
    case TTimerUnit::month:
      // Passes the raw sum, for example month 13 for December plus 1, and relies on the
      // constructor to carry it into the next year.
      return TAstroDateTime(dateTime.year(), dateTime.month() + count, dateTime.day(), dateTime.hour(),
                            dateTime.minute(), 0, 0, 0, dateTime.isUtc());
    case TTimerUnit::year:
      break;
  }
  // 29 February 2024 plus 1 year asks for 29 February 2025, which the same carrying turns into 1
  // March.
  return TAstroDateTime(dateTime.year() + count, dateTime.month(), dateTime.day(), dateTime.hour(), dateTime.minute(),
                        0, 0, 0, dateTime.isUtc());
}

TAstroDateTime TTimerNotifier::subtractDuration(const TAstroDateTime& dateTime, TTimerUnit unit, int count) {
  // Since the sign is just flipped, a typed count of -2 makes a decrement move two units forward.
  return addDuration(dateTime, unit, -count);
}

void TTimerNotifier::emitState() {
  // Compared afresh each time, so an hour forward and back clears the mark. A month forward and
  // back from 31 January does not: it passes 3 March and ends on 3 February.
  const bool modified = m_kind == Kind::horoscope && m_keptHoroscope && m_keptHoroscope->timeStamp() != m_dateTime;
  setState({.dateTime = m_dateTime,
            .timezone = m_timezone,
            .numUnits = m_numUnits,
            .unit = m_unit,
            .location = m_location,
            .longitude = m_longitude,
            .isModified = modified});
}

const TProvider<HoroscopeTimerNotifier> horoscopeTimerProvider{
    "horoscopeTimerProvider", [](TServiceContainer&) { return std::make_shared<HoroscopeTimerNotifier>(); }};
const TProvider<TransitTimerNotifier> transitTimerProvider{
    "transitTimerProvider", [](TServiceContainer&) { return std::make_shared<TransitTimerNotifier>(); }};
const TProvider<ClockTimerNotifier> clockTimerProvider{
    "clockTimerProvider", [](TServiceContainer&) { return std::make_shared<ClockTimerNotifier>(); }};
