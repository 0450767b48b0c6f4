// The account pages on their own, for review and screenshots. Usage:
//   meridova_account_pages [--page login|register] [--theme light|dark] [--lang en|de]
//                          [--pending EMAIL] [--prefill EMAIL] [--check] [--size WxH]
// --pending shows the sign-up page waiting for the confirmation of EMAIL; --prefill stores EMAIL as the last
// sign-in address before the page opens; --check submits the empty form so its checks show. The pages run on
// a session of this program: a sign-in or registration only pretends (the tests run them against the
// backend stand-in). The theme and language buttons switch the whole window, as the application root does.
#include <QApplication>
#include <QCommandLineParser>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include "core/shared_preferences/shared_prefs.data_source.h"
#include "core/app_settings/app_settings.repository.h"
#include "core/app_settings/app_settings.notifier.h"
#include "uikit/screen/screen.notifier.h"
#include "features/authentication/domain/authentication.strings.h"
#include "features/authentication/domain/authentication_actions.h"
#include "features/authentication/domain/bloc/login_form/login_form.notifier.h"
#include "features/authentication/domain/bloc/register_form/register_form.notifier.h"
#include "features/authentication/ui/authentication_navigation.h"
#include "features/authentication/ui/pages/sign_in.page.h"
#include "features/authentication/ui/pages/sign_up.page.h"
#include "features/authentication/ui/widgets/login_form.widget.h"
#include "features/authentication/ui/widgets/register_form.widget.h"
#include "core/providers/core_providers.h"
#include "uikit/uikit_providers.h"
#include "../common/review_settings.h"
#include "uikit/design/design.h"
#include "core/locale/general.strings.h"
#include "core/locale/localization.h"
#include "uikit/widgets/submit_button.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/widget_theme.h"
#include "core/utils/async.h"
#include "core/utils/logger.h"
#include "core/utils/package_info.h"

namespace {

// A session that only pretends: a sign-in or registration runs for a second, then a sign-in succeeds and a
// registration waits for its confirmation.
class TDemoSession : public TAuthenticationActions {
 public:
  // A notifier whose state the session can set from outside through publish(); it starts signed
  // out.
  class Holder : public TNotifier<TAuthenticationState> {
   public:
    Holder() : TNotifier(TAuthenticationState::signedOut()) {}
    void publish(const TAuthenticationState& s) { setState(s); }
  };
  TNotifier<TAuthenticationState>& holder() override { return m_holder; }
  void publish(const TAuthenticationState& s) { m_holder.publish(s); }

  // The returned future is already finished, so the outcome arrives only through holder(): loading
  // at once, the user a second later. The password is ignored, so any pair signs in.
  QFuture<void> login(const QString& email, const QString&) override {
    m_holder.publish(TAuthenticationState::loading());
    // With m_holder as the timer's context, destroying the session also drops a pending shot, so
    // the captured `this` is not used after its end.
    QTimer::singleShot(1000, &m_holder, [this, email] {
      m_holder.publish(TAuthenticationState::fromUser({QStringLiteral("demo"), email, email}));
    });
    return readyFuture();
  }
  // Ends in the same state that --pending publishes at the start. The window's handler changes
  // pages only from "login" and "root", so the sign-up page stays open to show it.
  QFuture<void> register_(const QString& email, const QString&, bool) override {
    m_holder.publish(TAuthenticationState::loading());
    QTimer::singleShot(1000, &m_holder, [this, email] { m_holder.publish(TAuthenticationState::pendingVerification(email)); });
    return readyFuture();
  }
  // Unlike login(), this publishes its final state at once, without a loading state or a timer.
  QFuture<void> loginAsGuest() override {
    m_holder.publish(TAuthenticationState::guest());
    return readyFuture();
  }
  QFuture<void> reset() override {
    m_holder.publish(TAuthenticationState::signedOut());
    return readyFuture();
  }
  // Leaves the state alone; the finished future is the caller's only answer.
  QFuture<void> resetPassword(const QString&) override { return readyFuture(); }

