// The settings screens for review. Usage:
//   meridova_settings_screens [--theme light|dark] [--lang en|de] [--route LOCATION] [--tap "ROW TITLE"] [--update]
//                             [--user EMAIL [--staff]]
// Runs the real start-up and root in a temporary data folder, in a window as large as the screen, continues as
// a guest and opens the settings location (default /settings); --update publishes a newer release; --tap taps
// the row with that English title once the screen is shown (a dialog or sheet opens).
//   --demo: a theme "Demo" made from the light built-in with recoloured signs and aspects and Pluto's third
//           symbol, saved, and a sample chart open (the picker's Preview shows it);
//   --picker ID[:PROPERTY]: the colour picker of that object (or of a chart colour of "chart") on top;
//   --preview: then its chart preview.
//   --user EMAIL: the settings home and the account settings as that signed-in account sees them (--staff:
//           with the owner role); their actions only pretend.
#include <QApplication>
#include <QCommandLineParser>
#include <QMainWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include "astro/chart/aspect.h"
#include "astro/chart/factor.h"
#include "astro/chart/object.h"
#include "astro/chart/place.h"
#include "astro/settings/default_theme.h"
#include "features/chart/domain/bloc/chart.notifier.h"
#include "features/horoscopes/data/horoscope.model.h"
#include "features/settings/ui/theme/theme_actions.h"
#include "core/app_settings/app_settings.notifier.h"
#include "core/locale/localization.h"
#include "core/utils/async.h"
#include "features/authentication/domain/bloc/authentication.notifier.h"
#include "features/settings/domain/bloc/horoscope_configuration.notifier.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "features/settings/domain/settings_session.h"
#include "features/settings/settings_pages.h"
#include "shell/domain/router/router.h"
#include "shell/main.h"
#include "uikit/design/design.h"
#include "uikit/widgets/settings_tiles.widget.h"
#include "uikit/widgets/text.widget.h"

namespace {

// The settings screens' session of a signed-in account; its actions do nothing.
class TReviewSession : public TSettingsSession {
 public:
  class Holder : public TNotifier<TAuthenticationState> {
   public:
    explicit Holder(TAuthenticationState state) : TNotifier(std::move(state)) {}
  };
  explicit TReviewSession(TAuthenticationState state) : m_holder(std::move(state)) {}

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

void showAsAccount(const QString& email, bool staff) {
  QList<TUserRole> roles;
  if (staff) roles << TUserRole{QStringLiteral("review-user"), TUserRoleType::owner};
  static TReviewSession* session = new TReviewSession(
      TAuthenticationState::fromUser(TUser{QStringLiteral("review-user"), email, email}, roles));
  TRouter::registerPage("settings", [](const TRoutePage&, QWidget* parent) -> QWidget* {
    return new TSettingsPage({.session = session}, parent);
  });
  TRouter::registerPage("account_settings", [](const TRoutePage&, QWidget* parent) -> QWidget* {
    return new TAccountSettingsPage(session, nullptr, parent);
  });
}

void tapRow(QWidget* window, const QString& title) {
  for (TSettingsListTile* tile : window->findChildren<TSettingsListTile*>())
    if (tile->isVisible() && tile->titleText()->translatable().en() == title) {
      tile->click();
      return;
    }
}

// Recolours the signs and aspects of the current theme and picks Pluto's third symbol.
void demoEdit(THoroscopeTheme& theme) {
  const QList<QColor> palette = {QColor(0xC6, 0x28, 0x28), QColor(0x2E, 0x7D, 0x32), QColor(0xF9, 0xA8, 0x25),
                                 QColor(0x15, 0x65, 0xC0)};
  int i = 0;
  for (const TSign* sign : TSign::instances().values()) {
    sign->setColor(theme, palette[i % palette.size()]);
    sign->setBackgroundColor(theme, QColor(palette[i % palette.size()].red(), palette[i % palette.size()].green(),
                                           palette[i % palette.size()].blue(), 40));
    ++i;
  }
  for (const TAspect* aspect : TMajorAspect::instances().values()) aspect->setColor(theme, QColor(0x6A, 0x1B, 0x9A));
  TPlanet::pluto().setSymbolNr(theme, 2);
}

THoroscope settingsScreensSample() {
  return THoroscope({.horoscopeType = THoroscopeType::natal,
                     .name = QStringLiteral("Ada"),
                     .timeStamp = TAstroDateTime(1990, 6, 15, 14, 30),
                     .timezone = QStringLiteral("Europe/Berlin"),
                     .location = QStringLiteral("Berlin, Germany"),
                     .latitude = 52.52,
                     .longitude = 13.405,
                     .userId = QStringLiteral("00000000-0000-0000-0000-000000000000")});
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("MeridovaSettingsScreens"));
  QCommandLineParser parser;
  parser.addOptions({{QStringLiteral("theme"), QStringLiteral("light or dark"), QStringLiteral("mode"), QStringLiteral("light")},
                     {QStringLiteral("lang"), QStringLiteral("en or de"), QStringLiteral("code"), QStringLiteral("en")},
                     {QStringLiteral("route"), QStringLiteral("settings location"), QStringLiteral("location"), QStringLiteral("/settings")},
                     {QStringLiteral("tap"), QStringLiteral("English title of a row to tap"), QStringLiteral("title")},
                     {QStringLiteral("update"), QStringLiteral("a newer release is published")},
                     {QStringLiteral("demo"), QStringLiteral("a saved, recoloured theme and an open chart")},
                     {QStringLiteral("picker"), QStringLiteral("object id, optionally :property"), QStringLiteral("id")},
                     {QStringLiteral("preview"), QStringLiteral("with --picker: opens the chart preview")},
                     {QStringLiteral("user"), QStringLiteral("signed-in account's e-mail"), QStringLiteral("email")},
                     {QStringLiteral("staff"), QStringLiteral("the account has the owner role")}});
  parser.process(application);

