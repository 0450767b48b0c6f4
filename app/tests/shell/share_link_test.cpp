// A share link reaching the running application opens its chart in the shell, marked as shared, and asks
// whether it goes into the user's list; a bad one says so and opens nothing; a link made on one installation
// opens the same chart on another.
#include <gtest/gtest.h>

#include <QApplication>
#include <QUrlQuery>

#include "core/message/message.repository.h"
#include "core/providers/core_providers.h"
#include "shell/domain/bloc/app_link/app_link.notifier.h"
#include "features/chart/domain/bloc/chart.notifier.h"
#include "features/horoscopes/domain/bloc/horoscope.notifier.h"
#include "features/import_export/import_export_pages.h"
#include "features/settings/domain/bloc/horoscope_configuration.notifier.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "shell/guest_shell.h"

namespace {

// Answers the open "Add horoscope" dialogs (Yes only for the first); how many were open.
int answerAddDialogs(bool yes) {
  int answered = 0;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    for (auto* dialog : top->findChildren<TAddSharedHoroscopeDialog*>())
      answered += TDialog::close(dialog, yes && answered == 0 ? QVariant(true) : QVariant());
  }
  return answered;
}

// A share link carrying the query, as the tests of this file deliver it.
QString shellShareLink(const THoroscopeQuery& parameters) {
  QUrlQuery query;
  for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
    query.addQueryItem(it.key(), QString::fromLatin1(QUrl::toPercentEncoding(it.value())));
  return "meridova://horoscopes/share?" + query.toString(QUrl::FullyEncoded);
}

THoroscope sharedAda() {
  return THoroscope(THoroscopeInit{.name = "Shared Ada", .timeStamp = TAstroDateTime(1990, 1, 15, 9, 41),
                                   .timezone = "Europe/Berlin", .location = "Berlin", .latitude = 52.52,
                                   .longitude = 13.4});
}

bool chartSettingsLoaded() {
  return readProvider(horoscopeConfigurationProvider).state().isLoaded() && readProvider(horoscopeThemeProvider).state().isLoaded();
}

int storedNamed(const QString& name) {
  int count = 0;
  for (const THoroscope& h : readProvider(horoscopeProvider).state().horoscopes) count += h.name() == name;
  return count;
}

TEST(ShareLinkInTheShell, OpensTheSharedChartOnceTheChartSettingsAreThere) {
  TGuestShell guest;
  ASSERT_TRUE(waitUntil(chartSettingsLoaded));

  const QString link = shellShareLink(sharedAda().toQueryParameters());
  readProvider(appLinkProvider).handleIncomingLink(link);

  // The desktop may have opened the astro clock first; the shared chart replaces it.
  ASSERT_TRUE(waitUntil([] {
    const auto* selected = std::get_if<TChartSelectedState>(&readProvider(chartProvider).state());
    return selected && selected->horoscope.name() == "Shared Ada";
  }));
  EXPECT_TRUE(std::get<TChartSelectedState>(readProvider(chartProvider).state()).isShared);

  // Every shell on screen asks; one Yes adds the horoscope once.
  ASSERT_TRUE(waitUntil([] { return answerAddDialogs(true) > 0; }));
  ASSERT_TRUE(waitUntil([] { return storedNamed("Shared Ada") == 1; }));

  // The same link again asks again; No adds nothing.
  readProvider(appLinkProvider).handleIncomingLink(link);
  ASSERT_TRUE(waitUntil([] { return answerAddDialogs(false) > 0; }));
  drainEvents();
  // A horoscope added after the answer, once listed, shows that any write the answer made is listed too.
  readProvider(horoscopeProvider).addHoroscope(THoroscope(THoroscopeInit{.name = "Later", .timeStamp = TAstroDateTime(2000, 1, 1, 12, 0),
                                                                         .timezone = "Europe/Berlin", .location = "Berlin",
                                                                         .latitude = 52.52, .longitude = 13.4}));
  ASSERT_TRUE(waitUntil([] { return storedNamed("Later") == 1; }, "the later horoscope listed"));
  EXPECT_EQ(storedNamed("Shared Ada"), 1);
}

TEST(ShareLinkInTheShell, ABadLinkSaysInvalidLinkAndOpensNothing) {
  TGuestShell guest;
  ASSERT_TRUE(waitUntil(chartSettingsLoaded));
  QStringList posted;
  QObject::connect(&readProvider(messageRepositoryProvider), &TMessageRepository::messagePosted, &guest.window,
                   [&posted](const TMessage& m) { posted << m.text.en(); });
  THoroscopeQuery parameters = sharedAda().toQueryParameters();
  parameters["lat"] = "91";
  readProvider(appLinkProvider).handleIncomingLink(shellShareLink(parameters));
  ASSERT_TRUE(waitUntil([&posted] { return posted.contains("Invalid link."); }));
  drainEvents();
  const auto* selected = std::get_if<TChartSelectedState>(&readProvider(chartProvider).state());
  EXPECT_FALSE(selected && selected->isShared);
  EXPECT_EQ(answerAddDialogs(false), 0);
}

