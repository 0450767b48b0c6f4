// Import links of configurations and themes, web or app form, reach their import page with the link's id.
#include <gtest/gtest.h>

#include <QUrl>

#include "features/authentication/domain/bloc/authentication.notifier.h"
#include "features/import_export/import_export_pages.h"
#include "shell/domain/bloc/app_link/app_link.notifier.h"
#include "shell/domain/router/router.h"
#include "shell/guest_shell.h"
#include "shell/ui/router/router_view.widget.h"

namespace {

// Follows each link from the notifier through the router to the built page, so that an id lost or
// left encoded at either step shows up.
TEST(SettingsImportLinks, ReachTheImportPageWithTheLinksId) {
  TGuestShell app;
  // Waits for the guest session first, since a signed-out user would be redirected to the sign-in
  // page.
  await(readProvider(authenticationProvider).loginAsGuest());
  TRouter& router = readProvider(routerProvider);
  struct Case {
    QString link;
    QString route;
    std::optional<QString> id;
  };
  // In "c%202" the escape %20 is a space and the last 2 belongs to the id, giving "c 2".
  const QList<Case> cases{
      {"https://meridova.app/settings/configuration/import?id=c-1", "import_configuration", "c-1"},
      {"meridova://settings/configuration/import?id=c%202", "import_configuration", "c 2"},
      {"https://meridova.app/settings/theme/import?id=t-1", "import_theme", "t-1"},
      {"meridova://settings/theme/import?id=t-2", "import_theme", "t-2"},
      {"meridova://settings/theme/import", "import_theme", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link.toStdString());
    readProvider(appLinkProvider).handleIncomingLink(c.link);
    // The route name alone is not enough: neighbouring rows share a route, so the page of the row
    // before would already match. The id, or its absence in the last row, tells the new location
    // apart.
    const auto arrived = [&] {
      if (!router.current() || router.currentRouteName() != c.route) return false;
      const QUrlQuery query = router.current()->query();
      return c.id ? query.queryItemValue("id", QUrl::FullyDecoded) == *c.id : !query.hasQueryItem("id");
    };
    ASSERT_TRUE(waitUntil(arrived)) << router.current()->location.toStdString();
    // Built without a parent, so the unique_ptr owns the widget and deletes it before the next
    // link.
    std::unique_ptr<QWidget> page(buildRoutePage(router, *router.current(), nullptr));
    if (c.route == "import_configuration") {
      auto* shown = qobject_cast<TImportConfigurationPage*>(page.get());
      ASSERT_TRUE(shown);
      EXPECT_EQ(shown->configurationId(), c.id);
    } else {
      auto* shown = qobject_cast<TImportThemePage*>(page.get());
      ASSERT_TRUE(shown);
      EXPECT_EQ(shown->themeId(), c.id);
    }
  }
}

}  // namespace
