// The settings screens for review. Usage:
//   meridova_settings_screens [--theme light|dark] [--lang en|de] [--route LOCATION] [--session guest|account|staff]
//                             [--tap "ROW TITLE"] [--update]
// Runs the real start-up and root in a temporary data folder, in a window as large as the screen, continues as
// a guest and opens the settings location (default /settings). With --session account or staff, the settings
// home and account settings show a signed-in account (staff: owner role) instead; --update publishes a newer
// release; --tap taps the row with that English title once the screen is shown (a dialog or sheet opens).
#include <QApplication>
#include <QCommandLineParser>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include "astro/settings/default_theme.h"
#include "core/locale/localization.h"
#include "core/utils/async.h"
#include "features/authentication/domain/bloc/authentication.notifier.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "features/settings/domain/settings_session.h"
#include "features/settings/settings_pages.h"
#include "shell/domain/router/router.h"
#include "shell/main.h"
#include "uikit/design/design.h"
#include "uikit/widgets/settings_tiles.widget.h"
#include "uikit/widgets/text.widget.h"

namespace {

// A signed-in account whose actions do nothing.
class TReviewSession : public TSettingsSession {
 public:
  class Holder : public TNotifier<TAuthenticationState> {
   public:
    explicit Holder(TAuthenticationState state) : TNotifier(std::move(state)) {}
  };
  explicit TReviewSession(bool staff)
      : m_holder(TAuthenticationState::fromUser(
            TUser{QStringLiteral("review"), QStringLiteral("ada@example.com"), QStringLiteral("ada@example.com")},
            staff ? QList<TUserRole>{{QStringLiteral("review"), TUserRoleType::owner}} : QList<TUserRole>{})) {}
  TNotifier<TAuthenticationState>& holder() override { return m_holder; }
  QFuture<void> logout() override { return readyFuture(); }
  QFuture<void> resetPassword() override { return readyFuture(); }
  QFuture<void> requestEmailChange() override { return readyFuture(); }
  QFuture<void> deleteAccount() override { return readyFuture(); }
  QFuture<void> copyLocalDataToSynced() override { return readyFuture(); }
  QFuture<void> deleteLocalData() override { return readyFuture(); }

 private:
  Holder m_holder;
};

// Puts a view over the review session in place of the routed page's own.
template <class Page, class View>
void replaceView(QWidget* window, const std::function<View*()>& make) {
  const QList<Page*> pages = window->findChildren<Page*>();
  qInfo("Review session over %d page(s)", int(pages.size()));
  for (Page* page : pages) {
    page->view()->hide();
    page->layout()->addWidget(make());
  }
}

void tapRow(QWidget* window, const QString& title) {
  for (TSettingsListTile* tile : window->findChildren<TSettingsListTile*>())
    if (tile->isVisible() && tile->titleText()->translatable().en() == title) {
      tile->click();
      return;
    }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("MeridovaSettingsScreens"));
  QCommandLineParser parser;
  parser.addOptions({{QStringLiteral("theme"), QStringLiteral("light or dark"), QStringLiteral("mode"), QStringLiteral("light")},
                     {QStringLiteral("lang"), QStringLiteral("en or de"), QStringLiteral("code"), QStringLiteral("en")},
                     {QStringLiteral("route"), QStringLiteral("settings location"), QStringLiteral("location"), QStringLiteral("/settings")},
                     {QStringLiteral("session"), QStringLiteral("guest, account or staff"), QStringLiteral("kind"), QStringLiteral("guest")},
                     {QStringLiteral("tap"), QStringLiteral("English title of a row to tap"), QStringLiteral("title")},
                     {QStringLiteral("update"), QStringLiteral("a newer release is published")}});
  parser.process(application);

  QTemporaryDir data;
  if (qEnvironmentVariableIsEmpty("MERIDOVA_DATA_DIR")) qputenv("MERIDOVA_DATA_DIR", data.path().toUtf8());
  const bool dark = parser.value(QStringLiteral("theme")) == QLatin1String("dark");
  const bool german = parser.value(QStringLiteral("lang")) == QLatin1String("de");
  const QString session = parser.value(QStringLiteral("session"));
  const QString route = parser.value(QStringLiteral("route"));
  const QString tap = parser.value(QStringLiteral("tap"));
  const bool update = parser.isSet(QStringLiteral("update"));
  auto review = std::make_shared<TReviewSession>(session == QLatin1String("staff"));

  QMainWindow window;
  window.setGeometry(window.screen()->availableGeometry());
  runMeridovaApp(&window).then(&window, [&, review] {
    TLocalization::setCurrent(german ? QLocale(QLocale::German) : QLocale(QLocale::English));
    if (update)
      TSettingsLinks::instance().latestRelease = [] { return readyFuture(std::optional(TAppRelease{"9.9.0", 1})); };
    readProvider(authenticationProvider).loginAsGuest().then(&window, [&, review] {
      QFuture<void> themed = dark ? readProvider(horoscopeThemeProvider).setCurrentTheme(defaultHoroscopeThemeDark())
                                  : readyFuture();
      themed.then(&window, [&, review] {
        TLocalization::setCurrent(german ? QLocale(QLocale::German) : QLocale(QLocale::English));
        readProvider(routerProvider).go(route);
        QTimer::singleShot(1500, &window, [&, review] {
          if (session != QLatin1String("guest")) {
            replaceView<TSettingsPage, TSettingsView>(&window, [review] { return new TSettingsView({.session = review.get()}); });
            replaceView<TAccountSettingsPage, TAccountSettingsView>(
                &window, [review] { return new TAccountSettingsView(review.get()); });
          }
          if (!tap.isEmpty()) QTimer::singleShot(300, &window, [&window, tap] { tapRow(&window, tap); });
        });
      });
    });
  });
  window.show();
  return application.exec();
}
