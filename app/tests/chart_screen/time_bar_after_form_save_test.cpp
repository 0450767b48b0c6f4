// The time bar after the horoscope was saved from its form: the chart and the stepper hold the saved horoscope,
// so there is nothing left for the bar to save, also when only the name changed (the moment did not).
#include "chart_screen/chart_screen_fixture.h"
#include "features/chart/domain/bloc/timer/chart_steppers.h"

class TimeBarAfterFormSave : public ChartScreenTest {};

TEST_F(TimeBarAfterFormSave, SaveIsOffWhenTheSavedHoroscopeIsShown) {
  const THoroscope ada = chartScreenHoroscope("Ada");
  select(ada);
  TChartSteppers steppers(*chartNotifier, *horoscopeTimer, *transitTimer, *clockTimer);
  TTransitTimerBar bar(*horoscopeTimer, this->bar());
  THoroscopeInfoBar* info = bar.infoBar();
  ASSERT_FALSE(info->isSaveEnabled());

  const struct {
    const char* change;
    THoroscope saved;
  } cases[] = {
      {"name", ada.copyWith({.name = QStringLiteral("Ada Lovelace")})},
      {"moment", ada.copyWith({.timeStamp = TAstroDateTime(1990, 6, 16, 9, 0)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    // As the chart screen takes a horoscope the list stored from the edit form.
    await(chartNotifier->setData({.horoscope = c.saved, .reCalculate = true}));
    ASSERT_TRUE(waitForChart([&](const TChartLoadedState& shown) { return shown.horoscope == c.saved; }));
    EXPECT_EQ(horoscopeTimer->keptHoroscope(), std::optional(c.saved));
    EXPECT_FALSE(info->isSaveEnabled());
    EXPECT_FALSE(info->isResetEnabled());
  }

  // A step away from it turns save on again.
  bar.timeControl()->stepForward();
  EXPECT_TRUE(info->isSaveEnabled());
}
