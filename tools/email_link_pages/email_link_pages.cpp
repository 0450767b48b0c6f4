// The e-mail link pages on their own, for review and screenshots. Usage:
//   meridova_email_link_pages --page verify-signup|complete-email-change|verify-delete-account|password-reset|
//                                    email-change
//                             [--state form|confirm|success|failure] [--error TEXT]
//                             [--theme light|dark] [--lang en|de] [--size WxH] [--signed-in]
// "form" shows a form page before submission, "confirm" the deletion page asking before it deletes; "success"
// and "failure" show the outcomes (with --error as the failure's text). Nothing is sent anywhere.
#include <QApplication>
#include <QCommandLineParser>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "core/shared_preferences/shared_prefs.data_source.h"
#include "core/app_settings/app_settings.repository.h"
#include "core/app_settings/app_settings.notifier.h"
#include "uikit/screen/screen.notifier.h"
#include "features/authentication/domain/authentication_actions.h"
#include "features/authentication/ui/pages/email_link.pages.h"
#include "core/providers/core_providers.h"
#include "uikit/uikit_providers.h"
#include "../common/review_settings.h"
#include "uikit/design/design.h"
#include "core/locale/localization.h"
#include "uikit/widgets/widget_theme.h"
#include "core/utils/async.h"
#include "core/utils/logger.h"
#include "core/utils/package_info.h"

namespace {

// A session that stays as it is told.
class TFixedSession : public TAuthenticationActions {
 public:
  // Hands the starting state to the notifier base, so that the session can own its notifier as a
  // plain member.
  class Holder : public TNotifier<TAuthenticationState> {
   public:
    explicit Holder(TAuthenticationState s) : TNotifier(std::move(s)) {}
  };
  explicit TFixedSession(TAuthenticationState s) : m_holder(std::move(s)) {}
  TNotifier<TAuthenticationState>& holder() override { return m_holder; }
  // This and the actions below do nothing but return readyFuture(); none touches m_holder. After
  // login() a signed-out session is therefore still signed out, and a page sees the call finish
  // without any change of user.
  QFuture<void> login(const QString&, const QString&) override { return readyFuture(); }
  QFuture<void> register_(const QString&, const QString&, bool) override { return readyFuture(); }
  QFuture<void> loginAsGuest() override { return readyFuture(); }
  QFuture<void> reset() override { return readyFuture(); }
  QFuture<void> resetPassword(const QString&) override { return readyFuture(); }

 private:
  Holder m_holder;
};

// Stands in for the application root around a page: it paints the theme's background and reports
// its own size to the screen notifier.
class TLinkPagesWindow : public QWidget {
 public:
  explicit TLinkPagesWindow(std::shared_ptr<ScreenNotifier> screen) : m_screen(std::move(screen)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // paintEvent() reads the colour afresh each time, so a repaint is enough to take on a new
    // theme.
    TWidgetTheme::watch(this, [this] { update(); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), TWidgetTheme::theme(this).scaffoldBackgroundColor);
  }
  // Qt also sends this event for the starting size when the window is first shown, so the pages
  // get their constraints without a separate call.
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    m_screen->setConstraints(size());
  }

 private:
  // The same object that screenProvider returns, so sizes set here reach whatever reads the
  // provider. It must not be null, as resizeEvent() uses it unchecked.
  std::shared_ptr<ScreenNotifier> m_screen;
};

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir data;
  // Replaces a folder set by the caller too, so each run starts with empty preferences.
  qputenv("MERIDOVA_DATA_DIR", data.path().toUtf8());
  qputenv("MERIDOVA_QUIET_LOG", "1");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("MeridovaEmailLinkPages"));
  QCommandLineParser parser;
  parser.addOptions({{"page", "Which page", "name", "verify-signup"},
                     {"state", "form, confirm, success or failure", "state", "success"},
                     {"error", "Text of a failure", "text", "Invalid or expired link."},
                     {"theme", "light or dark", "mode", "light"},
                     {"lang", "en or de", "code", "en"},
                     {"size", "Window size", "WxH", "1400x900"},
                     {"signed-in", "An account user is signed in"}});
  parser.process(app);

  // Blocks until the preferences are written, then applies mode and language, so both are in force
  // before a page is built.
  const TReviewSettings review =
      makeReviewSettings(data.path(), parser.value("theme") == QLatin1String("dark"), parser.value("lang"));
  // Binds by position: the names must follow the order of the fields in TReviewSettings.
  const auto& [design, settingsRepository, packageInfo, settings, screen] = review;

  auto session = std::make_shared<TFixedSession>(
      parser.isSet("signed-in") ? TAuthenticationState::fromUser({QStringLiteral("demo"), {}, {}})
                                : TAuthenticationState::signedOut());
  // Has to be in place before a page is created, so that provider lookups find these objects,
  // among them the fixed session instead of one that signs in for real.
  setGlobalContainer(std::make_unique<TServiceContainer>(std::initializer_list<TProviderOverride>{
      designProvider.overrideWith(design), packageInfoProvider.overrideWith(packageInfo),
      appSettingsRepositoryProvider.overrideWith(settingsRepository), screenProvider.overrideWith(screen),
      appSettingsProvider.overrideWith(settings), authenticationActionsProvider.overrideWith(session)}));

  const QString page = parser.value("page");
  const QString state = parser.value("state");
  // Stays empty for "form" and "confirm" alike; which of the two appears depends on the page.
  // Without --state the preview is a success.
  std::optional<TEmailLinkOutcome> preview;
  if (state == QLatin1String("success")) preview = TEmailLinkOutcome::success;
  if (state == QLatin1String("failure")) preview = TEmailLinkOutcome::failure;
  const QString error = parser.value("error");

  TEmailLinkPage* shown = nullptr;
  // Any name not matched here, a mistyped one included, ends in the sign-up page, which is also
  // the default.
  if (page == QLatin1String("complete-email-change")) shown = new TCompleteEmailChangePage(preview, error);
  else if (page == QLatin1String("verify-delete-account")) shown = new TVerifyAccountDeletionPage(preview, error);
  else if (page == QLatin1String("password-reset")) shown = new TVerifyPasswordResetPage(preview, error);
  else if (page == QLatin1String("email-change")) shown = new TVerifyEmailChangePage(preview, error);
  else shown = new TVerifySignupPage(preview, error);
  // A link with a token, which the form and the confirmation keep until the user acts.
  shown->setQuerySource([](const QString& name) -> std::optional<QString> {
      // Every other parameter reads as absent from the link.
      return name == QLatin1String("token") ? std::optional<QString>(QStringLiteral("demo")) : std::nullopt;
    });

  TLinkPagesWindow window(screen);
  window.setWindowTitle(QStringLiteral("Meridova"));
  // "1400x900" splits into 1400 and 900. value() gives an empty string for a missing part and
  // toInt() makes that 0, so "800" asks for 800 by 0.
  const QStringList size = parser.value("size").split(QLatin1Char('x'));
  window.resize(size.value(0).toInt(), size.value(1).toInt());
  // The layout makes the window the page's parent, so the page is deleted with it and needs no
  // delete of its own.
  window.layout()->addWidget(shown);
  window.show();
  return app.exec();
}
