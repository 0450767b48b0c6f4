// The astro clock: the chart of the present moment at no particular place.
#pragma once

#include <QFuture>
#include <QString>

class ChartNotifier;
class THoroscope;
class TTimerNotifier;

// The clock horoscope for now, for the signed-in user (empty for a guest), in the device's zone.
THoroscope astroClockHoroscope();

// Computes the clock horoscope for now in the events list's chart cache, hands it to the clock stepper and
// shows its chart under the current configuration and theme; a failed calculation is shown as a message and
// leaves the chart as it was.
QFuture<void> gotoAstroClock(ChartNotifier& chart, TTimerNotifier& clockStepper);

inline constexpr const char* kAstroClockHoroscopeId = "00000000-0000-0000-0000-000000000001";
