// The configuration screens: the keys each setting writes into the working copy (natal and transit), the
// configuration home's create, save, reset and delete, and two configurations that survive a restart.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>

#include "astro/chart/aspect.h"
#include "core/utils/timer.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/factor.h"
#include "astro/chart/house_system.h"
#include "astro/settings/default_configuration.h"
#include "core/app_settings/app_settings.notifier.h"
#include "core/app_settings/app_settings.repository.h"
#include "core/errors/error.service.h"
#include "core/providers/core_providers.h"
#include "features/authentication/authentication.h"
#include "features/chart/ui/chart_options.bottom_sheet.h"
#include "features/settings/data/horoscope_configuration.repository.h"
#include "features/settings/domain/bloc/horoscope_configuration.notifier.h"
#include "features/settings/ui/configuration/calculation_settings.page.h"
#include "features/settings/ui/configuration/configuration_settings.page.h"
#include "features/settings/ui/configuration/orbs_weights_settings.page.h"
#include "features/settings/ui/configuration/visibility_settings.page.h"
#include "settings_screens/settings_screens_fixture.h"
#include "uikit/navigator/navigator.notifier.h"
#include "uikit/navigator/navigator_page.h"
#include "uikit/widgets/app_bar.widget.h"
#include "uikit/widgets/bottom_sheet.widget.h"
#include "uikit/widgets/settings_slider.widget.h"
#include "uikit/widgets/settings_tiles.widget.h"
#include "uikit/widgets/switch.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/text_field.widget.h"
#include "uikit/widgets/icon_button.widget.h"

namespace {

using TWrittenKeys = QMap<QString, QString>;

// The keys whose text differs between the two records, with their new text.
TWrittenKeys configurationChanges(const THoroscopeConfiguration& before, const THoroscopeConfiguration& after) {
  // Only the keys of the later record are walked, so a key that has gone from it is not reported.
  // Values are compared as text: a number 7.5 replaced by the string "7.5" counts as unchanged.
  TWrittenKeys out;
  for (const auto& entry : after.data()) {
    const QString now = after.data().value(entry.key).toString();
    const QVariant old = before.data().value(entry.key);
    // A missing key gives an invalid variant, whose text is empty. Without the validity check, a
    // new key written with an empty text would look unchanged and be left out.
    if (!old.isValid() || old.toString() != now) out.insert(entry.key, now);
  }
  return out;
}

// The fixture of the configuration tests. It takes a copy of the current configuration, lets a
// test operate the real screens, and then reports through written() just the keys that changed.
// Navigation and the push to the chart are replaced by recorders, so a test sees the request
// without another page or a chart being opened.
class ConfigurationScreens : public SettingsScreens {
 protected:
  // The built-in record only fills the member until the holder has loaded; the real baseline is
  // read at the end of this constructor.
  ConfigurationScreens() : m_before(defaultHoroscopeConfiguration()) {
    waitUntil([] { return configurationHolder().state().isLoaded(); });
    // A route is kept as its name, a colon and its object, so the orbs page of the square reads
    // "orbs_object:square". A route without an objectId ends in the colon.
    TSettingsLinks::instance().pushNamedWith = [this](const QString& name, const QMap<QString, QString>& parameters) {
      m_pushed << name + u':' + parameters.value(QStringLiteral("objectId"));
    };
    // The configuration handed over is ignored; the tests only ask whether the chart was told at
    // all.
    TSettingsLinks::instance().applyToChart = [this](const THoroscopeConfiguration&) { ++m_chartApplied; };
    // Read after the wait above: a baseline taken before loading would make the loaded values look
    // like writes of the screens.
    m_before = currentConfiguration();
  }
  // Sheets are top-level widgets and do not go with the window. One left open would still be found
  // by inSheetNow() in the next test, as that searches every top-level widget. The deletion is
  // left to the event loop.
  ~ConfigurationScreens() override {
    for (QWidget* sheet : QApplication::topLevelWidgets())
      if (qobject_cast<TBottomSheet*>(sheet)) sheet->deleteLater();
  }

