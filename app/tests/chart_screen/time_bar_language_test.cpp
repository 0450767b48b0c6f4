// The chart screen follows a change of language: the time bar's unit menu and moment, the weight pie's
// initials and the numbers of the settings sliders are written anew, in both directions.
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
