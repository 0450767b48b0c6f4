// A body the ephemeris files do not cover at the chart's moment (Chiron in 44 BCE) says why its position is
// missing, in both languages, where a body that was computed shows its position.
#include "chart_screen/chart_screen_fixture.h"
#include "astro/chart/chart_data.calculator.h"
#include "astro/chart/factor.h"
#include "astro/dates/astro_date.h"
#include "astro/settings/default_configuration.h"
#include "core/locale/localization.h"
#include "features/chart/ui/panels/positions.view.h"

namespace {

class PositionsOutsideTheEphemeris : public ChartScreenTest {};

TEST_F(PositionsOutsideTheEphemeris, ChironLongAgoSaysWhyAndTheSunHasItsPosition) {
  const QLocale before = TLocalization::current();
  const TChartData chart = TChartDataCalculator::calculateChartData(
      {.dateTime = TAstroDateTime(-43, 3, 15, 12, 0),
       .timezone = QStringLiteral("UTC +00:00"),
       .latitude = 41.9,
       .longitude = 12.5},
      defaultHoroscopeConfiguration());
  ASSERT_TRUE(TPlanet::sun().isValid(chart));
  ASSERT_FALSE(TAsteroid::chiron().isValid(chart));

  struct Case {
    QLocale::Language language;
    QString text;
  };
  for (const Case& c : {Case{QLocale::English, "Outside the ephemeris range"},
                        Case{QLocale::German, QString::fromUtf8("Außerhalb des Ephemeridenbereichs")}}) {
    TLocalization::setCurrent(QLocale(c.language));
    EXPECT_EQ(TPositionColumn(TAsteroid::chiron(), chart, nullptr, false).texts(), QStringList{c.text});
    EXPECT_EQ(TPositionColumn(TAsteroid::chiron(), chart, &chart, false).texts(), QStringList{c.text});
    EXPECT_FALSE(TPositionColumn(TPlanet::sun(), chart, nullptr, false).texts().isEmpty());
    EXPECT_FALSE(TPositionColumn(TPlanet::sun(), chart, nullptr, false).texts().contains(c.text));
  }
  TLocalization::setCurrent(before);
}

}  // namespace