  // The shown widget of that name, once it shows up after the rebuild that follows a change.
  template <class T = QWidget>
  T* child(const QString& name) {
    // The predicate assigns as it tests, so the pointer returned comes from the last look. If the
    // widget never shows, that is null, and the caller has to check it; tap() and flip() turn it
    // into a failed assertion.
    drainEvents();
    T* found = nullptr;
    waitUntil([&] { return (found = shownNow<T>(name)) != nullptr; }, qPrintable(name));
    return found;
  }
  // The shown widget of that name once the queued rebuilds have run, or null: for what must not show.
  template <class T = QWidget>
  T* shownNow(const QString& name) {
    // This looks once and does not poll, so a check for absence, such as the ascendant on the
    // transit page, does not have to sit out a whole wait. When several widgets share the name,
    // the last one found is returned.
    drainEvents();
    T* found = nullptr;
    // Visibility is taken relative to the test's window: a widget counts when nothing between it
    // and the window is hidden, whatever the state of the window itself.
    for (T* candidate : m_window->findChildren<T*>(name))
      if (candidate->isVisibleTo(m_window.get())) found = candidate;
    return found;
  }
  template <class T = QWidget>
  T* inSheet(const QString& name) {
    // The counterpart of child() for sheets. It needs its own search because a sheet is a window
    // of its own and not a descendant of m_window.
    drainEvents();
    T* found = nullptr;
    waitUntil([&] { return (found = inSheetNow<T>(name)) != nullptr; }, qPrintable(name));
    return found;
  }
  template <class T = QWidget>
  T* inSheetNow(const QString& name) {
    // The search takes in all top-level widgets and not just sheets, so a name looked up here
    // should not also be visible on the page behind. Hidden matches are passed over, which
    // excludes a sheet that has closed but still exists.
    drainEvents();
    T* found = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      for (T* candidate : top->findChildren<T*>(name))
        if (candidate->isVisible()) found = candidate;
    return found;
  }
  void tap(QAbstractButton* button) {
    // A fatal assertion leaves only this helper. The test itself runs on after a null button, and
    // its next expectation then fails as well.
    ASSERT_NE(button, nullptr);
    // Qt ignores click() on a disabled button, so tapping a disabled tile changes nothing and
    // reports no error here.
    button->click();
    drainEvents();
  }
  // A switch reports after its delay: the clock is moved past it instead of waiting.
  void flip(TSwitch* toggle) {
    ASSERT_NE(toggle, nullptr);
    // The manual clock has to stand before the click, so that the delay started by the click is
    // measured on it. It goes out of use at the end of the helper.
    TManualClock clock;
    toggle->control()->click();
    clock.advance(TSwitch::kReportDelayMs);
  }
  void flipRow(TSwitchBuilder* row) {
    ASSERT_NE(row, nullptr);
    // The row is not itself the control, so the click goes to the switch control found inside it;
    // clicking that takes the same delayed path as flip().
    auto* control = row->findChild<TSwitchControl*>();
    ASSERT_NE(control, nullptr);
    TManualClock clock;
    control->click();
    clock.advance(TSwitch::kReportDelayMs);
  }
  void flip(TSwitchIconButton* toggle) {
    ASSERT_NE(toggle, nullptr);
    // The icon form needs no clock: its effect is there once the queued events have run.
    toggle->button()->click();
    drainEvents();
  }
  // What the screens wrote since the test began (or since the last call).
  TWrittenKeys written() {
    // Writes still in the queue have to land first, or they would be missing here and turn up in
    // the next call's result.
    drainEvents();
    const THoroscopeConfiguration now = currentConfiguration();
    TWrittenKeys out = configurationChanges(m_before, now);
    // The baseline moves on with each call. Every expectation therefore covers one action only,
    // and a second call with nothing in between gives an empty map.
    m_before = now;
    return out;
  }

