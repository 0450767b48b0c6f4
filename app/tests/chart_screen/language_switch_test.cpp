// Every panel of the chart screen follows a switch of language, or of light and dark, while it is open, in both
// directions: after the switch it shows what it shows when it is made in the new language or mode. The chart is Caesar's, before year 1 and
// at Rome's mean time, so that dates, eras, offsets and coordinates are all written in the language.
#include "chart_screen/chart_screen_fixture.h"
#include "astro/chart/chart.strings.h"
#include "core/locale/localization.h"
#include "features/chart/ui/panels/aspects.view.h"
#include "features/chart/ui/panels/chart_info.view.h"
#include "features/chart/ui/panels/positions.view.h"
#include "features/chart/ui/panels/weights.view.h"
#include "features/import_export/ui/share_export.page.h"
#include "support/language_switch.h"

#include <QVBoxLayout>

namespace {

THoroscope chartLanguageCaesar() {
  return THoroscope({.horoscopeType = THoroscopeType::natal,
                     .name = QStringLiteral("Caesar"),
                     .timeStamp = TAstroDateTime(-43, 3, 15, 13, 13),
                     .timezone = QStringLiteral("Europe/Rome"),
                     .location = QStringLiteral("Rome"),
                     .latitude = 41.8933,
                     .longitude = 12.4829,
                     .timeUnknown = false,
                     .locationUnknown = false,
                     .userId = QStringLiteral("00000000-0000-0000-0000-000000000000")});
}

class ChartLanguageSwitch : public ChartScreenTest {
 protected:
  ~ChartLanguageSwitch() override { TLocalization::setCurrent(m_before); }

  // The information panel's cards without its delete action's holder: picture, name, signs, moment and place.
  QWidget* information() {
    const TChartLoadedState& shown = chart();
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->addWidget(new TChartInfoAvatar(shown.horoscope, shown.mainChartData));
    column->addWidget(new TChartInfoSigns(shown.mainChartData));
    column->addWidget(new TChartInfoHoroscopeInfo(shown.horoscope, TTranslatable(TChartStrings::houses)));
    if (shown.transitHoroscope) column->addWidget(new TChartInfoHoroscopeInfo(*shown.transitHoroscope));
    column->addWidget(new TChartInfoActions({chartNotifier.get(), nullptr, navigator.get()}));
    return panel;
  }

  struct TChartPanel {
    const char* name;
    TLanguageSwitchScreen screen;
  };
  // Each panel the chart screen opens.
  std::vector<TChartPanel> panels() {
    // The time bar slides in: its pictures are compared once it stands.
    const auto inPlace = [](QWidget* shown) {
      auto* timeBar = static_cast<TTransitTimerBar*>(shown);
      ASSERT_TRUE(waitUntil([timeBar] { return timeBar->offset() == 0; }, "the time bar in place"));
    };
    return {
        {"positions", {[this] { return new TPositionListView(chartNotifier.get()); }}},
        {"aspects", {[this] { return new TAspectListView(chartNotifier.get()); }}},
        {"aspect grid", {.make = [this] { return new TAspectGrid(chartNotifier.get()); }, .size = {400, 400},
                         .comparePictures = true}},
        {"weights", {[this] { return new TWeightsView(chartNotifier.get()); }}},
        {"information", {[this] { return information(); }}},
        {"time bar", {[this] { return new TTransitTimerBar(*horoscopeTimer, bar(), true); }, inPlace, {900, 200}}},
        {"time card", {[this] { return new TTransitTimerBar(*horoscopeTimer, bar(), false); }, inPlace, {420, 300}}},
        {"title", {[this] { return new TChartViewTitle(&chart()); }, {}, {600, 80}}},
        {"wheel and its lines", {[this] { return new TChartViewBody(screen(), true); }}},
        {"notes", {[] { return new TChartInfoNotes(QStringLiteral("Born on the Ides of March.")); }, {}, {400, 200}}},
        {"grid dialog", {[this] { return new TAspectGridDialog(chartNotifier.get()); }, {}, {500, 500}}},
        {"orbs sheet", {[this] { return TChartOptionSheets::orbs(nullptr, sheets()); }, {}, {420, 300}}},
        {"alignment sheet", {[this] { return TChartOptionSheets::chartAlignment(nullptr, sheets()); }, {}, {420, 700}}},
        {"configuration sheet", {[this] { return TChartOptionSheets::configuration(nullptr, sheets()); }, {}, {420, 500}}},
        {"theme sheet", {[this] { return TChartOptionSheets::theme(nullptr, sheets()); }, {}, {420, 500}}},
        {"share and export",
         {[this] {
            return new TShareExportView({chart().horoscope}, std::nullopt, nullptr, {},
                                        {.chart = chartNotifier.get(), .authentication = authentication.get(), .messages = err.get()});
          },
          {},
          {420, 700}}},
    };
  }

  // Each panel, natal and with transits.
  void expectEveryPanelFollows(const char* chartKind) {
    for (const auto& panel : panels())
      EXPECT_EQ(textsMissedBySwitches(panel.screen), "") << chartKind << ": " << panel.name;
  }

  QLocale m_before = TLocalization::current();
};

TEST_F(ChartLanguageSwitch, EveryOpenPanelFollowsTheSwitchAtOnce) {
  select(chartLanguageCaesar());
  expectEveryPanelFollows("natal");

  chartNotifier->setTransitView();
  ASSERT_TRUE(waitForChart([](const TChartLoadedState& c) { return c.transitPlanets.has_value(); }));
  expectEveryPanelFollows("with transits");
}

// As a switch of light and dark: the side panel pinned and open while the settings switch the mode.
TEST_F(ChartLanguageSwitch, EveryOpenPanelFollowsASwitchOfLightAndDarkAtOnce) {
  select(chartLanguageCaesar());
  for (const auto& panel : panels()) EXPECT_EQ(looksMissedByThemeSwitches(panel.screen), "") << panel.name;
}

}  // namespace
