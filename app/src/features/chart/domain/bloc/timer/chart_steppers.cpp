/*
 * Listens to the chart and passes its horoscopes on to the steppers. Two signals lead to hand(): a
 * state change counts only while the state is a selected one, whereas horoscopeHanded brings its
 * horoscopes along directly.
 */
#include "features/chart/domain/bloc/timer/chart_steppers.h"

#include "features/chart/domain/bloc/chart.notifier.h"
#include "features/chart/domain/bloc/timer/timer.notifier.h"

TChartSteppers::TChartSteppers(ChartNotifier& chart, TTimerNotifier& horoscopeStepper, TTimerNotifier& transitStepper,
                               TTimerNotifier& clockStepper, QObject* parent)
    : QObject(parent), m_chart(&chart), m_horoscope(&horoscopeStepper), m_transit(&transitStepper), m_clock(&clockStepper) {
  // A selected state is published once per selection; later publications are plain loaded states.
  connect(m_chart, &TNotifierBase::changed, this, [this] {
    if (const auto* selected = std::get_if<TChartSelectedState>(&m_chart->state()))
      hand(selected->horoscope, selected->transitHoroscope);
  });
  connect(m_chart, &ChartNotifier::horoscopeHanded, this, &TChartSteppers::hand);
}

void TChartSteppers::hand(const THoroscope& horoscope, const std::optional<THoroscope>& transitHoroscope) {
  switch (horoscope.horoscopeType()) {
    case THoroscopeType::transit:
      m_transit->setHoroscope(horoscope);
      break;
    case THoroscopeType::clock:
      m_clock->setHoroscope(horoscope);
      break;
    default:
      m_horoscope->setHoroscope(horoscope);
      break;
  }
  // Runs after the switch, so a transit horoscope given here replaces the moment set by the
  // transit case. An absent one is ignored by setHoroscope, and the stepper keeps its moment.
  m_transit->setHoroscope(transitHoroscope);
}
