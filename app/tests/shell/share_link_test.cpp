// A share link reaching the running application opens its chart in the shell, marked as shared.
#include <gtest/gtest.h>

#include <QUrlQuery>

#include "shell/domain/bloc/app_link/app_link.notifier.h"
#include "features/chart/domain/bloc/chart.notifier.h"
#include "features/settings/domain/bloc/horoscope_configuration.notifier.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "shell/guest_shell.h"

namespace {

TEST(ShareLinkInTheShell, OpensTheSharedChartOnceTheChartSettingsAreThere) {
  TGuestShell guest;
  ASSERT_TRUE(waitUntil([] {
    return readProvider(horoscopeConfigurationProvider).state().isLoaded() &&
           readProvider(horoscopeThemeProvider).state().isLoaded();
  }));

  const THoroscope shared(THoroscopeInit{.name = "Shared Ada", .timeStamp = TAstroDateTime(1990, 1, 15, 9, 41),
                                         .timezone = "Europe/Berlin", .location = "Berlin", .latitude = 52.52,
                                         .longitude = 13.4});
  QUrlQuery query;
  const THoroscopeQuery parameters = shared.toQueryParameters();
  for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
    query.addQueryItem(it.key(), QString::fromLatin1(QUrl::toPercentEncoding(it.value())));
  readProvider(appLinkProvider).handleIncomingLink("meridova://horoscopes/share?" + query.toString(QUrl::FullyEncoded));

  // The desktop may have opened the astro clock first; the shared chart replaces it.
  ASSERT_TRUE(waitUntil([] {
    const auto* selected = std::get_if<TChartSelectedState>(&readProvider(chartProvider).state());
    return selected && selected->horoscope.name() == "Shared Ada";
  }));
  EXPECT_TRUE(std::get<TChartSelectedState>(readProvider(chartProvider).state()).isShared);
}

}  // namespace
