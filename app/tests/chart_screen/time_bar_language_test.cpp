// The chart screen follows a change of language: the time bar's unit menu and moment, the weight pie's
// initials and the numbers of the settings sliders are written anew, in both directions, and the desktop's
// time card takes the size of its new moment.
#include "chart_screen/chart_screen_fixture.h"
#include "core/locale/localization.h"
#include "features/chart/ui/panels/weights.view.h"
#include "uikit/widgets/settings_slider.widget.h"
#include "uikit/widgets/dropdown_button.widget.h"
#include "uikit/widgets/text.widget.h"

namespace {

class TimeBarLanguage : public ChartScreenTest {
 protected:
  ~TimeBarLanguage() override { TLocalization::setCurrent(m_before); }
  QLocale m_before = TLocalization::current();
};

TEST_F(TimeBarLanguage, TheUnitsAndTheMomentFollowTheLanguage) {
  TLocalization::setCurrent(QLocale(QLocale::English, QLocale::UnitedStates));
  select(chartScreenHoroscope("Ada"));
  TTransitTimerBar bar(*horoscopeTimer, this->bar());
  TDropdownButton* units = bar.timeControl()->unitDropdown();
  ASSERT_EQ(units->itemText(1), "Hour");
  const QString english = bar.infoBar()->momentText()->text();

  TLocalization::setCurrent(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(units->itemText(0), "Minute");
  EXPECT_EQ(units->itemText(1), "Stunde");
  EXPECT_EQ(units->itemText(2), "Tag");
  const QString german = bar.infoBar()->momentText()->text();
  EXPECT_NE(german, english);
  EXPECT_TRUE(german.contains("15.6.1990") || german.contains("15.06.1990")) << german.toStdString();

  TLocalization::setCurrent(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(units->itemText(1), "Hour");
  EXPECT_EQ(bar.infoBar()->momentText()->text(), english);
}

}  // namespace

namespace {

TEST_F(TimeBarLanguage, ThePieInitialsAndTheSliderNumbersFollowTheLanguage) {
  TLocalization::setCurrent(QLocale(QLocale::English, QLocale::UnitedStates));
  select(chartScreenHoroscope("Ada"));
  TWeightsView view(chartNotifier.get());
  const auto initials = [&] {
    QStringList out;
    for (const TWeightChart* chart : view.charts().mid(0, 2))
      for (const TPieSection& section : chart->pie()->sections()) out << section.title;
    return out.join(u' ');
  };
  // Modes (cardinal, fixed, mutable), then elements (fire, earth, air, water).
  EXPECT_EQ(initials(), "C F M F E A W");
  const TTranslatable orb = TSettingsSlider::shownNumber(1.5);
  EXPECT_EQ(orb.tr(), "1.5");
  EXPECT_EQ(TSettingsSlider::shownNumber(10).tr(), "10.0");

  TLocalization::setCurrent(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(initials(), QString::fromUtf8("K F V F E L W"));
  EXPECT_EQ(orb.tr(), "1,5");
  EXPECT_EQ(TSettingsSlider::shownNumber(10).tr(), "10,0");
  // The stored text stays the same in every language.
  EXPECT_EQ(TSettingsSlider::numberText(1.5), "1.5");
}

}  // namespace

namespace {

// Einstein: Ulm's mean time, a moment whose English line is longer than its German one.
THoroscope timeBarLanguageEinstein() {
  return THoroscope({.name = QStringLiteral("Albert"), .timeStamp = TAstroDateTime(1879, 3, 14, 11, 30),
                     .timezone = QStringLiteral("Europe/Berlin"), .location = QStringLiteral("Ulm, Germany"),
                     .latitude = 48.4011, .longitude = 9.9876, .timeUnknown = false, .locationUnknown = false});
}

// The card as the chart screen shows it at that width, once it has slid into place.
struct TTimeBarCard {
  std::unique_ptr<TChartViewBody> body;
  TTransitTimerBar* bar() const { return body->timerBar(); }
  TText* moment() const { return bar()->infoBar()->momentText(); }
  QRect frame() const { return bar()->infoBar()->parentWidget()->geometry(); }
};

TEST_F(TimeBarLanguage, TheDesktopCardMeasuresItsMomentAgainAfterASwitch) {
  TLocalization::setCurrent(QLocale(QLocale::German, QLocale::Germany));
  select(timeBarLanguageEinstein());
  chartNotifier->toggleTimer();
  ASSERT_TRUE(waitForChart([](const TChartLoadedState& c) { return c.isTimerOpen; }));
  const auto open = [this](int width) {
    TTimeBarCard card{std::make_unique<TChartViewBody>(screen(), true)};
    card.body->resize(width, 700);
    card.body->show();
    EXPECT_TRUE(waitUntil([&] { return card.bar() && card.bar()->offset() == 0; }, "the card in place"));
    drainEvents();
    return card;
  };
  for (const int width : {520, 900}) {
    SCOPED_TRACE(width);
    TLocalization::setCurrent(QLocale(QLocale::German, QLocale::Germany));
    const TTimeBarCard switched = open(width);
    TLocalization::setCurrent(QLocale(QLocale::English, QLocale::UnitedStates));
    drainEvents();
    // The whole moment shows, above the place.
    TText* moment = switched.moment();
    EXPECT_GE(moment->height(), moment->heightForWidth(moment->width())) << moment->text().toStdString();
    EXPECT_LE(moment->geometry().bottom(), switched.bar()->infoBar()->placeText()->geometry().top());
    // As a card made in English.
    const TTimeBarCard fresh = open(width);
    EXPECT_EQ(switched.frame(), fresh.frame());
    EXPECT_EQ(moment->geometry(), fresh.moment()->geometry());
  }
}

}  // namespace