 private:
  Holder m_holder;
};

// The window: the page of the current route, painted in the scaffold colour; the screen class follows its
// width; a signed-in session leaves the sign-in page for a plain page that tells who is working.
class TAccountPagesWindow : public QWidget {
 public:
  // The deps are copied but hold plain pointers, so the session, settings and screen must outlive
  // the window; main() declares them before it.
  TAccountPagesWindow(TAuthenticationPageDeps deps, std::function<void()> logout)
      : m_deps(deps), m_logout(std::move(logout)), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    // paintEvent() reads the theme afresh each time, so a repaint is enough to follow a theme
    // change.
    TWidgetTheme::watch(this, [this] { update(); });
    // The window shows one page at a time and keeps no history, so replacing a route and going to
    // one are the same here.
    TAuthenticationNavigation::set({.replaceNamed = [this](QWidget*, const QString& name) { open(name); },
                                    .goNamed = [this](QWidget*, const QString& name) { open(name); }});
    // The route is compared as well as the status, so that a further change in the same session
    // does not rebuild the page. For example, a sign-in on "login" opens "root"; there another
    // authenticated state matches neither branch, and signing out leads back to "login".
    connect(&m_deps.authentication->holder(), &TNotifierBase::changed, this, [this] {
      const TAuthenticationState& s = m_deps.authentication->state();
      // As the shell does: an opened session leaves the sign-in page; a closed one returns to it.
      if (s.status == TAuthenticationStatus::authenticated && m_route == QLatin1String("login")) open(QStringLiteral("root"));
      else if (s.status == TAuthenticationStatus::unauthenticated && m_route == QLatin1String("root")) open(QStringLiteral("login"));
    });
  }

  // Any name other than "register" and "root" shows the sign-in page, but m_route keeps the name
  // as given, and the session handler knows that page only as "login".
  void open(const QString& route) {
    m_route = route;
    // Deleted later, not at once, because the call can come from a button on this very page:
    // sign-out runs m_logout, whose new state leads back here. On the first call there is no page
    // yet.
    if (m_page) m_page->deleteLater();
    if (route == QLatin1String("register")) m_page = new TSignUpPage(m_deps);
    else if (route == QLatin1String("root")) m_page = signedInPage();
    else m_page = new TSignInPage(m_deps);
    // The pages are created without a parent; the layout makes them children of the window, which
    // then owns them, and shows them if the window is already visible.
    m_layout->addWidget(m_page);
  }
  QWidget* page() const { return m_page; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), TWidgetTheme::theme(this).scaffoldBackgroundColor);
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    m_deps.screen->setConstraints(size());
  }

 private:
  // The text is taken from the session's state at the time of the call and does not follow later
  // changes. The box has no parent until open() adds it to the layout.
  QWidget* signedInPage() {
    auto* box = new QWidget();
    auto* column = new QVBoxLayout(box);
    const TAuthenticationState& s = m_deps.authentication->state();
    const QString who = s.isGuest ? QStringLiteral("Signed in as a guest") : QStringLiteral("Signed in as ") + s.user.email;
    // This stretch and the equal one at the end centre the label and button vertically.
    column->addStretch(1);
    auto* label = new TText(asTranslatable(who), TText::role(&TTextTheme::headlineSmall));
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    column->addSpacing(16);
    column->addWidget(new TSubmitButton(TAuthenticationStrings::sign_out, m_logout, false), 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
  }

  TAuthenticationPageDeps m_deps;
  // Holds a share of the session through its capture, and is handed to each sign-out button.
  std::function<void()> m_logout;
  QVBoxLayout* m_layout;
  QPointer<QWidget> m_page;
  // The name last given to open(), which decides whether a session change switches the page.
  QString m_route;
};

}  // namespace

