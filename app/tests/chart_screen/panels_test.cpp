// The chart screen's wheel area and the side panels over a real chart: the orb and house lines (also where
// the houses are not the configured ones), the stepper the bar gets, the menu without houses, the aspect
// list's sort, the weight charts and the information panel's actions and notes.
#include <QAbstractButton>
#include <QMenu>

#include "chart_screen/chart_screen_fixture.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/fundamental_type.h"
#include "features/chart/ui/chart_page_links.h"
#include "features/chart/ui/panels/aspects.view.h"
#include "features/chart/ui/panels/chart_info.view.h"
#include "features/chart/ui/panels/chart_panels.format.h"
#include "features/chart/ui/panels/weights.view.h"
#include "uikit/widgets/popup_menu.widget.h"
#include "uikit/widgets/text.widget.h"

class ChartPanels : public ChartScreenTest {};

TEST_F(ChartPanels, TheWheelAreaNamesOrbsOnlyWhenChangedAndPicksTheStepperOfTheChart) {
  select(chartScreenHoroscope("Ada"));
  TChartViewBody body(screen(), true);
  EXPECT_EQ(body.settingsInfo(), QStringList{"Houses: Placidus"});
  EXPECT_EQ(body.stepperForChart(), horoscopeTimer.get());

  // Works on a copy: the wheel area sees the new level once the copy has been set as the current
  // configuration. A level of 1.1 is written as "+10%", and the unchanged 1.0 gets no line at all.
  THoroscopeConfiguration wider = configurations->state().currentConfiguration;
  chartViewOptions().setOrbLevel(wider, 1.1);
  await(configurations->setCurrentConfiguration(wider));
  EXPECT_EQ(body.settingsInfo(), (QStringList{"Orbs: +10%", "Houses: Placidus"}));

  chartNotifier->setTransitView();
  ASSERT_TRUE(waitForChart([](const TChartLoadedState& c) { return c.transitPlanets.has_value(); }));
  // The same body now answers with the other stepper, so the choice follows the chart's state and
  // is not fixed when the body is made.
  EXPECT_EQ(body.stepperForChart(), transitTimer.get());

  // The panel opens with the bar of that stepper.
  chartNotifier->toggleTimer();
  ASSERT_NE(body.timerBar(), nullptr);
  chartNotifier->toggleTimer();
  EXPECT_EQ(body.timerBar(), nullptr);
}

TEST_F(ChartPanels, AChartWithoutHousesOffersNoAlignmentAndStillNamesTheHouseSystem) {
  select(chartScreenHoroscope("Nomad", THoroscopeType::natal, false));
  TChartViewBody body(screen(), true);
  const QStringList labels = body.menuLabels();
  // The whole list is compared, so an alignment entry or a house system entry would fail here. The
  // house line below still names the configured system.
  EXPECT_EQ(labels, (QStringList{"Adjust Orbs", "Hide Planet Positions", "Select Theme", "Select Configuration"}));
  EXPECT_EQ(body.settingsInfo(), QStringList{"Houses: Placidus"});

  TWeightsView weights(chartNotifier.get());
  // A chart with houses gets eight weight charts, one by sign and one by house for each of four
  // families. Without houses the four by sign remain.
  EXPECT_EQ(weights.charts().size(), 4);  // "In Sign" only
}

TEST_F(ChartPanels, TheMenuOpensTheHouseSystemAndVisibilitySettingsAndLeavesFullscreen) {
  QStringList opened;
  // The links are one shared instance. The recorder captures a local list by reference, so it has
  // to be taken out again before the test ends.
  TChartPageLinks::instance().openSettingsRoute = [&opened](QWidget*, const QString& name) { opened << name; };
  select(chartScreenHoroscope("Ada"));
  TChartViewBody body(screen(), true);
  EXPECT_EQ(body.menuLabels().mid(0, 4),
            (QStringList{"House System (Placidus)", "Show/Hide Planets", "Show/Hide Aspects", "Adjust Orbs"}));

  for (const char* label : {"House System (Placidus)", "Show/Hide Planets", "Show/Hide Aspects"}) {
    // Full screen is switched on again in each round, because the entry triggered in the round
    // before has ended it.
    appSettings->setFullscreen(true);
    body.openMenu();
    auto* menu = body.findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    // Entries are matched by their English label, which does not depend on the current language.
    // Actions of another class, for which the cast gives null, are passed over.
    for (QAction* action : menu->actions())
      if (auto* item = qobject_cast<TPopupMenuItem*>(action); item && item->label().en() == QLatin1String(label))
        action->trigger();
    menu->close();
    // Without this the next round's findChild could return the old menu, which is still a child of
    // the body.
    delete menu;
    EXPECT_TRUE(waitUntil([&] { return !appSettings->state().isFullscreen; }, label)) << "full screen ended";
  }
  EXPECT_EQ(opened, (QStringList{"house_systems", "planets_visibility", "aspects_visibility"}));
  TChartPageLinks::instance().openSettingsRoute = {};
}

TEST_F(ChartPanels, TheHouseLineSaysWhichHousesTheChartReallyHas) {
  const struct {
    double latitude;
    const char* line;
  } cases[] = {
      {70, "Houses: Porphyrius (Placidus is undefined at this latitude)"},
      {90, "Houses: undefined at a pole"},
      {-90, "Houses: undefined at a pole"},
  };
  // At 70 degrees Placidus fails and Porphyrius takes its place. At either pole there are no
  // houses to name, so the line gives the reason alone.
  for (const auto& c : cases) {
    // Both poles expect the same line, so the trace is what tells a failure at 90 from one at -90.
    SCOPED_TRACE(c.latitude);
    select(chartScreenHoroscope("Polar").copyWith({.latitude = c.latitude}));
    TChartViewBody body(screen(), true);
    EXPECT_EQ(body.settingsInfo(), QStringList{c.line});
  }
}

