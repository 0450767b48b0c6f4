/*
 * Opens a chart for the current moment without a place. One record is built per call and the same
 * copy goes to the chart cache, the clock stepper and the chart notifier, so all three work on the
 * same moment. The work handed to the message service produces the future that the caller gets
 * back.
 */
#include "features/chart/domain/astro_clock/astro_clock.h"

#include <QPointer>

#include "core/errors/error.service.h"
#include "features/authentication/authentication.h"
#include "features/chart/domain/bloc/chart.notifier.h"
#include "features/chart/domain/bloc/timer/timer.notifier.h"
#include "features/events/events.h"
#include "features/horoscopes/horoscopes.h"
#include "astro/settings/current_settings.h"
#include "core/utils/async.h"
#include "core/utils/logger.h"
#include "astro/timezone/timezone.h"

// The id is the same on every call, so ChartNotifier, which compares ids, keeps its row watch when
// the clock is opened again. The zero coordinates carry no meaning while locationUnknown is true.
THoroscope astroClockHoroscope() {
  return THoroscope(THoroscopeInit{
      .horoscopeType = THoroscopeType::clock,
      .name = TTranslatable(TEventsViewStrings::astro_clock).tr(),
      .timeStamp = TAstroDateTime::currentLocal(),
      .timezone = getLocalTimeZone(),
      .location = QString(),
      .latitude = 0,
      .longitude = 0,
      .timeUnknown = false,
      .locationUnknown = true,
      .userId = readProvider(authenticationProvider).state().user.id,
      .id = QString::fromLatin1(kAstroClockHoroscopeId),
  });
}

QFuture<void> gotoAstroClock(ChartNotifier& chart, TTimerNotifier& clockStepper) {
  logger().app().d(QStringLiteral("Opening the astro clock"));
  const THoroscope clock = astroClockHoroscope();
  const THoroscopeConfiguration configuration = currentHoroscopeConfiguration();
  // The events list's chart cache computes it, as it does every event's chart; without a result the chart
  // notifier calculates it itself.
  std::optional<TChartData> chartData = readProvider(eventProvider).getChartData(clock, configuration);
  // The stepper gets the record before the chart is selected.
  clockStepper.setHoroscope(clock);
  // The chart may be destroyed before the call below runs; the guarded pointer then reads as null
  // and the call ends without touching it.
  QPointer<ChartNotifier> target(&chart);
  return msgService()
      .tryCallAsync([clock, configuration, chartData, target] {
        if (!target) return readyFuture();
        // Exactly one source is used: a cached chart is handed in, or reCalculate is set because
        // there was none.
        return target->selectHoroscope(clock, configuration, currentHoroscopeTheme(),
                                       {.mainChartData = chartData, .reCalculate = !chartData});
      })
      .then([](bool) {});
}