int main(int argc, char** argv) {
  // Declared first and so destroyed last: the folder is removed only after the window and the
  // other locals are gone.
  QTemporaryDir data;
  qputenv("MERIDOVA_DATA_DIR", data.path().toUtf8());
  qputenv("MERIDOVA_QUIET_LOG", "1");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("MeridovaAccountPages"));
  QCommandLineParser parser;
  // The options with a default can be read directly; pending, prefill and check have none, so
  // isSet() tells whether they were given.
  parser.addOptions({{QStringLiteral("page"), QStringLiteral("login or register"), QStringLiteral("name"), QStringLiteral("login")},
                     {QStringLiteral("theme"), QStringLiteral("light or dark"), QStringLiteral("mode"), QStringLiteral("light")},
                     {QStringLiteral("lang"), QStringLiteral("en or de"), QStringLiteral("code"), QStringLiteral("en")},
                     {QStringLiteral("pending"), QStringLiteral("Registration waiting for EMAIL"), QStringLiteral("email")},
                     {QStringLiteral("prefill"), QStringLiteral("Last sign-in address"), QStringLiteral("email")},
                     {QStringLiteral("check"), QStringLiteral("Submit the empty form")},
                     {QStringLiteral("size"), QStringLiteral("Window size"), QStringLiteral("WxH"), QStringLiteral("1400x900")}});
  parser.process(app);

  const TReviewSettings review = makeReviewSettings(
      data.path(), parser.value(QStringLiteral("theme")) == QLatin1String("dark"), parser.value(QStringLiteral("lang")),
      [&parser](TAppSettingsRepository& repository) {
        // Waits for the write to finish, so the address is stored before the callback returns.
        if (parser.isSet(QStringLiteral("prefill")))
          repository.setLastLoginEmail(parser.value(QStringLiteral("prefill"))).waitForFinished();
      });
  // The names bind to the members of `review` by position, so their order must match the order in
  // TReviewSettings.
  const auto& [design, settingsRepository, packageInfo, settings, screen] = review;

  // Held as the interface that the provider and pages take; the casts below are valid because the
  // object is always a TDemoSession, and only that type has publish().
  std::shared_ptr<TAuthenticationActions> session = std::make_shared<TDemoSession>();
  std::function<void()> logout = [session] { static_cast<TDemoSession&>(*session).publish(TAuthenticationState::signedOut()); };
  if (parser.isSet(QStringLiteral("pending")))
    static_cast<TDemoSession&>(*session).publish(TAuthenticationState::pendingVerification(parser.value(QStringLiteral("pending"))));

  // Set before the window builds a page. The overrides hold the same objects that the window gets
  // as deps, so code that asks a provider and code that uses the deps see one session and one set
  // of settings.
  setGlobalContainer(std::make_unique<TServiceContainer>(std::initializer_list<TProviderOverride>{
      designProvider.overrideWith(design), packageInfoProvider.overrideWith(packageInfo),
      appSettingsRepositoryProvider.overrideWith(settingsRepository), screenProvider.overrideWith(screen),
      appSettingsProvider.overrideWith(settings), authenticationActionsProvider.overrideWith(session)}));

  TAccountPagesWindow window({.authentication = session.get(), .settings = settings.get(), .screen = screen.get()}, logout);
  window.setWindowTitle(QStringLiteral("Meridova"));
  // "1400x900" splits into "1400" and "900". A part that is missing or not a number counts as 0,
  // so "800" gives a width of 800 and a height of 0.
  const QStringList size = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
  window.resize(size.value(0).toInt(), size.value(1).toInt());
  // A hidden window gets its resize event only when it is shown, so the screen is told the size
  // here, before open() builds the first page.
  screen->setConstraints(window.size());
  // The first page depends on --page alone; --pending sets only the session's state. Any value but
  // "register" opens the sign-in page.
  window.open(parser.value(QStringLiteral("page")) == QLatin1String("register") ? QStringLiteral("register")
                                                                                : QStringLiteral("login"));
  window.show();
  if (parser.isSet(QStringLiteral("check"))) {
    // Runs once the event loop has had time to show the page. Only the form of the open page is
    // found; the other search gives null and is skipped.
    QTimer::singleShot(300, &window, [&window] {
      if (auto* form = window.page()->findChild<TLoginForm*>()) form->submit();
      if (auto* form = window.page()->findChild<TRegisterForm*>()) form->submit();
    });
  }
  return app.exec();
}
