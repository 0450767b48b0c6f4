// The Accounts subsystem's one door to the account operations of the data layer. It keeps the user it last
// learnt of, so that account operations refuse to run when nobody is signed in.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "data/supabase/user.model.h"
#include "core/providers/service_container.h"

class TAccountDataSource;
class TFeedbackDataSource;
class TGuestDataSource;
class TSessionDataSource;
class TUserWatch;

// What the backend said of the session on a refresh.
enum class TSessionValidity {
  valid,
  invalid,      // refused: the session has ended
  unreachable,  // no answer, or a server failure: nothing is known, the session stays
};

// The repository's user stream: every value is the repository's current user before listeners see it.
class TAuthenticationUserWatch : public QObject {
  Q_OBJECT
 public:
  TAuthenticationUserWatch(std::unique_ptr<TUserWatch> source, std::function<void(const TUser&)> remember);
  ~TAuthenticationUserWatch() override;

 signals:
  void userChanged(const TUser& user);
  void failed(const std::exception_ptr& error);

 private:
  std::unique_ptr<TUserWatch> m_source;
};

class TAuthenticationRepository {
 public:
  TAuthenticationRepository(std::shared_ptr<TSessionDataSource> session, std::shared_ptr<TAccountDataSource> account,
                            std::shared_ptr<TGuestDataSource> guestData, std::shared_ptr<TFeedbackDataSource> feedback);

  // The last user learnt of; the empty user when none.
  TUser currentUser() const { return *m_currentUser; }

  QFuture<void> signIn(const QString& email, const QString& password);
  QFuture<void> signUp(const QString& email, const QString& password, bool newsletterConsent);
  QFuture<void> signOut();
  bool isSignedIn() const;
  QString getUserId() const;
  std::unique_ptr<TAuthenticationUserWatch> userStream();
  // Refreshes the backend session; never fails.
  QFuture<TSessionValidity> validateSession();

  QFuture<void> requestPasswordReset(const std::optional<QString>& email = std::nullopt);
  QFuture<void> resetPassword(const QString& token, const QString& newPassword);
  QFuture<void> requestEmailChange();
  QFuture<void> requestEmailChangeVerification(const QString& token, const QString& newEmail);
  QFuture<void> completeEmailChange(const QString& token);
  QFuture<void> deleteAccount();
  QFuture<void> completeAccountDeletion(const QString& token);
  QFuture<void> completeSignup(const QString& token);
  QFuture<void> copyLocalDataToSynced();
  QFuture<void> deleteLocalData();
  QFuture<bool> hasLocalData();
  QFuture<void> sendFeedback(const QString& message, const QByteArray& screenshot);

 private:
  bool hasUser() const { return !currentUser().isEmpty(); }

  std::shared_ptr<TSessionDataSource> m_session;
  std::shared_ptr<TAccountDataSource> m_account;
  std::shared_ptr<TGuestDataSource> m_guestData;
  std::shared_ptr<TFeedbackDataSource> m_feedback;
  // Shared with the user watches, which may outlive the repository.
  std::shared_ptr<TUser> m_currentUser = std::make_shared<TUser>();
};

extern const TProvider<TAuthenticationRepository> authenticationRepositoryProvider;
