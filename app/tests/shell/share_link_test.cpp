// A share link reaching the running application opens its chart in the shell, marked as shared, and asks
// whether it goes into the user's list; a bad one says so and opens nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QUrlQuery>

#include "core/message/message.repository.h"
#include "core/providers/core_providers.h"
#include "shell/domain/bloc/app_link/app_link.notifier.h"
#include "features/chart/domain/bloc/chart.notifier.h"
#include "features/horoscopes/domain/bloc/horoscope.notifier.h"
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
  spin(300);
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
  spin(300);
  const auto* selected = std::get_if<TChartSelectedState>(&readProvider(chartProvider).state());
  EXPECT_FALSE(selected && selected->isShared);
  EXPECT_EQ(answerAddDialogs(false), 0);
}

}  // namespace
