/*
 * Checks the sign-in and sign-up pages and their scaffold without a backend. Tests publish
 * authentication states through the recording session and read back the calls, the routes and what
 * the widgets show. Navigation is recorded too, so a page stays in its window after a link was
 * followed and can still be inspected. Focus, sheets and the language change arrive through the
 * event loop and are therefore waited for.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>

#include "account_pages_fixture.h"
#include "features/authentication/ui/authentication_navigation.h"
#include "features/authentication/ui/pages/sign_in.page.h"
#include "features/authentication/ui/pages/sign_up.page.h"
#include "features/authentication/ui/widgets/auth_text_fields.widget.h"
#include "features/authentication/ui/widgets/authentication_scaffold.widget.h"
#include "features/authentication/ui/widgets/login_form.widget.h"
#include "features/authentication/ui/widgets/register_form.widget.h"
#include "uikit/widgets/language.bottom_sheet.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/interactive_button.h"

namespace {

class AccountPages : public TAccountPagesFixture {
 protected:
  AccountPages() {
    // The handlers are set globally rather than per page. They write "replace" or "go" plus the
    // route name, so a test can tell a replaced page from a jump.
    TAuthenticationNavigation::set({.replaceNamed = [this](QWidget*, const QString& name) { m_routes << "replace " + name; },
                                    .goNamed = [this](QWidget*, const QString& name) { m_routes << "go " + name; }});
  }
  // The handlers capture this, so they must be taken out before the fixture is gone.
  ~AccountPages() override { TAuthenticationNavigation::set({}); }
  QStringList m_routes;
};

TEST_F(AccountPages, SignInPagePrefillsTheLastAddressAndFocusesThePassword) {
  // Stored before the page is built, so that the page finds an address to start with. That address
  // must reach both the field and the shared form state.
  waitFor(m_settingsRepository->setLastLoginEmail(QStringLiteral("anna@example.com")));
  auto* page = new TSignInPage(deps());
  show(page);
  TLoginForm* form = page->view()->form();
  EXPECT_EQ(form->emailField()->text(), QStringLiteral("anna@example.com"));
  EXPECT_EQ(m_loginForm.state().email, QStringLiteral("anna@example.com"));
  EXPECT_TRUE(waitUntil([&] { return form->passwordField()->lineEdit()->hasFocus(); }, "the password's focus"));
}

TEST_F(AccountPages, SignInPageWithoutAStoredAddressStartsEmptyWithTheEmailFocused) {
  auto* page = new TSignInPage(deps());
  show(page);
  TLoginForm* form = page->view()->form();
  EXPECT_TRUE(form->emailField()->text().isEmpty());
  EXPECT_TRUE(waitUntil([&] { return form->emailField()->lineEdit()->hasFocus(); }, "the address's focus"));
}

TEST_F(AccountPages, ThemeButtonOffersTheOtherModeAndTheLanguageSheetSetsTheLanguage) {
  auto* page = new TSignInPage(deps());
  // The window is kept because the language sheet is searched for below the window, not below the
  // page.
  QWidget* window = show(page)->window();
  TAuthenticationScaffold* scaffold = page->view()->scaffold();
  // Each row gives the mode before the click, the tooltip expected then and the mode after it. In
  // the last row system behaves like dark: the button offers "Light mode", and the click leaves
  // light, not system.
  struct Case {
    TThemeMode mode;
    const char* tooltip;
    TThemeMode after;
  } cases[] = {{TThemeMode::light, "Dark mode", TThemeMode::dark},
               {TThemeMode::dark, "Light mode", TThemeMode::light},
               {TThemeMode::system, "Light mode", TThemeMode::light}};
  for (const Case& c : cases) {
    m_settings->setThemeMode(c.mode);
    TIconButton* button = scaffold->themeButton();
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->toolTip(), QString::fromUtf8(c.tooltip));
    button->click();
    EXPECT_EQ(m_settings->state().themeMode, c.after);
  }

  scaffold->languageButton()->click();
  ASSERT_TRUE(waitUntil([&] { return window->findChild<TLanguageBottomSheet*>() != nullptr; }));
  // A closing sheet may be deleted or just hidden. The guarded pointer turns null in the first
  // case, so the wait at the end can accept either.
  QPointer<TLanguageBottomSheet> sheet = window->findChild<TLanguageBottomSheet*>();
  sheet->tile(QStringLiteral("de"))->click();
  // The language changes after the frame that moved the check mark.
  EXPECT_TRUE(waitUntil([&] { return m_settings->state().locale.languageCode == QStringLiteral("de"); }));
  EXPECT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); })) << "the sheet closes";
}

TEST_F(AccountPages, WelcomeTextsTakeTheLargerStylesFrom400Wide) {
  // The two widths sit on both sides of the limit: 399 is still narrow, 400 is already wide. With
  // 40 added for the padding, the windows are 439 and 440 wide.
  struct Case {
    int contentWidth;
    bool wide;
  } cases[] = {{399, false}, {400, true}};
  for (const Case& c : cases) {
    auto* view = new TSignInView(deps());
    // The frame grants the content the window width less 20 of padding on each side.
    show(view, QSize(c.contentWidth + 40, 900));
    TAuthenticationColumn* column = view->column();
    ASSERT_EQ(column->width(), c.contentWidth);
    EXPECT_EQ(column->isWide(), c.wide);
    // Gives 159.6 for 399 and 160 for 400, so the logo's width must not be rounded to whole
    // pixels.
    EXPECT_EQ(column->logo()->logoWidth(), 0.4 * c.contentWidth);
    const TTextTheme& text = TWidgetTheme::theme(column).textTheme;
    const QList<TText*> texts = column->findChildren<TText*>();
    // Looks for at least one text of that size, without saying which one. Sizes are rounded first
    // because a font's pixel size is a whole number.
    auto sized = [&](double size) {
      return std::any_of(texts.begin(), texts.end(), [&](TText* t) { return t->font().pixelSize() == qRound(size); });
    };
    EXPECT_TRUE(sized(*(c.wide ? text.headlineMedium : text.headlineSmall).fontSize)) << c.contentWidth;
    EXPECT_TRUE(sized(*(c.wide ? text.titleLarge : text.titleMedium).fontSize)) << c.contentWidth;
  }
}

TEST_F(AccountPages, SignUpPageShowsThePendingNoticeInPlaceOfTheFormUntilTheLinkClearsIt) {
  auto* page = new TSignUpPage(deps());
  show(page);
  TSignUpView* view = page->view();
  EXPECT_FALSE(view->isPending());
  EXPECT_TRUE(view->form()->isVisible());

  // The state is delivered during this call, so the notice can be checked without waiting.
  m_authentication.publish(TAuthenticationState::pendingVerification(QStringLiteral("ben@example.org")));
  EXPECT_TRUE(view->isPending());
  EXPECT_FALSE(view->form()->isVisible());
  EXPECT_EQ(view->pendingText()->text(),
            QStringLiteral("An email has been sent to ben@example.org. Please check your inbox and click the link to "
                           "verify your email address."));

  // Following the link resets the session and then asks for the login route. As the route is only
  // noted, the same view is still there to show that the reset took the notice away.
  view->findChild<TLoginNowLink*>()->tapped();
  EXPECT_EQ(m_authentication.calls, QStringList{QStringLiteral("reset")});
  EXPECT_EQ(m_routes, QStringList{QStringLiteral("replace login")});
  EXPECT_FALSE(view->isPending());
}

TEST_F(AccountPages, RegisterNowLinkClearsAndReplacesThePage) {
  auto* page = new TSignInPage(deps());
  show(page);
  page->findChild<TRegisterNowLink*>()->tapped();
  EXPECT_EQ(m_authentication.calls, QStringList{QStringLiteral("reset")});
  EXPECT_EQ(m_routes, QStringList{QStringLiteral("replace register")});
}

TEST_F(AccountPages, BackButtonLeadsAnAccountIntoTheAppAndEveryoneElseToSignIn) {
  // A guest gets the same button as someone signed out, although a guest session counts as
  // authenticated. Only a state with a real user leads to "go root".
  struct Case {
    TAuthenticationState state;
    const char* label;
    const char* route;
  } cases[] = {{TAuthenticationState::guest(), "Return to Login", "go login"},
               {TAuthenticationState::signedOut(), "Return to Login", "go login"},
               {TAuthenticationState::fromUser({QStringLiteral("u1"), QStringLiteral("a@b.de"), QStringLiteral("a@b.de")}),
                "Return to App", "go root"}};
  for (const Case& c : cases) {
    m_routes.clear();
    m_authentication.publish(c.state);
    // A new button is built after the state is published, so its label is tested as chosen from
    // the state it finds.
    TBackToLoginOrAppButton button(&m_authentication);
    EXPECT_EQ(button.labelText(), QString::fromUtf8(c.label));
    button.click();
    EXPECT_EQ(m_routes, QStringList{QString::fromUtf8(c.route)});
  }
}

TEST_F(AccountPages, TypedValuesSurviveAWindowResizeAcrossScreenClasses) {
  auto* page = new TSignInPage(deps());
  show(page);
  TLoginForm* form = page->view()->form();
  type(form->passwordField(), QStringLiteral("Secret123"));
  // Changes the screen notifier alone; the window keeps its size. Events are processed after each
  // width so that pages can react to one class before the next arrives.
  for (int width : {700, 450, 250, 1200}) {
    m_screen.setConstraints(QSize(width, 800));
    QApplication::processEvents();
  }
  QApplication::processEvents();
  // The same pointer shows that the form was kept rather than rebuilt; the text check then shows
  // that its content was kept as well.
  EXPECT_EQ(page->view()->form(), form);
  EXPECT_EQ(form->passwordField()->text(), QStringLiteral("Secret123"));
}

}  // namespace
