#include "shell/ui/app_routes.h"

#include <QPointer>

#include "shell/domain/router/router.h"
#include "shell/ui/shell/shell_screens.h"
#include "features/authentication/ui/authentication_navigation.h"
#include "features/authentication/ui/pages/email_link.pages.h"
#include "features/authentication/ui/pages/sign_in.page.h"
#include "features/authentication/ui/pages/sign_up.page.h"
#include "features/chart/ui/chart.view.h"
#include "features/chart/ui/chart_shell.view.h"
#include "features/chart/domain/bloc/chart.notifier.h"
#include "features/chart/domain/bloc/timer/timer.notifier.h"
#include "features/horoscopes/domain/bloc/horoscope.notifier.h"
#include "features/horoscopes/ui/horoscope_form.page.h"
#include "features/horoscopes/ui/horoscope_navigation.h"
#include "features/horoscopes/ui/list/horoscopes.page.h"
#include "core/utils/logger.h"

// Horoscopes travel in the extra map of a navigation.
Q_DECLARE_METATYPE(std::optional<THoroscope>)

namespace {

template <class T>
T* appRouteObject(const TRoutePage& page, const char* key) {
  if (!page.extra) return nullptr;
  return qobject_cast<T*>(page.extra->value(QString::fromLatin1(key)).value<QObject*>());
}

QVariant appRouteValue(QObject* object) { return QVariant::fromValue(object); }

std::optional<THoroscope> appRouteHoroscope(const TRoutePage& page) {
  if (!page.extra) return std::nullopt;
  return page.extra->value(QStringLiteral("horoscope")).value<std::optional<THoroscope>>();
}

void registerHoroscopeRoutes() {
  TRouter::registerPage("horoscopes", [](const TRoutePage&, QWidget* parent) -> QWidget* {
    return new THoroscopesPage(nullptr, parent);
  });
  TRouter::registerPage("add_horoscope", [](const TRoutePage& page, QWidget* parent) -> QWidget* {
    auto* bloc = appRouteObject<HoroscopeNotifier>(page, "horoscopeBloc");
    if (!bloc) {
      logger().app().e(QStringLiteral("add_horoscope needs horoscopeBloc"));
      return nullptr;
    }
    return new TAddHoroscopePage(bloc, appRouteHoroscope(page), nullptr, {}, parent);
  });
  TRouter::registerPage("edit_horoscope", [](const TRoutePage& page, QWidget* parent) -> QWidget* {
    auto* bloc = appRouteObject<HoroscopeNotifier>(page, "horoscopeBloc");
    const bool complete = bloc && appRouteObject<ChartNotifier>(page, "chartBloc") &&
                          appRouteObject<TTimerNotifier>(page, "timerCubit") &&
                          appRouteHoroscope(page).has_value() &&
                          page.extra->contains("isTimerEdit");
    if (!complete) {
      logger().app().e(QStringLiteral("edit_horoscope needs horoscopeBloc, chartBloc, timerCubit, horoscope and isTimerEdit"));
      return nullptr;
    }
    return new TEditHoroscopePage(bloc, *appRouteHoroscope(page), nullptr, {}, parent);
  });

  THoroscopeNavigation::pushAddHoroscope() = [](QWidget*, HoroscopeNotifier* bloc) {
    readProvider(routerProvider).pushNamed("add_horoscope", QVariantMap{{"horoscopeBloc", appRouteValue(bloc)}});
  };
  THoroscopeNavigation::pushEditHoroscope() = [](QWidget*, HoroscopeNotifier* bloc, const THoroscope& horoscope) {
    readProvider(routerProvider)
        .pushNamed("edit_horoscope",
                   QVariantMap{{"horoscopeBloc", appRouteValue(bloc)},
                               {"chartBloc", appRouteValue(&readProvider(chartProvider))},
                               {"timerCubit", appRouteValue(&readProvider(horoscopeTimerProvider))},
                               {"horoscope", QVariant::fromValue(std::optional<THoroscope>(horoscope))},
                               {"isTimerEdit", false}});
  };
}

// The chart: its own route on narrow windows, the middle pane and the side panel on wide ones.
void registerChartRoutes() {
  TRouter::registerPage("chart", [](const TRoutePage&, QWidget* parent) -> QWidget* {
    return new TChartView(false, {}, parent);
  });
  TShellScreens::instance().desktopChart = [](QWidget* parent) -> QWidget* { return new TChartView(true, {}, parent); };
  TShellScreens::instance().chartPanel = [](bool inPanelCard, QWidget* parent) -> QWidget* {
    return new TChartShellView(inPanelCard, nullptr, parent);
  };
}

// A page that account mails link to, reading its token from the location that opened it.
template <class Page>
void registerEmailLinkRoute(const QString& key) {
  TRouter::registerPage(key, [](const TRoutePage& page, QWidget* parent) -> QWidget* {
    auto* widget = new Page(std::nullopt, QString(), parent);
    const QUrlQuery query = page.query();
    widget->setQuerySource([query](const QString& name) -> std::optional<QString> {
      if (!query.hasQueryItem(name)) return std::nullopt;
      return query.queryItemValue(name, QUrl::FullyDecoded);
    });
    return widget;
  });
}

// The sign-in and sign-up pages; their links replace the page, the link pages' button starts afresh.
void registerAccountRoutes() {
  TRouter::registerPage("login", [](const TRoutePage&, QWidget* parent) -> QWidget* { return new TSignInPage({}, parent); });
  TRouter::registerPage("register", [](const TRoutePage&, QWidget* parent) -> QWidget* { return new TSignUpPage({}, parent); });
  registerEmailLinkRoute<TVerifySignupPage>("verify-signup");
  registerEmailLinkRoute<TVerifyPasswordResetPage>("password-reset");
  registerEmailLinkRoute<TVerifyEmailChangePage>("email-change");
  registerEmailLinkRoute<TCompleteEmailChangePage>("complete-email-change");
  registerEmailLinkRoute<TVerifyAccountDeletionPage>("/verify-delete-account");
  TAuthenticationNavigation::set(
      {.replaceNamed = [](QWidget*, const QString& name) { readProvider(routerProvider).replaceNamed(name); },
       .goNamed = [](QWidget*, const QString& name) { readProvider(routerProvider).goNamed(name); }});
}

}  // namespace

void registerAppRoutes() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  registerAccountRoutes();
  registerHoroscopeRoutes();
  registerChartRoutes();
}