  // The configuration as it stood at the last written(). A test that replaces the holder's
  // configuration directly has to set this too.
  THoroscopeConfiguration m_before;
  // Grows over the whole test and is not set back, so it can only be compared with a lower bound
  // once several changes have been made.
  int m_chartApplied = 0;
};

// Builds the stored form of a key, its parts joined by bars: "visible_in_chart", "sun" and
// {"radix"} give "visible_in_chart|sun|radix". Without extras no bar is left at the end.
QString configKey(const QString& name, const QString& object, const QStringList& extras) {
  return QStringList{name, object}.join(u'|') + (extras.isEmpty() ? QString() : u'|' + extras.join(u'|'));
}

// ---- planet and aspect visibility ----------------------------------------------------------------------

TEST_F(ConfigurationScreens, PlanetVisibilityWritesTheFourPlacesInSimpleModeAndOnePlaceInAdvancedPerChartType) {
  // The same steps run once for each chart type. Only the type part of the expected keys differs,
  // which shows that the page writes under the type it displays.
  for (const bool transits : {false, true}) {
    SCOPED_TRACE(transits ? "transit" : "natal");
    const QString type = transits ? "transit" : "radix";
    readProvider(appSettingsRepositoryProvider).setPlanetsVisibilityIsTransits(transits);
    // Set before the page is made, because the first pass ends in advanced mode and the second has
    // to begin in simple mode again.
    readProvider(appSettingsRepositoryProvider).setPlanetsVisibilityIsAdvanced(false);
    show(new TPlanetVisibilitySettingsPage());
    // The axis points are listed for the natal chart only.
    EXPECT_EQ(transits ? shownNow("ascendant") != nullptr : child("ascendant") != nullptr, !transits);
    // The Sun starts visible, so one flip in simple mode turns all four places off together.
    flip(child<TSwitch>("switch_sun"));
    EXPECT_EQ(written(), (TWrittenKeys{{configKey("visible_in_chart", "sun", {type}), "false"},
                                {configKey("visible_in_position_list", "sun", {type}), "false"},
                                {configKey("visible_in_aspect_list", "sun", {type}), "false"},
                                {configKey("visible_in_aspect_grid", "sun", {type}), "false"}}));
    EXPECT_GT(m_chartApplied, 0);

    // The tile changes the open page to advanced mode, where each place has its own icon in place
    // of the single switch. The choice is stored as a preference, not in the configuration, so it
    // does not appear in written().
    tap(child<QAbstractButton>("modeTile"));
    EXPECT_TRUE(readProvider(appSettingsRepositoryProvider).getPlanetsVisibilityIsAdvanced());
    flip(child<TSwitchIconButton>("aspectGrid_moon"));
    EXPECT_EQ(written(), (TWrittenKeys{{configKey("visible_in_aspect_grid", "moon", {type}), "false"}}));
    // The simple switch turned the Sun's position list off above, so this flip brings it back to
    // "true". The other three places of the Sun stay off and are not reported.
    flip(child<TSwitchIconButton>("positionList_sun"));
    EXPECT_EQ(written(), (TWrittenKeys{{configKey("visible_in_position_list", "sun", {type}), "true"}}));
    // The holder and the baseline go back together. With only the holder reset, the next written()
    // could report the values that returned to their defaults as if the page had written them.
    configurationHolder().setCurrentConfiguration(defaultHoroscopeConfiguration());
    m_before = defaultHoroscopeConfiguration();
  }
}

TEST_F(ConfigurationScreens, AspectVisibilityWritesItsThreePlacesAndTheChartTypeFlipIsRemembered) {
  show(new TAspectVisibilitySettingsPage());
  // The page opens on the natal chart; this tap moves it to transits, and the preference checked
  // next shows that the choice outlives the page.
  tap(child<QAbstractButton>("chartTypeTile"));
  EXPECT_TRUE(readProvider(appSettingsRepositoryProvider).getAspectsVisibilityIsTransits());
  // An aspect has three places where a planet has four: no position list key is expected for it.
  flip(child<TSwitch>("switch_square"));
  EXPECT_EQ(written(), (TWrittenKeys{{configKey("visible_in_chart", "square", {"transit"}), "false"},
                              {configKey("visible_in_aspect_list", "square", {"transit"}), "false"},
                              {configKey("visible_in_aspect_grid", "square", {"transit"}), "false"}}));
  // Back on the natal chart the same switch is still on. Its flip writes "false" under radix, so
  // the transit change above did not touch the natal keys.
  tap(child<QAbstractButton>("chartTypeTile"));
  flip(child<TSwitch>("switch_square"));
  EXPECT_EQ(written(), (TWrittenKeys{{configKey("visible_in_chart", "square", {"radix"}), "false"},
                              {configKey("visible_in_aspect_list", "square", {"radix"}), "false"},
                              {configKey("visible_in_aspect_grid", "square", {"radix"}), "false"}}));
  // The row is a button separate from its switch: tapping the row leads to the pairs of the square
  // and changes no visibility.
  tap(child<QAbstractButton>("square"));
  EXPECT_EQ(m_pushed.last(), "aspect_object_visibility:square");
}

TEST_F(ConfigurationScreens, AnObjectsPairsWriteTheirOwnKeysAndItsChartTypeFlipIsNotRemembered) {
  // Objects are compared by address, as the resolver hands out the shared instances and not
  // copies. An unknown id gives null.
  ASSERT_EQ(resolveConfigurationObject("sun"), &TPlanet::sun());
  ASSERT_EQ(resolveConfigurationObject("conjunction"), &TMajorAspect::conjunction());
  EXPECT_EQ(resolveConfigurationObject("nothing"), nullptr);

  show(new TObjectVisibilitySettingsPage(TPlanet::sun()));
  // A pair never set before is visible.
  ASSERT_NE(child<TSwitch>("switch_trine"), nullptr);
  EXPECT_TRUE(child<TSwitch>("switch_trine")->value());
  // A pair key names the object, then the chart type, then the partner, for example
  // "aspect_visible_in_chart|sun|radix|trine". The one switch covers all three places.
  flip(child<TSwitch>("switch_trine"));
  EXPECT_EQ(written(), (TWrittenKeys{{configKey("aspect_visible_in_chart", "sun", {"radix", "trine"}), "false"},
                              {configKey("aspect_visible_in_aspect_list", "sun", {"radix", "trine"}), "false"},
                              {configKey("aspect_visible_in_aspect_grid", "sun", {"radix", "trine"}), "false"}}));
  // The chart type changes for this page alone; the planets page's stored preference, checked
  // next, still says natal.
  tap(child<QAbstractButton>("chartTypeTile"));
  EXPECT_FALSE(readProvider(appSettingsRepositoryProvider).getPlanetsVisibilityIsTransits());
  tap(child<QAbstractButton>("modeTile"));
  // Still on transits and now in advanced mode, so a single key is written. The trine was switched
  // off for the natal chart only, which is why this transit value goes from visible to "false".
  flip(child<TSwitchIconButton>("aspectList_trine"));
  EXPECT_EQ(written(), (TWrittenKeys{{configKey("aspect_visible_in_aspect_list", "sun", {"transit", "trine"}), "false"}}));

  // The pair sheet holds both chart types as separate keys.
  tap(child<QAbstractButton>("trine"));
  // The natal grid was turned off by the first flip of this test, so the row turns it on again.
  // The transit grid has not been touched yet, so the same action further down turns that one off.
  flipRow(inSheet<TSwitchBuilder>("radix_aspectGrid"));
  EXPECT_EQ(written(), (TWrittenKeys{{configKey("aspect_visible_in_aspect_grid", "sun", {"radix", "trine"}), "true"}}));
  flipRow(inSheet<TSwitchBuilder>("transit_aspectGrid"));
  EXPECT_EQ(written(), (TWrittenKeys{{configKey("aspect_visible_in_aspect_grid", "sun", {"transit", "trine"}), "false"}}));
}

TEST_F(ConfigurationScreens, AnAspectsScreenListsEveryFactorGroupAndWritesTheFactorsPairKey) {
  // Seen from the aspect, the pair is still stored under the factor: the Moon's switch writes
  // "moon|radix|conjunction" and not the reverse. A planet's page and an aspect's page thus share
  // one value for each pair.
  show(new TObjectVisibilitySettingsPage(TMajorAspect::conjunction()));
  EXPECT_NE(child("ascendant"), nullptr);
  flip(child<TSwitch>("switch_moon"));
  EXPECT_EQ(written(), (TWrittenKeys{{configKey("aspect_visible_in_chart", "moon", {"radix", "conjunction"}), "false"},
                              {configKey("aspect_visible_in_aspect_list", "moon", {"radix", "conjunction"}), "false"},
                              {configKey("aspect_visible_in_aspect_grid", "moon", {"radix", "conjunction"}), "false"}}));
  // This row concerns the aspect itself, so its keys have no partner and are the ones that the
  // aspect visibility page writes.
  flipRow(child<TSwitchBuilder>("own_all"));
  EXPECT_EQ(written(), (TWrittenKeys{{configKey("visible_in_chart", "conjunction", {"radix"}), "false"},
                              {configKey("visible_in_aspect_list", "conjunction", {"radix"}), "false"},
                              {configKey("visible_in_aspect_grid", "conjunction", {"radix"}), "false"}}));
}

TEST_F(ConfigurationScreens, OnTheSidePanelTheBackArrowPopsTheNavigator) {
  // The navigator already holds one page when it is made. With the pushed page there are two, so
  // the arrow has something to pop.
  NavigatorNotifier navigator;
  navigator.push(std::make_shared<TNavigatorPage>([](QWidget*) { return new QWidget; }, "house_systems"));
  ASSERT_EQ(navigator.stack().size(), 2);
  auto* page = show(new THouseSystemSettingsPage(&navigator));
  auto* bar = page->findChild<TAppBar*>();
  ASSERT_NE(bar, nullptr);
  // The leading widget may be the button itself or a wrapper around it, so the cast is tried first
  // and the search inside second.
  auto* back = qobject_cast<QAbstractButton*>(bar->leading());
  if (!back && bar->leading()) back = bar->leading()->findChild<QAbstractButton*>();
  ASSERT_NE(back, nullptr);
  back->click();
  // The stack is polled because the pop need not be finished when click() returns.
  EXPECT_TRUE(waitUntil([&] { return navigator.stack().size() == 1; }, "the page popped"));
}

// ---- house system and position calculation ------------------------------------------------------------------

TEST_F(ConfigurationScreens, TheHouseSystemIsOneSelectedTileAndWritesItsId) {
  show(new THouseSystemSettingsPage());
  // Collects the names of all selected tiles, so comparing with a list of one also proves that no
  // second tile is marked.
  auto selected = [this] {
    QStringList ids;
    for (auto* tile : m_window->findChildren<TSettingsListTile*>())
      if (tile->isSelected()) ids << tile->objectName();
    return ids;
  };
  EXPECT_TRUE(waitUntil([&] { return selected() == QStringList{"placidus"}; }, "Placidus selected")) << selected().join(", ").toStdString();
  tap(child<QAbstractButton>("whole"));
  // The key has no chart type part: one house system value is written for the chart, not one for
  // radix and one for transit.
  EXPECT_EQ(written(), (TWrittenKeys{{"house_system|chart", "whole"}}));
  EXPECT_TRUE(waitUntil([&] { return selected() == QStringList{"whole"}; }, "the whole signs selected")) << selected().join(", ").toStdString();
  // A write alone marks the configuration as modified; nothing has been saved at this point.
  EXPECT_TRUE(configurationHolder().state().isModified);
}

TEST_F(ConfigurationScreens, TheMoonNodeSheetSetsBothNodesAndOffersNoInterpolatedValue) {
  show(new TPositionCalculationSettingsPage());
  tap(child<QAbstractButton>("moonNode"));
  // Waiting for a value that must be there proves that the sheet is open. Only then does the
  // single look for the interpolated value mean that it is not offered, and not that the sheet is
  // still to come.
  ASSERT_NE(inSheet("true_value"), nullptr);
  EXPECT_EQ(inSheetNow("interpolated_value"), nullptr);
  // The built-in takes the true nodes.
  ASSERT_NE(inSheet<TSettingsListTile>("true_value"), nullptr);
  EXPECT_TRUE(inSheet<TSettingsListTile>("true_value")->isSelected());
  // One choice writes two keys, which keeps the north and the south node on the same calculation.
  tap(inSheet<QAbstractButton>("mean_value"));
  EXPECT_EQ(written(), (TWrittenKeys{{"position_calculation|northNode", "mean_value"},
                              {"position_calculation|southNode", "mean_value"}}));
  // Looked up after the change, since the row may have been rebuilt; its trailing text has to name
  // the new choice.
  auto* moonNode = child<TSettingsListTile>("moonNode");
  ASSERT_NE(moonNode, nullptr);
  EXPECT_EQ(qobject_cast<TText*>(moonNode->trailing())->text(), "Mean Value");

  tap(child<QAbstractButton>("lilith"));
  // The Moon node sheet has no tile of this name, so the lookup can only meet the Lilith sheet,
  // even if the earlier one is still closing.
  tap(inSheet<QAbstractButton>("interpolated_value"));
  EXPECT_EQ(written(), (TWrittenKeys{{"position_calculation|lilith", "interpolated_value"}}));
}

// ---- orbs and weights ---------------------------------------------------------------------------------------

TEST_F(ConfigurationScreens, TheOrbSlidersWriteTheNatalAndTransitKeysOfTheirPair) {
  show(new TOrbsObjectSettingsPage(TPlanet::sun()));
  tap(child<QAbstractButton>("conjunction"));
  // The sliders carry the chart type as their object name. The two values differ, so a slider that
  // wrote under the other type would be noticed here and again in the aspect's row below.
  for (const auto& [type, value] : {std::pair{QStringLiteral("radix"), 7.5}, std::pair{QStringLiteral("transit"), 3.5}}) {
    auto* slider = inSheet<TSettingsSlider>(type);
    ASSERT_NE(slider, nullptr);
    {
      // The manual clock covers the drag and its pause only. It is gone at the end of this block,
      // before written() and the next lookup do their own waiting.
      TManualClock clock;
      slider->drag(3.0);
      slider->drag(value);  // only the value where the drag paused is written
      clock.advance(TSettingsSlider::Options{}.debounceMs);  // the pages keep the usual pause
    }
    // The expected text comes from the slider's own formatting, because the configuration's values
    // are compared as text.
    EXPECT_EQ(written(), (TWrittenKeys{{configKey("orb", "sun", {type, "conjunction"}), TSettingsSlider::numberText(value)}}));
  }
  // The aspect's page shows the same pair with both values.
  show(new TOrbsObjectSettingsPage(TMajorAspect::conjunction()));
  auto* sun = child<TSettingsListTile>("sun");
  ASSERT_NE(sun, nullptr);
  QStringList cells;
  // The cells are read in the order of the row, natal before transit, which gives "7.5" and then
  // "3.5".
  for (auto* text : sun->trailing()->findChildren<TText*>()) cells << text->text();
  EXPECT_EQ(cells, (QStringList{"7.5", "3.5"}));
}

TEST_F(ConfigurationScreens, TheOrbRuleAndTheEditModeOfTheOrbsPage) {
  // With editing by planet off, the page lists aspects. The preference is set outright because the
  // test depends on where it starts.
  readProvider(appSettingsProvider).setOrbsEditByPlanet(false);
  show(new TOrbsSettingsPage());
  // The square has to be present before the Sun's absence is checked, or an empty page that is
  // still being built would pass.
  EXPECT_NE(child("square"), nullptr);
  EXPECT_EQ(shownNow("sun"), nullptr);
  tap(child<QAbstractButton>("square"));
  EXPECT_EQ(m_pushed.last(), "orbs_object:square");
  // The preference changes while the page is open, and the open page has to replace its aspects
  // with planets; it is not made anew.
  await(readProvider(appSettingsProvider).setOrbsEditByPlanet(true));
  EXPECT_NE(child("sun"), nullptr);

  tap(child<QAbstractButton>("orbCalculation"));
  // The rule is one value for the whole chart, so its key names neither a planet nor a chart type.
  tap(inSheet<QAbstractButton>("higher_value"));
  EXPECT_EQ(written(), (TWrittenKeys{{"orb_calculation|chart", "higher_value"}}));
  // The sheet stays open with the mark moved.
  ASSERT_NE(inSheet<TSettingsListTile>("higher_value"), nullptr);
  EXPECT_TRUE(inSheet<TSettingsListTile>("higher_value")->isSelected());
  // Returns the shared preference to the listing by aspect that the test began with.
  readProvider(appSettingsProvider).setOrbsEditByPlanet(false);
}

TEST_F(ConfigurationScreens, TheWeightSlidersWriteTheSignAndHouseKeys) {
  show(new TWeightsSettingsPage());
  tap(child<QAbstractButton>("mars"));
  // The key's last part is the place, so the two sliders write "weight|mars|house" and
  // "weight|mars|sign". Each pass expects one key alone: moving one slider must not write the
  // other.
  for (const auto& [place, value] : {std::pair{QStringLiteral("house"), 10.5}, std::pair{QStringLiteral("sign"), 0.5}}) {
    auto* slider = inSheet<TSettingsSlider>(place);
    ASSERT_NE(slider, nullptr);
    {
      // As with the orbs, the clock stands before the drag and is moved past the pause that delays
      // the write.
      TManualClock clock;
      slider->drag(value);
      clock.advance(TSettingsSlider::Options{}.debounceMs);  // the pages keep the usual pause
    }
    EXPECT_EQ(written(), (TWrittenKeys{{configKey("weight", "mars", {place}), TSettingsSlider::numberText(value)}}));
  }
}

// ---- configuration home ----------------------------------------------------------------------------------------

TEST(ConfigurationName, TheFirstFailingRuleIsShown) {
  // The second name is stored with blanks around it, so a clash with "new configuration" is found
  // only if blanks and letter case are ignored on both sides.
  const QList<THoroscopeConfiguration> list{defaultHoroscopeConfiguration(),
                                            defaultHoroscopeConfiguration().copyWith("c-1", "  New Configuration ")};
  // The limit includes its end: 50 characters pass and 51 fail. A name of three blanks passes, so
  // the required rule asks for an empty text and does not trim first.
  const struct {
    QString name;
    QString message;
  } cases[] = {
      {"", "Field is required"},
      {QString(51, u'x'), "Field must be at most 50 characters long"},
      {QString(50, u'x'), ""},
      {"new configuration", "A configuration with this name already exists."},
      {" MERIDOVA ", "A configuration with this name already exists."},
      {"   ", ""},
      {"Wide orbs", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const auto message = validateConfigurationName(c.name, list);
    // No message and an empty message compare alike here, so an empty expectation stands for an
    // accepted name.
    EXPECT_EQ(message ? message->en() : QString(), c.message);
  }
}

TEST_F(ConfigurationScreens, TheHomeCreatesSavesResetsAndDeletesAndTheBuiltInCannotBeSavedOrDeleted) {
  auto* view = static_cast<TConfigurationSettingsPage*>(show(new TConfigurationSettingsPage()));
  Q_UNUSED(view);
  // Looks the tile up afresh on each call, as a change of state may rebuild it. A tile that cannot
  // be found counts as not enabled.
  const auto enabled = [this](const char* name) {
    auto* tile = child<QAbstractButton>(QString::fromLatin1(name));
    return tile && tile->isEnabled();
  };
  // The untouched built-in has nothing to save or reset and cannot be deleted, which leaves
  // sharing.
  EXPECT_FALSE(enabled("save"));
  EXPECT_FALSE(enabled("delete"));
  EXPECT_FALSE(enabled("reset"));
  EXPECT_TRUE(enabled("share"));

  // A change of the built-in can be reset but not saved.
  editHoroscopeConfiguration([](THoroscopeConfiguration& c) { chartViewOptions().setHouseSystem(c, TEqualHouseSystem::whole()); });
  EXPECT_TRUE(enabled("reset"));
  EXPECT_FALSE(enabled("save"));
  tap(child<QAbstractButton>("reset"));
  // House systems are shared instances, so the comparison of addresses asks whether the very same
  // system is back.
  EXPECT_EQ(&chartViewOptions().getHouseSystem(currentConfiguration()), &TTimeHouseSystem::placidus());
  EXPECT_FALSE(configurationHolder().state().isModified);

  // Create through the sheet: the preset name, then a taken one.
  tap(child<QAbstractButton>("create"));
  auto* field = inSheet<TTextField>("configurationNameField");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text(), "New Configuration");
  // The leading blank and the small letter still clash with the built-in's name. The refused sheet
  // stays open, so the same field takes the next name.
  field->setText(" meridova");
  tap(inSheet<QAbstractButton>("configurationSubmit"));
  EXPECT_EQ(field->errorText().value_or(QString()), "A configuration with this name already exists.");
  field->setText("Second");
  tap(inSheet<QAbstractButton>("configurationSubmit"));
  // Creating runs asynchronously. Both conditions are awaited: the new record joins the built-in
  // in the list, and it becomes the current one without being chosen.
  ASSERT_TRUE(waitUntil([] {
    return configurationHolder().state().configurationList.size() == 2 && currentConfiguration().name() == "Second";
  }));
  // The id is made on creation, and the tile's object name is built from it.
  const QString id = currentConfiguration().collectionId();
  EXPECT_EQ(currentConfiguration().name(), "Second");

  // Modified, then saved.
  editHoroscopeConfiguration([](THoroscopeConfiguration& c) { chartViewOptions().setHouseSystem(c, TEqualHouseSystem::whole()); });
  // A missing tile, a missing subtitle and a hidden one all read as empty, so "Modified" can be
  // awaited and its disappearance too.
  const auto subtitle = [this, id] {
    auto* tile = child<TSettingsListTile>("configuration_" + id);
    return tile && tile->subtitleText() && !tile->subtitleText()->isHidden() ? tile->subtitleText()->text() : QString();
  };
  EXPECT_TRUE(waitUntil([&] { return subtitle() == "Modified"; }));
  EXPECT_TRUE(enabled("save"));
  tap(child<QAbstractButton>("save"));
  // Both parts are needed: the state has to be loaded again after the save, and the mark of a
  // change has to be gone.
  ASSERT_TRUE(waitUntil([] { return configurationHolder().state().isLoaded() && !configurationHolder().state().isModified; }));
  EXPECT_TRUE(waitUntil([&] { return subtitle().isEmpty(); }));

  // Delete, cancelled and then confirmed.
  tap(child<QAbstractButton>("delete"));
  auto* dialog = waitForOverlay<TDeleteConfigurationDialog>();
  ASSERT_NE(dialog, nullptr);
  // The dialog may be deleted as it closes. The guarded pointer then turns null, where the plain
  // one would dangle in the wait below.
  QPointer<TDeleteConfigurationDialog> cancelled(dialog);
  static_cast<QAbstractButton*>(dialog->cancelButton())->click();
  // The first dialog has to be gone before delete is tapped again, or the next waitForOverlay()
  // could return the cancelled one.
  ASSERT_TRUE(waitUntil([&] { return !cancelled || !cancelled->isVisible(); }, "the dialog gone"));
  drainEvents();
  EXPECT_EQ(configurationHolder().state().configurationList.size(), 2);
  tap(child<QAbstractButton>("delete"));
  dialog = waitForOverlay<TDeleteConfigurationDialog>();
  ASSERT_NE(dialog, nullptr);
  static_cast<QAbstractButton*>(dialog->confirmButton())->click();
  // The list is back to the built-in alone, and that one has to take over as the current
  // configuration.
  ASSERT_TRUE(waitUntil([] { return configurationHolder().state().configurationList.size() == 1; }));
  EXPECT_TRUE(currentConfiguration().isDefault());
}

// ---- two configurations, chosen from the chart, across a restart ----------------------------------------------

TEST_F(ConfigurationScreens, TwoConfigurationsAreChosenFromTheChartAndBothSurviveARestart) {
  // Each step is awaited because the next acts on the current configuration: creating makes the
  // new one current, the edit changes it in memory and the update saves it. Run together, an edit
  // could land on the wrong record.
  await(configurationHolder().createConfiguration("Whole signs"));
  editHoroscopeConfiguration([](THoroscopeConfiguration& c) { chartViewOptions().setHouseSystem(c, TEqualHouseSystem::whole()); });
  await(configurationHolder().updateConfiguration());
  await(configurationHolder().createConfiguration("Koch"));
  editHoroscopeConfiguration([](THoroscopeConfiguration& c) { chartViewOptions().setHouseSystem(c, TTimeHouseSystem::koch()); });
  await(configurationHolder().updateConfiguration());
  // Three records are the built-in and the two made here. The result is kept in a variable so that
  // a failure can print which of the conditions was not met.
  const bool settled = waitUntil([] {
    const auto& s = configurationHolder().state();
    return s.isLoaded() && s.configurationList.size() == 3 && !s.isModified;
  });
  ASSERT_TRUE(settled) << int(configurationHolder().state().kind) << " " << configurationHolder().state().configurationList.size()
                       << " " << configurationHolder().state().isModified;

  // The chart's configuration sheet switches to the first one.
  show(new TSelectConfigurationBottomSheet());
  QList<QAbstractButton*> tiles;
  // The sheet lays out its tiles once it has opened; under load that can take more than one settle.
  ASSERT_TRUE(waitUntil([&] {
    // Cleared on each look; otherwise the buttons of earlier looks would add up and reach three
    // too soon.
    tiles.clear();
    for (auto* button : m_window->findChildren<QAbstractButton*>())
      if (button->isVisibleTo(m_window.get())) tiles << button;
    return tiles.size() >= 3;
  }));
  // The tiles follow the list, so index 0 is the built-in and index 1 is "Whole signs". "Koch" is
  // current at this point, so the tap causes a real change.
  tiles[1]->click();
  ASSERT_TRUE(waitUntil([] { return currentConfiguration().name() == "Whole signs"; }));
  EXPECT_EQ(&chartViewOptions().getHouseSystem(currentConfiguration()), &TEqualHouseSystem::whole());
  // The current one reaches the preferences after a debounce; a loaded machine can take longer than any fixed wait.
  ASSERT_TRUE(waitUntil([] {
    // Read through the repository, since the holder already has the new choice while the stored
    // one is still waiting. Without this wait the restart below could load "Koch" as current.
    const auto stored = globalContainer()->readShared(horoscopeConfigurationRepositoryProvider)->loadCurrentConfiguration();
    return stored && stored->name() == "Whole signs";
  }));

  // A new holder over the same store and preferences is a restart.
  auto restarted = std::make_unique<HoroscopeConfigNotifier>(
      globalContainer()->readShared(horoscopeConfigurationRepositoryProvider), globalContainer()->readShared(errorServiceProvider),
      globalContainer()->readShared(authenticationProvider), globalContainer()->readShared(versionOkProvider));
  ASSERT_TRUE(waitUntil([&] { return restarted->state().isLoaded() && restarted->state().configurationList.size() == 3; }));
  EXPECT_EQ(restarted->state().currentConfiguration.name(), "Whole signs");
  QStringList names;
  for (const auto& c : restarted->state().configurationList) names << c.name();
  // The order survives as well: the built-in first, then the others in the order of their
  // creation.
  EXPECT_EQ(names, (QStringList{"Meridova", "Whole signs", "Koch"}));
  // Choosing the first configuration must not have written its house system into the second, which
  // still holds its own.
  EXPECT_EQ(&chartViewOptions().getHouseSystem(restarted->state().configurationList[2]), &TTimeHouseSystem::koch());
}

}  // namespace
