// The session as the app has it: the backend client's, with the account's rows connected to the local
// database on sign-in, and uploaded, disconnected and cleared again on sign-out.
#pragma once

#include "core/providers/service_container.h"
#include "data/database/account.data_source.h"

#include <memory>

class TPowerSyncDataSource;

class TPowerSyncSession : public TSessionDataSource {
 public:
  // The database must outlive the session; over() keeps it alive with the session.
  explicit TPowerSyncSession(TPowerSyncDataSource& db) : m_db(db) {}
  static std::shared_ptr<TPowerSyncSession> over(std::shared_ptr<TPowerSyncDataSource> db);

  bool isSignedIn() const override;
  // The all-zero guest id when nobody is signed in.
  QString getUserId() const override;
  std::unique_ptr<TUserWatch> userStream() override;
  QFuture<TUser> signIn(const QString& email, const QString& password) override;
  QFuture<TUser> signUp(const QString& email, const QString& password, bool newsletterConsent) override;
  QFuture<void> completeSignup(const QString& token) override;
  // Fails with TPendingChangesKept, changing nothing, while queued changes cannot go and nobody agreed to lose them.
  QFuture<void> signOut() override;
  QFuture<void> refreshSession() override;

 private:
  TSessionDataSource& backend() const;

  TPowerSyncDataSource& m_db;
};

// The session over the container's local database.
extern const TProvider<TPowerSyncSession> powerSyncSessionProvider;