// The shared chart's identity: who, when, where and in which zone.
void expectSameMomentAndPlace(const THoroscope& opened, const THoroscope& sent) {
  EXPECT_EQ(opened.timeStamp(), sent.timeStamp());
  EXPECT_EQ(opened.timeUnknown(), sent.timeUnknown());
  EXPECT_EQ(opened.timezone(), sent.timezone());
  EXPECT_EQ(opened.location(), sent.location());
  EXPECT_EQ(opened.latitude(), sent.latitude());
  EXPECT_EQ(opened.longitude(), sent.longitude());
  EXPECT_EQ(opened.locationUnknown(), sent.locationUnknown());
  EXPECT_EQ(opened.chartDataCacheKey(), sent.chartDataCacheKey());
}

// Each client is a whole application in its own data folder; the link is all that passes between them.
TEST(ShareLinkInTheShell, ALinkMadeOnOneClientOpensTheSameChartOnAnother) {
  const THoroscope transit(THoroscopeInit{.horoscopeType = THoroscopeType::transit, .name = "Transit",
                                          .timeStamp = TAstroDateTime(2026, 12, 15, 10, 30), .timezone = "America/New_York",
                                          .location = "New York, NY", .latitude = 40.7128, .longitude = -74.006});
  std::optional<THoroscope> stored;
  QString link;
  QString linkWithTransit;
  {
    TGuestShell first;
    ASSERT_TRUE(waitUntil(chartSettingsLoaded));
    const THoroscope ada(THoroscopeInit{.name = "Ada Zo\u00EB+1", .timeStamp = TAstroDateTime(1815, 12, 10, 13, 5),
                                        .timezone = "Europe/London", .location = "Marylebone, London", .latitude = 51.5226,
                                        .longitude = -0.1546, .lastName = "King-Noel & Co"});
    ASSERT_TRUE(await(readProvider(horoscopeProvider).addHoroscope(ada)));
    ASSERT_TRUE(waitUntil([&] {
      for (const THoroscope& h : readProvider(horoscopeProvider).state().horoscopes)
        if (h.id() == ada.id()) stored = h;
      return stored.has_value();
    }));
    link = getShareLink(*stored, false);
    linkWithTransit = getShareLink(*stored, false, transit);
  }

  TGuestShell second;
  ASSERT_TRUE(waitUntil(chartSettingsLoaded));
  ASSERT_EQ(storedNamed(stored->name()), 0);  // another data folder
  const auto openedWhere = [](const auto& check) {
    return waitUntil([&check] {
      const auto* selected = std::get_if<TChartSelectedState>(&readProvider(chartProvider).state());
      return selected && selected->isShared && check(*selected);
    });
  };

  readProvider(appLinkProvider).handleIncomingLink(link);
  ASSERT_TRUE(openedWhere([](const TChartSelectedState& s) { return !s.transitHoroscope; })) << link.toStdString();
  const THoroscope opened = std::get<TChartSelectedState>(readProvider(chartProvider).state()).horoscope;
  EXPECT_EQ(opened.horoscopeType(), THoroscopeType::natal);
  EXPECT_EQ(opened.name(), stored->name());
  EXPECT_EQ(opened.lastName(), stored->lastName());
  expectSameMomentAndPlace(opened, *stored);
  ASSERT_TRUE(waitUntil([] { return answerAddDialogs(false) > 0; }));

  readProvider(appLinkProvider).handleIncomingLink(linkWithTransit);
  ASSERT_TRUE(openedWhere([](const TChartSelectedState& s) { return s.transitHoroscope.has_value(); }))
      << linkWithTransit.toStdString();
  const TChartSelectedState& withTransit = std::get<TChartSelectedState>(readProvider(chartProvider).state());
  EXPECT_EQ(withTransit.horoscope.getFullName(), stored->getFullName());
  expectSameMomentAndPlace(withTransit.horoscope, *stored);
  EXPECT_EQ(withTransit.transitHoroscope->horoscopeType(), THoroscopeType::transit);
  expectSameMomentAndPlace(*withTransit.transitHoroscope, transit);
  ASSERT_TRUE(waitUntil([] { return answerAddDialogs(false) > 0; }));
}

}  // namespace
