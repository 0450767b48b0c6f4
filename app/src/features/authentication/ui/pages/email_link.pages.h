// The pages that account mails link back to. Each reads the link's `token` and runs one account operation:
// confirming a sign-up and completing an e-mail change as soon as they open, deleting the account once the
// user has confirmed it, setting a new password or naming the new address when the user submits. Each shows
// the outcome and a way back to the sign-in page or into the application.
#pragma once

#include <QFuture>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "features/authentication/domain/bloc/authentication.state.h"
#include "core/locale/translatable.h"
#include "uikit/form/text_controller.h"

class QStackedWidget;
class QVBoxLayout;
class TAuthenticationRepository;
class AuthenticationNotifier;
class TButton;
class TText;
class TTextField;
class TForm;

enum class TEmailLinkOutcome { none, success, failure };

// The parts every e-mail link page shares: the frame, the logo, the token, the result block.
class TEmailLinkPage : public QWidget {
  Q_OBJECT
 public:
  TEmailLinkOutcome outcome() const { return m_outcome; }
  const QString& errorText() const { return m_error; }
  // The button that leaves the page.
  TButton* returnButton() const { return m_return; }
  // The query of the location that shows the page (the route wiring sets it); without it the page finds no
  // token.
  using QuerySource = std::function<std::optional<QString>(const QString& name)>;
  void setQuerySource(QuerySource query) { m_query = std::move(query); }
  // `token` of the page's location, read afresh; a present but empty value counts as present.
  std::optional<QString> token() const;

 protected:
  TEmailLinkPage(std::optional<TEmailLinkOutcome> previewOutcome, QString previewError, QWidget* parent);

  void go(const QString& routeName);
  QuerySource m_query;
  TAuthenticationRepository& repository() const;
  // Sets the outcome and redraws.
  void setOutcome(TEmailLinkOutcome outcome, QString error = {});
  // Logs a failure of the page on the data channel (never the token).
  void logFailure(const QString& what) const;

  // Rebuilds the content under the logo.
  virtual void rebuild() = 0;
  // The content column (under the logo), emptied before each rebuild.
  QVBoxLayout* content() const { return m_content; }
  void clearContent();
  // Icon, title and, for a failure with a text, the text.
  QWidget* resultBlock(bool success, TTranslatable title) const;
  // The button back to the sign-in page or into the application, by the state now.
  TButton* addBackToLoginOrAppButton();

  bool m_preview = false;
  TEmailLinkOutcome m_outcome = TEmailLinkOutcome::none;
  QString m_error;
  TButton* m_return = nullptr;

 private:
  QVBoxLayout* m_content = nullptr;
};

// Pages that act on the token once they are shown.
class TActOnOpenPage : public TEmailLinkPage {
  Q_OBJECT
 public:
  bool isLoading() const { return m_loading; }

 protected:
  using TEmailLinkPage::TEmailLinkPage;
  void showEvent(QShowEvent* event) override;
  // Runs once, after the first frame, unless a preview outcome was given.
  virtual void opened() = 0;
  void finish(TEmailLinkOutcome outcome, QString error = {});
  // Runs the link's operation with its token and finishes with its outcome; without a token it fails with
  // `missingToken`. `takeOver` may handle a failure itself (it answers true when it did).
  void actOnToken(const QString& missingToken, const std::function<QFuture<void>(const QString& token)>& operation,
                  std::function<bool(const std::exception_ptr&)> takeOver = {});

  bool m_loading = true;

 private:
  bool m_opened = false;
};

class TVerifySignupPage : public TActOnOpenPage {
  Q_OBJECT
 public:
  explicit TVerifySignupPage(std::optional<TEmailLinkOutcome> previewOutcome = {}, QString previewError = {},
                             QWidget* parent = nullptr);

 protected:
  void opened() override;
  void rebuild() override;

 private:
  void processToken();
  void listenToAuthentication();

  QPointer<AuthenticationNotifier> m_authentication;
  std::optional<TAuthenticationState> m_lastState;
  QMetaObject::Connection m_subscription;
  bool m_left = false;
};

class TCompleteEmailChangePage : public TActOnOpenPage {
  Q_OBJECT
 public:
  explicit TCompleteEmailChangePage(std::optional<TEmailLinkOutcome> previewOutcome = {}, QString previewError = {},
                                    QWidget* parent = nullptr);

 protected:
  void opened() override;
  void rebuild() override;
};

// Deleting an account cannot be undone, and a link can be opened by mistake (or by a mail scanner that
// follows links): the page asks first and deletes only when the user confirms.
class TVerifyAccountDeletionPage : public TActOnOpenPage {
  Q_OBJECT
 public:
  explicit TVerifyAccountDeletionPage(std::optional<TEmailLinkOutcome> previewOutcome = {}, QString previewError = {},
                                      QWidget* parent = nullptr);

  bool isAskingToConfirm() const { return m_asking; }
  TButton* deleteButton() const { return m_delete; }

 protected:
  void opened() override;
  void rebuild() override;

 private:
  void confirmed();

  bool m_asking = false;
  TButton* m_delete = nullptr;
};

// Pages that ask for data first and act when the user submits.
class TFormLinkPage : public TEmailLinkPage {
  Q_OBJECT
 public:
  bool isSubmitting() const { return m_submitting; }
  TButton* submitButton() const { return m_submit; }
  void submit();

 protected:
  TFormLinkPage(std::optional<TEmailLinkOutcome> previewOutcome, QString previewError, QWidget* parent);
  ~TFormLinkPage() override;
  void rebuild() override;

  virtual QWidget* buildFields() = 0;
  virtual TTranslatable formTitle() const = 0;
  virtual TTranslatable formText() const = 0;
  virtual TTranslatable submitLabel() const = 0;
  virtual TTranslatable invalidTokenText() const = 0;
  virtual QFuture<void> send(const QString& token) = 0;
  virtual QWidget* buildResult() = 0;

  std::unique_ptr<TForm> m_form;
  bool m_submitting = false;
  TButton* m_submit = nullptr;
};

class TVerifyPasswordResetPage : public TFormLinkPage {
  Q_OBJECT
 public:
  explicit TVerifyPasswordResetPage(std::optional<TEmailLinkOutcome> previewOutcome = {}, QString previewError = {},
                                    QWidget* parent = nullptr);
  TTextController& password() { return m_password; }
  TTextController& confirmation() { return m_confirmation; }

 protected:
  QWidget* buildFields() override;
  TTranslatable formTitle() const override;
  TTranslatable formText() const override;
  TTranslatable submitLabel() const override;
  TTranslatable invalidTokenText() const override;
  QFuture<void> send(const QString& token) override;
  QWidget* buildResult() override;

 private:
  TTextController m_password;
  TTextController m_confirmation;
};

class TVerifyEmailChangePage : public TFormLinkPage {
  Q_OBJECT
 public:
  explicit TVerifyEmailChangePage(std::optional<TEmailLinkOutcome> previewOutcome = {}, QString previewError = {},
                                  QWidget* parent = nullptr);
  TTextController& email() { return m_email; }

 protected:
  QWidget* buildFields() override;
  TTranslatable formTitle() const override;
  TTranslatable formText() const override;
  TTranslatable submitLabel() const override;
  TTranslatable invalidTokenText() const override;
  QFuture<void> send(const QString& token) override;
  QWidget* buildResult() override;

 private:
  TTextController m_email;
};
