/*
 * Turns the links of account mails into repository calls and shows how they went. A common base
 * builds the frame and keeps outcome and error text; setOutcome stores both and calls the virtual
 * rebuild, which empties the content column and fills it again from the current flags. Pages of
 * one kind start from their first showEvent, the deletion page with a question in between; the
 * others wait for submit. Both kinds read the token just before the request and tie the answer to
 * the page's lifetime. Flags therefore have to be set before rebuild runs, as it draws only what
 * they say.
 */
#include "features/authentication/ui/pages/email_link.pages.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "core/errors/error.service.h"
#include "core/errors/failure.h"
#include "core/errors/general_error.strings.h"
#include "features/authentication/data/authentication.repository.h"
#include "features/authentication/domain/authentication.strings.h"
#include "features/authentication/domain/bloc/authentication.notifier.h"
#include "features/authentication/ui/authentication_navigation.h"
#include "features/authentication/ui/widgets/auth_text_fields.widget.h"
#include "features/authentication/ui/widgets/authentication_scaffold.widget.h"
#include "features/authentication/ui/account_settings.strings.h"
#include "uikit/design/theme_extensions.h"
#include "core/locale/general.strings.h"
#include "uikit/widgets/button.widget.h"
#include "uikit/widgets/icon.widget.h"
#include "uikit/widgets/loading_indicator.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/text_field.widget.h"
#include "uikit/widgets/widget_theme.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"

namespace {

constexpr int kEmailLinkLogoWidth = 200;
constexpr int kEmailLinkFormWidth = 400;
constexpr double kEmailLinkResultIconSize = 64;

// The result icon in the design's success or error colour, following the theme.
class TEmailLinkResultIcon : public QWidget {
 public:
  explicit TEmailLinkResultIcon(bool success, QWidget* parent = nullptr) : QWidget(parent), m_success(success) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The icon gets its colour when it is created, so a theme change replaces it. Deleting the old
    // widget also takes it out of the row; the first time the pointer is null and the delete does
    // nothing.
    TWidgetTheme::watch(this, [this, row] {
      delete m_icon;
      const auto& colors = TWidgetTheme::theme(this).colors();
      m_icon = new TIconWidget(m_success ? TIcon::material(0xe92d) : TIcon::material(0xe001),
                               m_success ? colors.successColor : colors.errorColor, kEmailLinkResultIconSize);
      row->addWidget(m_icon, 0, Qt::AlignHCenter);
    });
  }

 private:
  bool m_success;
  QWidget* m_icon = nullptr;
};

// A request without an answer: the confirmation may have worked, nothing is known.
bool emailLinkIsConnectivityError(const std::exception_ptr& error) { return classifyFailure(error).isConnectivity(); }

// A lost connection is told as such rather than with the transport's own text.
QString emailLinkFailureText(const std::exception_ptr& error) {
  if (emailLinkIsConnectivityError(error)) return TTranslatable(TGeneralErrorStrings::no_internet_connection).tr();
  return formatUserFacingError(error);
}

// Hands back the same widget so that the call can wrap a `new` inside addWidget.
TText* emailLinkCentred(TText* text) {
  text->setAlignment(Qt::AlignHCenter);
  text->setWordWrap(true);
  return text;
}

}  // namespace

// --- TEmailLinkPage ---

TEmailLinkPage::TEmailLinkPage(std::optional<TEmailLinkOutcome> previewOutcome, QString previewError, QWidget* parent)
    : QWidget(parent) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addStretch(1);
  column->addWidget(new TAppLogo(kEmailLinkLogoWidth), 0, Qt::AlignHCenter);
  column->addSpacing(20);
  // The changing part has a holder of its own, so clearContent can empty it while logo and frame
  // stay. The equal stretches above and below keep logo and content centred vertically, whatever
  // the content's height.
  auto* contentHolder = new QWidget;
  m_content = new QVBoxLayout(contentHolder);
  m_content->setContentsMargins(0, 0, 0, 0);
  m_content->setSpacing(0);
  column->addWidget(contentHolder);
  column->addStretch(1);
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  frame->addWidget(new TAuthenticationScaffold(body));
  // Only stored here: rebuild is pure virtual at this level and cannot be called from this
  // constructor. Form pages draw in their own constructors, the others when first shown.
  if (previewOutcome) {
    m_preview = true;
    m_outcome = *previewOutcome;
    m_error = std::move(previewError);
  }
}

