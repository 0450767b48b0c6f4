// Keeps the backend session (its refresh token is a secret) in the secure store between runs.
#pragma once

#include "data/supabase/supabase.auth.h"

#include <memory>

class TSecureStorageDataSource;

class TSecureSessionStore : public TSessionStore {
 public:
  static constexpr auto storageKey = "backend_session_v1";
  static constexpr auto verifierKey = "backend_signup_verifier_v1";

  explicit TSecureSessionStore(std::shared_ptr<TSecureStorageDataSource> storage) : m_storage(std::move(storage)) {}
  QFuture<std::optional<QString>> load() override;
  QFuture<void> save(const QString& session) override;
  QFuture<void> remove() override;
  QFuture<std::optional<QString>> loadSignUpVerifier() override;
  QFuture<void> saveSignUpVerifier(const QString& verifier) override;

 private:
  std::shared_ptr<TSecureStorageDataSource> m_storage;
};