  QTemporaryDir data;
  if (qEnvironmentVariableIsEmpty("MERIDOVA_DATA_DIR")) qputenv("MERIDOVA_DATA_DIR", data.path().toUtf8());
  const bool dark = parser.value(QStringLiteral("theme")) == QLatin1String("dark");
  const bool german = parser.value(QStringLiteral("lang")) == QLatin1String("de");
  const QString route = parser.value(QStringLiteral("route"));
  const QString tap = parser.value(QStringLiteral("tap"));
  const bool update = parser.isSet(QStringLiteral("update"));
  const bool demo = parser.isSet(QStringLiteral("demo"));
  const bool preview = parser.isSet(QStringLiteral("preview"));
  const QStringList picker = parser.value(QStringLiteral("picker")).split(u':', Qt::SkipEmptyParts);
  const QString user = parser.value(QStringLiteral("user"));
  const bool staff = parser.isSet(QStringLiteral("staff"));

  QMainWindow window;
  window.setGeometry(window.screen()->availableGeometry());
  runMeridovaApp(&window).then(&window, [&] {
    readProvider(appSettingsProvider).setLocale(TAppLocale::canonical(german ? "de" : "en"));
    if (!user.isEmpty()) showAsAccount(user, staff);
    if (update)
      TSettingsLinks::instance().latestRelease = [] { return readyFuture(std::optional(TAppRelease{"9.9.0", 1})); };
    continueWhileAlive(readProvider(authenticationProvider).loginAsGuest(), &window, [&] {
      QFuture<void> themed = dark ? readProvider(horoscopeThemeProvider).setCurrentTheme(defaultHoroscopeThemeDark())
                                  : readyFuture();
      continueWhileAlive(themed, &window, [&] {
        readProvider(appSettingsProvider).setLocale(TAppLocale::canonical(german ? "de" : "en"));
        HoroscopeThemeNotifier& themes = readProvider(horoscopeThemeProvider);
        if (demo) {
          // After the guest's themes are loaded; the new theme is current once the store lists it.
          auto* poll = new QTimer(&window);
          QObject::connect(poll, &QTimer::timeout, poll, [&themes, poll, created = false]() mutable {
            if (!themes.state().isLoaded()) return;
            if (!created) {
              created = true;
              themes.createTheme(QStringLiteral("Demo"));
              return;
            }
            if (themes.state().currentTheme.name() != QLatin1String("Demo")) return;
            poll->deleteLater();
            editHoroscopeTheme(themes, demoEdit);
            themes.updateTheme();
            readProvider(chartProvider)
                .selectHoroscope(settingsScreensSample(),
                                 readProvider(horoscopeConfigurationProvider).state().currentConfiguration,
                                 themes.state().currentTheme, {.reCalculate = true, .skipNavigation = true});
          });
          poll->start(200);
        }
        readProvider(routerProvider).go(route);
        if (!picker.isEmpty()) {
          QTimer::singleShot(1500, &window, [picker] {
            TColorPickerRequest request{.object = &TObject::get(picker.first())};
            if (picker.size() > 1) request.propertyId = picker[1];
            const int index = request.propertyId ? 5 : 0;
            if (const auto& push = TSettingsLinks::instance().pushColorPicker)
              push(QString::fromLatin1(kColorPickerRouteNames[index].data()), request);
          });
        }
      });
    });
  });
  window.show();
  // Once the start-up and the route have settled.
  QTimer::singleShot(6000, &window, [&] {
    if (!tap.isEmpty()) QTimer::singleShot(300, &window, [&window, tap] { tapRow(&window, tap); });
    if (preview)
      for (TColorPickerView* view : window.findChildren<TColorPickerView*>())
        if (auto* button = qobject_cast<QAbstractButton*>(view->previewButton())) button->click();
  });
  return application.exec();
}
