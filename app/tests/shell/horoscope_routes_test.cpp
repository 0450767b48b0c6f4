// The add and edit pages open with the arguments their routes carry; opened as links, they show the error page.
#include <gtest/gtest.h>

#include "features/horoscopes/domain/bloc/horoscope.notifier.h"
#include "features/horoscopes/horoscopes.routes.h"
#include "features/horoscopes/ui/horoscope_form.page.h"
#include "shell/domain/router/router.h"
#include "shell/ui/error.page.h"
#include "shell/ui/router/router_view.widget.h"
#include "shell/guest_shell.h"

namespace {

// Leaving out a field the route cannot do without does not compile.
template <class TRoute>
concept CEditWithoutHoroscope = requires(HoroscopeNotifier* horoscopes) { TRoute{.horoscopes = horoscopes}; };
template <class TRoute>
concept CEditComplete = requires(HoroscopeNotifier* horoscopes, THoroscope horoscope) {
  TRoute{.horoscopes = horoscopes, .horoscope = horoscope};
};
static_assert(!CEditWithoutHoroscope<TEditHoroscopeRoute>);
static_assert(CEditComplete<TEditHoroscopeRoute>);
static_assert(!std::is_default_constructible_v<TAddHoroscopeRoute>);

std::unique_ptr<QWidget> shownPage(TRouter& router) {
  return std::unique_ptr<QWidget>(buildRoutePage(router, *router.current(), nullptr));
}

TEST(HoroscopeRoutes, OpenWithTheirArgumentsAndShowTheErrorPageAsLinks) {
  TGuestShell app;
  TRouter& router = *app.router;
  HoroscopeNotifier* horoscopes = &readProvider(horoscopeProvider);

  for (const QString link : {"/horoscopes/add", "/horoscopes/edit"}) {
    SCOPED_TRACE(link.toStdString());
    router.go(link);
    ASSERT_EQ(router.currentRoutePath(), link);
    EXPECT_TRUE(qobject_cast<TErrorPage*>(shownPage(router).get()));
  }

  router.go("/horoscopes");
  router.push(TAddHoroscopeRoute{.horoscopes = horoscopes});
  EXPECT_EQ(router.currentRouteName(), "add_horoscope");
  EXPECT_TRUE(qobject_cast<TAddHoroscopePage*>(shownPage(router).get()));

  router.pop();
  router.push(TEditHoroscopeRoute{.horoscopes = horoscopes, .horoscope = THoroscope::fromJson(QVariantMap{{"name", "Ada"}})});
  EXPECT_EQ(router.currentRouteName(), "edit_horoscope");
  EXPECT_TRUE(qobject_cast<TEditHoroscopePage*>(shownPage(router).get()));

  // Arguments made for another route are none for this one.
  router.replace(TAddHoroscopeRoute{.horoscopes = horoscopes});
  EXPECT_EQ(router.current()->arguments.as<TEditHoroscopeRoute>(), nullptr);
}

}  // namespace
