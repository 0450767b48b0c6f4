// Secrets in the desktop's secret service (Secret Service or KWallet on Linux, Keychain, Credential Manager).
#pragma once

#include "core/secure_storage/secure_store.h"

#include <QObject>

class TKeychainSecureStore : public QObject, public TSecureStore {
  Q_OBJECT
 public:
  explicit TKeychainSecureStore(QString service = QStringLiteral("Meridova"), QObject* parent = nullptr);

  QString name() const override;
  QFuture<std::optional<QString>> read(const QString& key) override;
  QFuture<void> write(const QString& key, const QString& value) override;
  QFuture<void> remove(const QString& key) override;

  // Whether the secret service answers: a read of an unknown key within the time limit ends without a failure
  // other than "not found".
  QFuture<bool> probe(int timeoutMs);

 private:
  QString m_service;
};
