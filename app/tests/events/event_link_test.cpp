// An event's share link opens the event as a chart in the running application, with the event's picture in
// the chart's title and information panel; a link to an event the backend does not have opens nothing.
#include <gtest/gtest.h>

#include "events_fixture.h"
#include "features/chart/domain/bloc/chart.notifier.h"
#include "features/chart/ui/chart.view.h"
#include "features/chart/ui/panels/chart_info.view.h"
#include "features/settings/domain/bloc/horoscope_configuration.notifier.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "shell/domain/bloc/app_link/app_link.notifier.h"
#include "shell/guest_shell.h"

namespace {

class EventLinkTest : public WithBackend<::testing::Test> {
 protected:
  static void SetUpTestSuite() {
    WithBackend::SetUpTestSuite();
    ASSERT_TRUE(storeOnBackend(*backend, januaryEventRows()));
  }

  void SetUp() override {
    // The application reaches the stand-in as its backend.
    qputenv("MERIDOVA_BACKEND_URL", backend->url().toString().toUtf8());
    qputenv("MERIDOVA_BACKEND_ANON_KEY", backend->anonKey().toUtf8());
    guest = std::make_unique<TGuestShell>();
    ASSERT_TRUE(waitUntil([] {
      return readProvider(horoscopeConfigurationProvider).state().isLoaded() &&
             readProvider(horoscopeThemeProvider).state().isLoaded();
    }));
  }
  void TearDown() override {
    guest.reset();
    qunsetenv("MERIDOVA_BACKEND_URL");
    qunsetenv("MERIDOVA_BACKEND_ANON_KEY");
  }

  static void open(const QString& eventId) {
    readProvider(appLinkProvider).handleIncomingLink("meridova://events/share?ty=event&eid=" + eventId);
  }

  static std::optional<TChartSelectedState> shownEvent() {
    const TChartState state = readProvider(chartProvider).state();
    const auto* loaded = std::get_if<TChartSelectedState>(&state);
    if (!loaded || loaded->horoscope.horoscopeType() != THoroscopeType::event) return std::nullopt;
    return *loaded;
  }

  std::unique_ptr<TGuestShell> guest;
};

const QString kLinkedSunMoonConjunction = QStringLiteral("00000000-0000-4000-8000-000000000001");
const QString kLinkedMarsInAries = QStringLiteral("00000000-0000-4000-8000-000000000002");

TEST_F(EventLinkTest, OpensTheEventAsAChartWithItsPicture) {
  open(kLinkedSunMoonConjunction);
  ASSERT_TRUE(waitUntil([] { return shownEvent().has_value(); }));
  const TChartSelectedState chart = *shownEvent();
  EXPECT_EQ(chart.horoscope.id(), kLinkedSunMoonConjunction);
  EXPECT_EQ(chart.horoscope.timeStamp().msecsSinceEpoch(), TAstroDateTime::utc(2030, 1, 4, 10).msecsSinceEpoch());
  ASSERT_NE(eventOf(chart.horoscope), nullptr);
  EXPECT_EQ(eventOf(chart.horoscope)->type, TEventType::aspect);
  EXPECT_FALSE(chart.isShared);  // an event is not offered for the user's list

  // The title and the information panel show the event's symbols, not the clock's picture.
  TChartViewTitle title(&chart);
  const auto titleAvatars = title.findChildren<TEventListTileAvatar*>();
  ASSERT_EQ(titleAvatars.size(), 1);
  EXPECT_EQ(titleAvatars.first()->width(), 80);
  TChartInfoAvatar info(chart.horoscope, chart.mainChartData);
  const auto infoAvatars = info.findChildren<TEventListTileAvatar*>();
  ASSERT_EQ(infoAvatars.size(), 1);
  EXPECT_EQ(infoAvatars.first()->width(), 150);

  // A second link replaces it with the other event.
  open(kLinkedMarsInAries);
  ASSERT_TRUE(waitUntil([] { return shownEvent() && shownEvent()->horoscope.id() == kLinkedMarsInAries; }));
}

TEST_F(EventLinkTest, AnUnknownEventOpensNothing) {
  open(kLinkedMarsInAries);
  ASSERT_TRUE(waitUntil([] { return shownEvent().has_value(); }));
  QStringList opened;
  QObject context;
  QObject::connect(&readProvider(chartProvider), &TNotifierBase::changed, &context, [&opened] {
    if (const auto event = shownEvent(); event && !opened.contains(event->horoscope.id())) opened << event->horoscope.id();
  });
  open(QStringLiteral("00000000-0000-4000-8000-000000000099"));
  EXPECT_EQ(shownEvent()->horoscope.id(), kLinkedMarsInAries);
  // A later link opens its event; the unknown one opened none before it.
  open(kLinkedSunMoonConjunction);
  ASSERT_TRUE(waitUntil([] {
    const auto event = shownEvent();
    return event && event->horoscope.id() == kLinkedSunMoonConjunction;
  }, "the later link's event"));
  drainEvents();
  EXPECT_EQ(opened, QStringList{kLinkedSunMoonConjunction});
}

}  // namespace
