/*
 * Chooses where secrets are kept and passes reads, writes and deletions to that store, logging
 * failures on the way. Unless the constructor was given a store, initialize must have finished
 * before a key can reach one; until then the operations take the same failure path as a broken
 * store. Failures then part ways: a plain read hides them as an absent entry, while a strict read,
 * a write or a delete hands the original error on.
 */
#include "core/secure_storage/secure_storage.data_source.h"

#include "core/native_plugins/native_plugins.h"
#include "core/secure_storage/keychain_secure_store.h"
#include "core/secure_storage/secure_store.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"

#include <QFile>
#include <stdexcept>

namespace {

constexpr int keychainProbeTimeoutMs = 15000;

std::exception_ptr notInitialised() {
  return std::make_exception_ptr(std::runtime_error("Secure storage is not initialised"));
}

// Two warnings on the data channel: the operation with the key, then the error.
std::exception_ptr logFailure(const char* operation, const QString& key, std::exception_ptr error) {
  // The key is logged, but the secret's value is not passed here.
  logger().data().w(QStringLiteral("SecureStorage %1 failed: ").arg(QLatin1String(operation)) + key);
  logger().data().w(errorText(error));
  return error;
}

}  // namespace

TSecureStorageDataSource::TSecureStorageDataSource(std::shared_ptr<TSecureStore> store) : m_store(std::move(store)) {}

TSecureStorageDataSource::~TSecureStorageDataSource() = default;

QString TSecureStorageDataSource::storeName() const { return m_store ? m_store->name() : QString(); }

QFuture<std::shared_ptr<TSecureStore>> openSystemSecureStore() {
  using Store = std::shared_ptr<TSecureStore>;
  // A data folder of its own (tests, a second client) keeps its secrets beside it, and secrets already in the
  // file stay there, so that they are never split between two stores.
  const bool ownDataFolder = !qEnvironmentVariableIsEmpty("MERIDOVA_DATA_DIR");
  // Existence alone decides: a file without any entries also keeps later runs on the file store.
  bool noSecretService = QFile::exists(TFileSecureStore::defaultFilePath()) || ownDataFolder;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  // Secret services on these systems are reached over the D-Bus session bus, so without its
  // address the probe is skipped.
  noSecretService = noSecretService || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
#endif
  if (noSecretService) return readyFuture<Store>(std::make_shared<TFileSecureStore>());
  auto keychain = std::make_shared<TKeychainSecureStore>();
  // Capturing the store keeps it alive while the probe runs, and the same instance is handed out
  // if it answers.
  return keychain->probe(keychainProbeTimeoutMs).then([keychain](bool answers) -> Store {
    if (answers) return keychain;
    logger().data().w(QStringLiteral("The desktop's secret service does not answer; using the private file"));
    return std::make_shared<TFileSecureStore>();
  });
}

QFuture<void> TSecureStorageDataSource::initialize() {
  if (m_store) return readyFuture();
  // The secure-storage plug-in chooses the store; without one (a module run without its host) the same choice
  // is made here.
  const auto plugin = nativePlugins().plugin<TSecureStoragePlugin>();
  QFuture<std::shared_ptr<TSecureStore>> chosen = plugin ? plugin->open() : openSystemSecureStore();
  // The continuation writes through this, so the data source must still exist when the choice
  // completes.
  return chosen.then([this](const std::shared_ptr<TSecureStore>& store) {
    // A null store becomes a failed future and leaves m_store empty, so initialize can be called
    // again.
    if (!store) throw std::runtime_error("No secure storage on this system");
    m_store = store;
    logger().data().i(QStringLiteral("Secure storage: ") + m_store->name());
  });
}

QFuture<std::optional<QString>> TSecureStorageDataSource::read(const QString& key) {
  using Answer = std::optional<QString>;
  auto future = m_store ? guarded<Answer>([&] { return m_store->read(key); }) : failedFuture<Answer>(notInitialised());
  return onFailure(future, [key] {
    logFailure("read", key, std::current_exception());
    return Answer();
  });
}

QFuture<std::optional<QString>> TSecureStorageDataSource::readStrict(const QString& key) {
  using Answer = std::optional<QString>;
  auto future = m_store ? guarded<Answer>([&] { return m_store->read(key); }) : failedFuture<Answer>(notInitialised());
  // logFailure returns the error it logged, so the caller receives the original exception.
  return onFailure(future, [key]() -> Answer { std::rethrow_exception(logFailure("read", key, std::current_exception())); });
}

QFuture<void> TSecureStorageDataSource::write(const QString& key, const QString& value) {
  auto future = m_store ? guarded<void>([&] { return m_store->write(key, value); }) : failedFuture<void>(notInitialised());
  // Without the rethrow the handler would turn the failed write into a successful future.
  return future.onFailed([key] { std::rethrow_exception(logFailure("write", key, std::current_exception())); });
}

QFuture<void> TSecureStorageDataSource::delete_(const QString& key) {
  auto future = m_store ? guarded<void>([&] { return m_store->remove(key); }) : failedFuture<void>(notInitialised());
  return future.onFailed([key] { std::rethrow_exception(logFailure("delete", key, std::current_exception())); });
}
