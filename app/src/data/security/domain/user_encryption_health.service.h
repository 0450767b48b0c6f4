// Whether the signed-in user's synced values open with the user's keyring: key availability, a sample
// after start-up and sign-in, and the deletion of the synced rows that no key opens.
#pragma once

#include "data/security/domain/encryption_health.h"

#include <memory>

class TUserEncryptionKeyRepository;

class TUserEncryptionHealthService : public TEncryptionHealth {
  Q_OBJECT
 public:
  explicit TUserEncryptionHealthService(std::shared_ptr<TUserEncryptionKeyRepository> userKeys, QObject* parent = nullptr);
  ~TUserEncryptionHealthService() override;

  // A current user key was at hand at the last check.
  bool keyAvailable() const { return m_keyAvailable; }

  // Loads the keyring, then samples up to 50 rows of each synced table and sets counts and flags. Runs on the
  // local database of the service container. Never fails.
  QFuture<void> runStartupSanityCheck();
  // Deletes every synced row of the signed-in user with a value that no key of the keyring opens; the number
  // deleted. Never fails.
  QFuture<int> deleteInaccessibleData();

 private:
  void resetFlags();

  std::shared_ptr<TUserEncryptionKeyRepository> m_userKeys;
  bool m_keyAvailable = false;
};
