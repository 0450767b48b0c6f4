// The assistant's conversation belongs to the chart it started on: the shell starts it afresh when the chart of
// another horoscope replaces the shown one, not when the same horoscope is recalculated.
#include <gtest/gtest.h>

#include "features/chart/domain/astro_clock/astro_clock.h"
#include "features/chart/domain/bloc/chart.notifier.h"
#include "features/chat/chat.h"
#include "features/settings/domain/bloc/horoscope_configuration.notifier.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "shell/guest_shell.h"

namespace {

THoroscope chatResetHoroscope(const QString& name) {
  return THoroscope(THoroscopeInit{.name = name, .timeStamp = TAstroDateTime(1990, 1, 15, 9, 41), .timezone = "Europe/Berlin",
                                   .location = "Berlin", .latitude = 52.52, .longitude = 13.4});
}

TEST(ChatResetInTheShell, AnotherHoroscopesChartStartsTheConversationAfresh) {
  TGuestShell guest;
  ASSERT_TRUE(waitUntil([] {
    return readProvider(horoscopeConfigurationProvider).state().isLoaded() && readProvider(horoscopeThemeProvider).state().isLoaded();
  }));
  ChartNotifier& chart = readProvider(chartProvider);
  ChatNotifier& chat = readProvider(chatProvider);
  const auto select = [&](const THoroscope& horoscope) {
    await(chart.selectHoroscope(horoscope, readProvider(horoscopeConfigurationProvider).state().currentConfiguration,
                                readProvider(horoscopeThemeProvider).state().currentTheme));
  };
  // The desktop opens the astro clock while no chart is shown. The test starts once that chart is there: a
  // clock opened while the test's own selection still runs would replace it.
  ASSERT_TRUE(waitUntil([&] {
    const TChartLoadedState* shown = loadedChart(chart.state());
    return shown && shown->horoscope.id() == QLatin1String(kAstroClockHoroscopeId);
  }));
  select(chatResetHoroscope("Ada"));
  ASSERT_TRUE(loadedChart(chart.state()) && loadedChart(chart.state())->horoscope.name() == "Ada");
  chat.newConversation();
  ASSERT_EQ(chat.state().status, TChatStatus::loaded);

  // The same horoscope recalculated: the conversation stays.
  await(chart.setData({}));
  ASSERT_TRUE(std::holds_alternative<TChartLoadedState>(chart.state()));
  EXPECT_EQ(chat.state().status, TChatStatus::loaded);

  // Another horoscope, also after a recalculation of the first one.
  select(chatResetHoroscope("Bea"));
  EXPECT_EQ(chat.state(), TChatState{});
}

}  // namespace
