// Beside the horoscope list the desktop never shows an empty chart: it opens the chart of the present moment.
#include <gtest/gtest.h>

#include "guest_shell.h"

#include <QMainWindow>

#include "features/chart/domain/astro_clock/astro_clock.h"
#include "uikit/screen/screen.notifier.h"
#include "shell/domain/router/router.h"
#include "shell/ui/shell/shell_route.widget.h"
#include "features/authentication/domain/bloc/authentication.notifier.h"
#include "features/chart/domain/bloc/chart.notifier.h"
#include "features/chart/domain/bloc/timer/timer.notifier.h"
#include "features/events/events.h"
#include "shell/main.h"
#include "support/test_support.h"
#include "astro/timezone/timezone.h"

namespace {

// Starts the application as a guest, builds the shell's route first under phone constraints and
// then under desktop ones, and follows which horoscope the chart provider holds. The helper here
// reads that state: a selected and a loaded chart both carry a horoscope, and any other state
// gives an empty optional, which is how the test sees that nothing is shown. Both routes share one
// router and the same providers, so the constraints must be set before each route is built.
std::optional<THoroscope> shownHoroscope() {
  const TChartState state = readProvider(chartProvider).state();
  if (const auto* selected = std::get_if<TChartSelectedState>(&state)) return selected->horoscope;
  if (const auto* loaded = std::get_if<TChartLoadedState>(&state)) return loaded->horoscope;
  return std::nullopt;
}

TEST(AstroClock, TheDesktopOpensTheClockForNowWhereTheMobileLayoutWaits) {
  TTempDataDir dir;
  QMainWindow window;
  window.resize(420, 800);
  startMeridova(window);
  await(readProvider(authenticationProvider).loginAsGuest());
  readProvider(screenProvider).setConstraints({420, 800});
  TRouter& router = readProvider(routerProvider);
  router.go("/horoscopes");
  // Captures from before the route is built, so a message logged during its construction would be
  // caught too.
  TLogCapture mobileLog;
  TShellRoute mobile(&router);
  drainEvents();
  EXPECT_FALSE(mobileLog.contains("Opening the astro clock"));
  EXPECT_FALSE(shownHoroscope());

  readProvider(screenProvider).setConstraints({1400, 900});
  TShellRoute desktop(&router);
  // The clock may take its moment shortly before or after this reading, hence the absolute
  // difference below with a minute's tolerance.
  const TAstroDateTime before = TAstroDateTime::currentLocal();
  ASSERT_TRUE(waitUntil([] { return shownHoroscope().has_value(); }));
  const THoroscope clock = *shownHoroscope();
  EXPECT_EQ(clock.id(), QString::fromLatin1(kAstroClockHoroscopeId));
  EXPECT_EQ(clock.horoscopeType(), THoroscopeType::clock);
  EXPECT_EQ(clock.name(), "Astro-Clock");
  EXPECT_TRUE(clock.locationUnknown());
  EXPECT_FALSE(clock.timeUnknown());
  EXPECT_EQ(clock.timezone(), getLocalTimeZone());
  EXPECT_LE(qAbs(before.msecsSinceEpoch() - clock.timeStamp().msecsSinceEpoch()), 60'000);
  EXPECT_EQ(readProvider(clockTimerProvider).state().dateTime, clock.timeStamp());
  // Its chart was computed in the events list's cache.
  EXPECT_TRUE(readProvider(eventProvider).dataCache().getChartData(clock).has_value());

  // Opened again later, it shows that later moment, in the chart and in its time bar.
  ASSERT_TRUE(waitUntil([&] { return TAstroDateTime::currentLocal().msecsSinceEpoch() - clock.timeStamp().msecsSinceEpoch() >= 1000; },
                        "a second on the wall clock"));
  readProvider(chartProvider).clear();
  // The wait asks for a horoscope and for another moment, so neither the cleared state nor the
  // first clock can end it.
  ASSERT_TRUE(waitUntil([&] { return shownHoroscope() && shownHoroscope()->timeStamp() != clock.timeStamp(); }));
  const THoroscope again = *shownHoroscope();
  // Holds because the chart was cleared at least 1000 ms after the first clock's moment, and the
  // new clock is opened later still.
  EXPECT_GE(again.timeStamp().msecsSinceEpoch() - clock.timeStamp().msecsSinceEpoch(), 1000);
  EXPECT_EQ(readProvider(clockTimerProvider).state().dateTime, again.timeStamp());
}

}  // namespace