TEST_F(ChartPanels, WeightLegendsShowTheSharesOfTheChart) {
  select(chartScreenHoroscope("Ada"));
  TWeightsView view(chartNotifier.get());
  const QList<TWeightChart*> charts = view.charts();
  ASSERT_EQ(charts.size(), 8);
  const TWeightData& weights = chart().weightData;
  // The charts by sign come first, in the order of the families, so index 1 here and in
  // weightFamilies() below is the same family.
  const TWeightChart* elementsBySign = charts[1];
  ASSERT_EQ(elementsBySign->indicators().size(), 4);
  double sum = 0;
  for (int i = 0; i < 4; ++i) {
    const TFundamentalType* type = weightFamilies()[1].types[i];
    EXPECT_EQ(elementsBySign->indicators()[i]->shareText(), weightShareText(weights.share(*type, TPlaceType::sign)));
    sum += elementsBySign->pie()->sections()[i].value;
  }
  // The sections hold percentages, so the four add up to 100. The tolerance allows for rounding in
  // the floating-point sum.
  EXPECT_NEAR(sum, 100, 1e-9);

  chartNotifier->clear();
  EXPECT_TRUE(view.charts().isEmpty());
}

TEST_F(ChartPanels, TheAspectListSortsByAspectAndBack) {
  select(chartScreenHoroscope("Ada"));
  TAspectListView view(chartNotifier.get());
  // Asks the view for its list at each call, so the names are right even if sorting puts a new
  // list in place.
  const auto names = [&] {
    QStringList texts;
    for (const TText* text : view.list()->findChildren<TText*>()) texts << text->text();
    return texts;
  };
  // Kept to show later that the second toggle restores exactly this order, not just some unsorted
  // one.
  const QStringList calculationOrder = names();
  ASSERT_FALSE(calculationOrder.isEmpty());
  EXPECT_EQ(view.list()->rowCount(),
            aspectListRows(chart().aspectData, chart().horoscopeConfiguration, TChartType::natal, false).size());
  view.toggleSort();
  EXPECT_TRUE(view.sortByAspect());
  // Every row is factor, aspect, factor: the middle names are in order.
  QStringList aspectsShown;
  const QStringList sorted = names();
  // With three texts to a row, the aspect names stand at 1, 4, 7 and so on.
  for (int i = 1; i < sorted.size(); i += 3) aspectsShown << sorted[i];
  EXPECT_TRUE(std::is_sorted(aspectsShown.begin(), aspectsShown.end()));
  view.toggleSort();
  EXPECT_EQ(names(), calculationOrder);

  chartNotifier->clear();
  EXPECT_EQ(view.list(), nullptr);
}

TEST_F(ChartPanels, InformationActionsFollowTheTypeAndTheInstalledPages) {
  select(chartScreenHoroscope("Ada"));
  const TChartInfoDependencies info{chartNotifier.get(), nullptr, navigator.get()};
  // No page is installed yet, and the actions that need one are left out; deleting needs none.
  EXPECT_EQ(TChartInfoActions(info).titles(), QStringList{"Delete"});

  TChartPageLinks& links = TChartPageLinks::instance();
  // The links are shared by the whole process, so a copy is kept and put back at the end. The
  // checks in between are EXPECTs, which do not leave the test when they fail, so the restoring
  // line is still reached.
  const TChartPageLinks before = links;
  links.editHoroscopePage = [](QWidget* c, const THoroscope&) { return new QWidget(c); };
  links.addHoroscopePage = [](QWidget* c, const THoroscope&) { return new QWidget(c); };
  links.shareExportPage = [](QWidget* c, const QList<THoroscope>&, const std::optional<THoroscope>&) {
    return new QWidget(c);
  };
  EXPECT_EQ(TChartInfoActions(info).titles(), (QStringList{"Edit", "Share / Export", "Delete"}));

  select(chartScreenHoroscope("Equinox", THoroscopeType::event, false));
  TChartInfoActions eventActions(info);
  EXPECT_EQ(eventActions.titles(), (QStringList{"Save as Horoscope", "Share / Export"}));
  // The first button is "Save as Horoscope". It has to open the add page, not the edit page, as
  // the page name shows.
  eventActions.findChildren<QAbstractButton*>().first()->click();
  EXPECT_EQ(navigator->state().currentPage->name(), QStringLiteral("add_horoscope"));
  links = before;
}

TEST_F(ChartPanels, LongNotesOpenAndCloseWithTheirLink) {
  const QString notes = QStringLiteral("one\ntwo\nthree\nfour\nfive");
  TChartInfoNotes widget(notes);
  EXPECT_EQ(widget.shownText(), "one\ntwo\nthree...");
  widget.toggle();
  EXPECT_EQ(widget.shownText(), notes);
  widget.toggle();
  EXPECT_EQ(widget.shownText(), "one\ntwo\nthree...");

  // Two lines are below the limit of three, so there is nothing to fold and toggling changes
  // nothing.
  TChartInfoNotes shortNotes(QStringLiteral("one\ntwo"));
  shortNotes.toggle();
  EXPECT_EQ(shortNotes.shownText(), "one\ntwo");
  EXPECT_EQ(shortNotes.objectName(), QString());
}