std::optional<QString> TEmailLinkPage::token() const {
  if (!m_query) return std::nullopt;
  return m_query(QStringLiteral("token"));
}

void TEmailLinkPage::go(const QString& routeName) { TAuthenticationNavigation::go(this, routeName); }

TAuthenticationRepository& TEmailLinkPage::repository() const { return readProvider(authenticationRepositoryProvider); }

// Replaces the error text together with the outcome: called without a text, it clears the one from
// before.
void TEmailLinkPage::setOutcome(TEmailLinkOutcome outcome, QString error) {
  m_outcome = outcome;
  m_error = std::move(error);
  rebuild();
}

// metaObject() is virtual, so the log line starts with the class name of the concrete page, not of
// this base.
void TEmailLinkPage::logFailure(const QString& what) const {
  logger().data().e(QStringLiteral("%1: %2").arg(QString::fromLatin1(metaObject()->className()), what));
}

// A rebuild can start inside the click handler of a button in this very column (submit,
// confirmed). Deleting that button at once would destroy the sender during its own signal, hence
// deleteLater, and hide() because it remains a child until the event loop runs. takeAt gives up
// the layout item, which is deleted here. Subclasses reset their own button pointers.
void TEmailLinkPage::clearContent() {
  m_return = nullptr;
  while (QLayoutItem* item = m_content->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
}

// Takes the error text from m_error, so that has to be set before rebuild. On success it is
// ignored.
QWidget* TEmailLinkPage::resultBlock(bool success, TTranslatable title) const {
  auto* block = new QWidget;
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  column->addWidget(new TEmailLinkResultIcon(success));
  column->addWidget(emailLinkCentred(new TText(std::move(title), TText::role(&TTextTheme::titleLarge))));
  if (!success && !m_error.isEmpty()) {
    column->addWidget(emailLinkCentred(new TText(asTranslatable(m_error), TText::role(&TTextTheme::bodyMedium),
                                                 [](const TThemeData& t) { return t.colors().errorColor; })));
  }
  return block;
}

TButton* TEmailLinkPage::addBackToLoginOrAppButton() {
  m_content->addSpacing(24);
  auto* button = new TBackToLoginOrAppButton();
  m_content->addWidget(button, 0, Qt::AlignHCenter);
  m_return = button;
  return button;
}

// --- pages that act on open ---

void TActOnOpenPage::showEvent(QShowEvent* event) {
  TEmailLinkPage::showEvent(event);
  // Qt sends a show event each time the page becomes visible again; the flag keeps a return to the
  // page from using the token twice.
  if (m_opened) return;
  m_opened = true;
  if (m_preview) {
    m_loading = false;
    rebuild();
    return;
  }
  // Draws the loading state, as m_loading starts out true. The timer has the page as its context,
  // so opened() is not called if the page is destroyed first.
  rebuild();
  // After the first frame.
  QTimer::singleShot(0, this, [this] { opened(); });
}

void TActOnOpenPage::finish(TEmailLinkOutcome outcome, QString error) {
  // Has to precede setOutcome, whose rebuild would otherwise draw the loading indicator again.
  m_loading = false;
  setOutcome(outcome, std::move(error));
}

// Ends in one of three ways: a failure with `missingToken` and no request, the outcome of the
// operation, or a takeover. The operation receives a reference to a local string and must copy it
// if it needs the token after returning.
void TActOnOpenPage::actOnToken(const QString& missingToken,
                                const std::function<QFuture<void>(const QString& token)>& operation,
                                std::function<bool(const std::exception_ptr&)> takeOver) {
  const std::optional<QString> link = token();
  if (!link) {
    logFailure(QStringLiteral("no token in the link"));
    finish(TEmailLinkOutcome::failure, missingToken);
    return;
  }
  // The page may be replaced while the operation runs: then nothing is shown.
  continueWhileAlive(guarded<void>([&] { return operation(*link); }), this,
                     [this, takeOver = std::move(takeOver)](QFuture<void> done) {
                       const std::exception_ptr error = errorOf(done);
                       if (!error) {
                         finish(TEmailLinkOutcome::success);
                         return;
                       }
                       // A takeover leaves m_loading set and logs nothing: the indicator stays
                       // until the navigation replaces the page.
                       if (takeOver && takeOver(error)) return;
                       logFailure(::errorText(error));
                       finish(TEmailLinkOutcome::failure, emailLinkFailureText(error));
                     });
}

// Sign-up confirmation.

TVerifySignupPage::TVerifySignupPage(std::optional<TEmailLinkOutcome> previewOutcome, QString previewError,
                                     QWidget* parent)
    : TActOnOpenPage(previewOutcome, std::move(previewError), parent) {}

void TVerifySignupPage::opened() {
  // Listening starts before the request, so a sign-in that arrives while it is still running is
  // not missed.
  listenToAuthentication();
  if (!m_preview) processToken();
}

void TVerifySignupPage::listenToAuthentication() {
  m_authentication = &readProvider(authenticationProvider);
  // The baseline for the first comparison: only changes after this point can lead away from the
  // page.
  m_lastState = m_authentication->state();
  m_subscription = connect(m_authentication.data(), &TNotifierBase::changed, this, [this] {
    const TAuthenticationState next = m_authentication->state();
    // Stores the new state and yields the one before in a single step, so states that are passed
    // over below also become the baseline for the next change.
    const std::optional<TAuthenticationState> previous = std::exchange(m_lastState, next);
    // Leaves only for a changed state that is authenticated and not a guest. From guest to a
    // signed-in account it goes on; a repeated notification with an equal state does nothing.
    if (!previous || next.status != TAuthenticationStatus::authenticated || next.isGuest || next == *previous) return;
    // Disconnected first, so that further changes during the navigation cannot trigger it again.
    // m_left tells the failure handler in processToken that the page has already navigated.
    disconnect(m_subscription);
    m_left = true;
    go(QStringLiteral("horoscopes"));
  });
}

// Has two ways into the application: the listener when the sign-in state changes, and the handler
// below when the operation fails although the user is signed in.
void TVerifySignupPage::processToken() {
  actOnToken(
      QStringLiteral("Invalid or expired signup verification token."),
      [this](const QString& link) { return repository().completeSignup(link); },
      [this](const std::exception_ptr& error) {
        // Already signed in (a second click on the link): into the application, unless the network failed.
        if (!repository().isSignedIn() || emailLinkIsConnectivityError(error)) return false;
        // If the listener was faster, no second navigation follows, but the failure still counts
        // as handled and no error is shown.
        if (!m_left) go(QStringLiteral("horoscopes"));
        return true;
      });
}

void TVerifySignupPage::rebuild() {
  clearContent();
  // Checked before the outcome: while loading that is still `none`, which the code below would
  // draw as a failure, since it only asks whether it is `success`.
  if (m_loading) {
    content()->addWidget(new TLoadingIndicator(), 0, Qt::AlignHCenter);
    return;
  }
  const bool success = m_outcome == TEmailLinkOutcome::success;
  content()->addWidget(resultBlock(success, success ? TAuthenticationStrings::signup_success
                                                    : TAuthenticationStrings::signup_failed));
  addBackToLoginOrAppButton();
}

// E-mail change completion.

TCompleteEmailChangePage::TCompleteEmailChangePage(std::optional<TEmailLinkOutcome> previewOutcome,
                                                   QString previewError, QWidget* parent)
    : TActOnOpenPage(previewOutcome, std::move(previewError), parent) {}

// Passes no takeover, so every failure of the operation ends in the error block.
void TCompleteEmailChangePage::opened() {
  if (m_preview) return;
  actOnToken(QStringLiteral("Invalid or expired email change token."),
             [this](const QString& link) { return repository().completeEmailChange(link); });
}

void TCompleteEmailChangePage::rebuild() {
  clearContent();
  if (m_loading) {
    content()->addWidget(new TLoadingIndicator(), 0, Qt::AlignHCenter);
    content()->addSpacing(16);
    content()->addWidget(
        emailLinkCentred(new TText(TAccountSettingsStrings::verify_email_change, TText::role(&TTextTheme::titleLarge))));
    return;
  }
  const bool success = m_outcome == TEmailLinkOutcome::success;
  content()->addWidget(resultBlock(success, success ? TAccountSettingsStrings::email_change_success
                                                    : TAccountSettingsStrings::email_change_error));
  addBackToLoginOrAppButton();
}

// Account deletion.

TVerifyAccountDeletionPage::TVerifyAccountDeletionPage(std::optional<TEmailLinkOutcome> previewOutcome,
                                                       QString previewError, QWidget* parent)
    : TActOnOpenPage(previewOutcome, std::move(previewError), parent) {}

void TVerifyAccountDeletionPage::opened() {
  if (m_preview) return;
  // A link without a token fails at once instead of first asking a question that could lead
  // nowhere. The token is not kept: actOnToken reads it again after the confirmation.
  if (!token()) {
    logFailure(QStringLiteral("no token in the link"));
    finish(TEmailLinkOutcome::failure, QStringLiteral("Invalid or expired account deletion token."));
    return;
  }
  // Both flags change before the redraw: rebuild tests m_loading first and would not get to the
  // question.
  m_loading = false;
  m_asking = true;
  rebuild();
}

// Going back to the loading state before the request removes the delete button, so a second click
// cannot start a second deletion.
void TVerifyAccountDeletionPage::confirmed() {
  m_asking = false;
  m_loading = true;
  rebuild();
  // The continuation returns a future itself; unwrap() makes the page wait for the sign-out as
  // well. If the deletion fails, the continuation is skipped, nobody is signed out and the error
  // reaches actOnToken. The inner lambda reads the provider anew because it must not use `this`,
  // which may be gone.
  actOnToken(QStringLiteral("Invalid or expired account deletion token."), [this](const QString& link) {
    // The sign-out belongs to the deletion, not to this page: it follows even when the page is gone by then.
    return repository()
        .completeAccountDeletion(link)
        .then(QCoreApplication::instance(),
              [] {
                // The account is gone; a failed sign-out changes nothing of that.
                return guarded<void>([] { return readProvider(authenticationRepositoryProvider).signOut(); }).onFailed([] {});
              })
        .unwrap();
  });
}

void TVerifyAccountDeletionPage::rebuild() {
  clearContent();
  // clearContent has just scheduled the old button for deletion; outside the question the pointer
  // stays null.
  m_delete = nullptr;
  if (m_loading) {
    content()->addWidget(new TLoadingIndicator(), 0, Qt::AlignHCenter);
    content()->addSpacing(16);
    content()->addWidget(emailLinkCentred(
        new TText(TAccountSettingsStrings::verify_account_deletion, TText::role(&TTextTheme::titleLarge))));
    return;
  }
  // Draws the question while m_asking is set; m_outcome is still `none` then and must not be read
  // as a failure.
  if (m_asking) {
    content()->addWidget(emailLinkCentred(
        new TText(TAccountSettingsStrings::verify_account_deletion, TText::role(&TTextTheme::titleLarge))));
    content()->addSpacing(16);
    content()->addWidget(emailLinkCentred(new TText(TAccountSettingsStrings::confirm_account_deletion)));
    content()->addSpacing(24);
    m_delete = new TButton(TGeneralStrings::delete_, {.destructive = true});
    connect(m_delete, &QAbstractButton::clicked, this, [this] { confirmed(); });
    content()->addWidget(m_delete, 0, Qt::AlignHCenter);
  } else {
    const bool success = m_outcome == TEmailLinkOutcome::success;
    content()->addWidget(resultBlock(success, success ? TAccountSettingsStrings::delete_account_success
                                                      : TAccountSettingsStrings::delete_account_error));
  }
  // The button sits closer, 12 instead of 24, when it follows the delete button as the second
  // choice of the question.
  content()->addSpacing(m_asking ? 12 : 24);
  // Leads to the sign-in page in every case, unlike the shared button, which depends on the
  // sign-in state. While the page is asking, it is also the way to leave without deleting.
  m_return = new TButton(TAccountSettingsStrings::return_to_login, {.variant = TButton::Variant::elevated});
  connect(m_return, &QAbstractButton::clicked, this, [this] { go(QStringLiteral("login")); });
  content()->addWidget(m_return, 0, Qt::AlignHCenter);
}

// --- pages that act on submit ---

TFormLinkPage::TFormLinkPage(std::optional<TEmailLinkOutcome> previewOutcome, QString previewError, QWidget* parent)
    : TEmailLinkPage(previewOutcome, std::move(previewError), parent) {}

// Defined here because the header only declares TForm, and destroying the unique_ptr needs the
// complete type.
TFormLinkPage::~TFormLinkPage() = default;

// Builds new field widgets each time. The typed text survives because it lives in the text
// controllers of the subclass, not in the widgets.
void TFormLinkPage::rebuild() {
  clearContent();
  m_submit = nullptr;
  if (m_outcome == TEmailLinkOutcome::none) {
    auto* form = new QWidget;
    form->setMaximumWidth(kEmailLinkFormWidth);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(emailLinkCentred(new TText(formTitle(), TText::role(&TTextTheme::titleLarge))));
    column->addSpacing(12);
    column->addWidget(emailLinkCentred(new TText(formText())));
    column->addSpacing(20);
    column->addWidget(buildFields());
    column->addSpacing(20);
    if (m_submitting) {
      // While the request runs the button has no label and no click handler, only a spinner in its
      // own layout; the minimum width keeps it from shrinking without the text.
      m_submit = new TButton(TTranslatable(), {.variant = TButton::Variant::elevated, .minimumWidth = 120});
      m_submit->setEnabled(false);
      auto* spinnerRow = new QHBoxLayout(m_submit);
      spinnerRow->addWidget(new TLoadingIndicator(24), 0, Qt::AlignCenter);
    } else {
      m_submit = new TButton(submitLabel(), {.variant = TButton::Variant::elevated});
      connect(m_submit, &QAbstractButton::clicked, this, [this] { submit(); });
    }
    column->addWidget(m_submit, 0, Qt::AlignHCenter);
    content()->addWidget(form, 0, Qt::AlignHCenter);
  } else {
    content()->addWidget(buildResult());
  }
  addBackToLoginOrAppButton();
}

void TFormLinkPage::submit() {
  // Public, so it can be called without the button: a running request or a finished page ignores
  // it. The check must come before validate(), because after a result m_form still refers to the
  // fields of the removed form.
  if (m_submitting || m_outcome != TEmailLinkOutcome::none) return;
  if (m_form && !m_form->validate()) return;
  const std::optional<QString> link = token();
  if (!link) {
    logFailure(QStringLiteral("no token in the link"));
    setOutcome(TEmailLinkOutcome::failure, invalidTokenText().tr());
    return;
  }
  // Set before the redraw, which then shows the spinner. The redraw also replaces the fields, so
  // send() has to take its values from the controllers.
  m_submitting = true;
  m_error.clear();
  rebuild();
  // The page may be replaced while the request runs: then nothing is shown.
  continueWhileAlive(guarded<void>([&] { return send(*link); }), this, [this](QFuture<void> done) {
    // Cleared for both results. A failure replaces the form too, and nothing sets the outcome back
    // to `none`, so another attempt needs a new page.
    m_submitting = false;
    if (auto error = errorOf(done)) {
      logFailure(::errorText(error));
      setOutcome(TEmailLinkOutcome::failure, emailLinkFailureText(error));
      return;
    }
    setOutcome(TEmailLinkOutcome::success);
  });
}

// Password reset.

TVerifyPasswordResetPage::TVerifyPasswordResetPage(std::optional<TEmailLinkOutcome> previewOutcome,
                                                   QString previewError, QWidget* parent)
    : TFormLinkPage(previewOutcome, std::move(previewError), parent) {
  // Called here and not in TFormLinkPage, where buildFields and the text methods are still pure
  // virtual. The controllers exist by now, as members are constructed before the body runs.
  rebuild();
}

QWidget* TVerifyPasswordResetPage::buildFields() {
  auto* fields = new QWidget;
  auto* column = new QVBoxLayout(fields);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  auto* password = new TPasswordTextField({.obscure = true, .inputAction = TInputAction::done, .controller = &m_password});
  // A function rather than a value: the confirmation is compared with the password as it is at the
  // time of the check, not when the field was built.
  auto* confirmation = new TConfirmPasswordTextField({.password = [this] { return m_password.text(); },
                                                      .autofillHints = {QStringLiteral("newPassword")},
                                                      .controller = &m_confirmation});
  column->addWidget(password);
  column->addWidget(confirmation);
  // The form holds plain pointers to the two fields, so each rebuild needs a new one; the old
  // fields are already due for deletion.
  m_form = std::make_unique<TForm>(std::initializer_list<TTextField*>{password, confirmation});
  return fields;
}

TTranslatable TVerifyPasswordResetPage::formTitle() const { return TAccountSettingsStrings::reset_password; }
TTranslatable TVerifyPasswordResetPage::formText() const { return TAccountSettingsStrings::reset_password_enter_new; }
TTranslatable TVerifyPasswordResetPage::submitLabel() const { return TAccountSettingsStrings::reset_password; }
TTranslatable TVerifyPasswordResetPage::invalidTokenText() const {
  return TAccountSettingsStrings::reset_password_invalid_token;
}

// Only the password is sent; the confirmation has done its work in the form's validation.
QFuture<void> TVerifyPasswordResetPage::send(const QString& token) {
  return repository().resetPassword(token, m_password.text());
}

QWidget* TVerifyPasswordResetPage::buildResult() {
  const bool success = m_outcome == TEmailLinkOutcome::success;
  return resultBlock(success, success ? TAccountSettingsStrings::reset_password_success
                                      : TAccountSettingsStrings::reset_password_error);
}

// E-mail change request.

TVerifyEmailChangePage::TVerifyEmailChangePage(std::optional<TEmailLinkOutcome> previewOutcome, QString previewError,
                                               QWidget* parent)
    : TFormLinkPage(previewOutcome, std::move(previewError), parent) {
  // As on the password page, the first drawing has to wait for the concrete class.
  rebuild();
}

QWidget* TVerifyEmailChangePage::buildFields() {
  auto* email = new TEmailTextField({.autofocus = true, .controller = &m_email});
  // Has to be renewed with the field, or submit would validate the one just removed.
  m_form = std::make_unique<TForm>(std::initializer_list<TTextField*>{email});
  return email;
}

TTranslatable TVerifyEmailChangePage::formTitle() const { return TAccountSettingsStrings::verify_email_change; }
TTranslatable TVerifyEmailChangePage::formText() const { return TAccountSettingsStrings::enter_new_email; }
TTranslatable TVerifyEmailChangePage::submitLabel() const { return TGeneralStrings::change; }
TTranslatable TVerifyEmailChangePage::invalidTokenText() const {
  return TAccountSettingsStrings::email_change_invalid_token;
}

// Only requests the change for the new address; completing it is a separate operation, run by
// TCompleteEmailChangePage with the token of its own link.
QFuture<void> TVerifyEmailChangePage::send(const QString& token) {
  return repository().requestEmailChangeVerification(token, m_email.text());
}

QWidget* TVerifyEmailChangePage::buildResult() {
  const bool success = m_outcome == TEmailLinkOutcome::success;
  // A failure needs just the common block, which adds the error text. Success gets a second
  // paragraph below it, hence the extra column.
  if (!success) return resultBlock(false, TAccountSettingsStrings::email_change_error);
  auto* block = new QWidget;
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  column->addWidget(resultBlock(true, TAccountSettingsStrings::email_change_verification_sent));
  column->addWidget(emailLinkCentred(new TText(TAccountSettingsStrings::email_change_verification_message)));
  return block;
}
