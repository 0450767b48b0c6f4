// The signed-in user's session and the account's requests by e-mail link. The backend client implements
// both; the local database implements the session too, connecting the account's rows on sign-in and
// clearing them on sign-out.
#pragma once

#include "data/supabase/user.model.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <exception>
#include <memory>
#include <optional>

// The current user first, then each different user; destroying it ends the subscription.
class TUserWatch : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 signals:
  void userChanged(const TUser& user);
  // The stream could not tell the user (a failed session refresh, for one); the watch goes on.
  void failed(const std::exception_ptr& error);
};

class TSessionDataSource {
 public:
  virtual ~TSessionDataSource() = default;

  virtual bool isSignedIn() const = 0;
  virtual QString getUserId() const = 0;
  virtual std::unique_ptr<TUserWatch> userStream() = 0;
  virtual QFuture<TUser> signIn(const QString& email, const QString& password) = 0;
  virtual QFuture<TUser> signUp(const QString& email, const QString& password, bool newsletterConsent) = 0;
  virtual QFuture<void> completeSignup(const QString& token) = 0;
  virtual QFuture<void> signOut() = 0;
  virtual QFuture<void> refreshSession() = 0;
};

class TAccountDataSource {
 public:
  virtual ~TAccountDataSource() = default;

  virtual QFuture<void> requestPasswordReset(const std::optional<QString>& email = std::nullopt) = 0;
  virtual QFuture<void> resetPassword(const QString& token, const QString& newPassword) = 0;
  virtual QFuture<void> requestEmailChange() = 0;
  virtual QFuture<void> requestEmailChangeVerification(const QString& token, const QString& newEmail) = 0;
  virtual QFuture<void> completeEmailChange(const QString& token) = 0;
  virtual QFuture<void> requestAccountDeletion() = 0;
  virtual QFuture<void> completeAccountDeletion(const QString& token) = 0;
};
