// Keeps the time steppers on the shown chart: every selection, and every horoscope handed to the chart (an
// edited record), goes to the stepper of its type, and the chart's transit horoscope to the transit stepper.
// So the time bar always shows, steps and saves the moment of the horoscope the chart shows.
#pragma once

#include <QObject>
#include <optional>

class ChartNotifier;
class THoroscope;
class TTimerNotifier;

class TChartSteppers : public QObject {
  Q_OBJECT
 public:
  TChartSteppers(ChartNotifier& chart, TTimerNotifier& horoscopeStepper, TTimerNotifier& transitStepper,
                 TTimerNotifier& clockStepper, QObject* parent = nullptr);

  // Natal and event horoscopes go to the horoscope stepper, transit ones to the transit stepper, clock ones to
  // the clock stepper; the transit horoscope, when there is one, to the transit stepper as well.
  void hand(const THoroscope& horoscope, const std::optional<THoroscope>& transitHoroscope);

 private:
  ChartNotifier* m_chart;
  TTimerNotifier* m_horoscope;
  TTimerNotifier* m_transit;
  TTimerNotifier* m_clock;
};
