/*
 * Stores secrets through QtKeychain, turning its signal-based jobs into futures. Reads, writes and
 * deletions each start a promise, build a job, connect its finished signal to a handler that
 * settles the promise, and only then start the job. The probe sends an ordinary read down the same
 * path and races it against a timer, so a caller can learn whether the service responds before
 * relying on it.
 */
#include "core/secure_storage/keychain_secure_store.h"

#include "core/utils/async.h"

#include <QPromise>
#include <QTimer>
#include <qt6keychain/keychain.h>
#include <stdexcept>

namespace {

std::exception_ptr jobError(const QKeychain::Job& job) {
  return std::make_exception_ptr(std::runtime_error(
      QStringLiteral("Keychain error %1: %2").arg(int(job.error())).arg(job.errorString()).toStdString()));
}

template <class Job>
Job* makeJob(const QString& service, const QString& key, QObject* parent) {
  auto* job = new Job(service, parent);
  // The job deletes itself after finishing, so callers need not free it; the parent frees it if
  // the store goes first.
  job->setAutoDelete(true);
  job->setInsecureFallback(false);  // never a plain-text copy
  job->setKey(key);
  return job;
}

}  // namespace

TKeychainSecureStore::TKeychainSecureStore(QString service, QObject* parent)
    : QObject(parent), m_service(std::move(service)) {}

QString TKeychainSecureStore::name() const { return QStringLiteral("keychain ") + m_service; }

QFuture<std::optional<QString>> TKeychainSecureStore::read(const QString& key) {
  auto promise = std::make_shared<QPromise<std::optional<QString>>>();
  promise->start();
  auto* job = makeJob<QKeychain::ReadPasswordJob>(m_service, key, this);
  // The handler shares ownership of the promise, which keeps it alive after this method returns.
  connect(job, &QKeychain::Job::finished, this, [promise](QKeychain::Job* finished) {
    auto* read = static_cast<QKeychain::ReadPasswordJob*>(finished);
    // A missing entry is a successful, empty result; only other errors fail the future.
    if (read->error() == QKeychain::NoError) promise->addResult(std::optional<QString>(read->textData()));
    else if (read->error() == QKeychain::EntryNotFound) promise->addResult(std::optional<QString>());
    else promise->setException(jobError(*read));
    promise->finish();
  });
  job->start();
  return promise->future();
}

QFuture<void> TKeychainSecureStore::write(const QString& key, const QString& value) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  auto* job = makeJob<QKeychain::WritePasswordJob>(m_service, key, this);
  job->setTextData(value);
  connect(job, &QKeychain::Job::finished, this, [promise](QKeychain::Job* finished) {
    if (finished->error() != QKeychain::NoError) promise->setException(jobError(*finished));
    promise->finish();
  });
  job->start();
  return promise->future();
}

QFuture<void> TKeychainSecureStore::remove(const QString& key) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  auto* job = makeJob<QKeychain::DeletePasswordJob>(m_service, key, this);
  connect(job, &QKeychain::Job::finished, this, [promise](QKeychain::Job* finished) {
    // A missing entry counts as deleted.
    if (finished->error() != QKeychain::NoError && finished->error() != QKeychain::EntryNotFound)
      promise->setException(jobError(*finished));
    promise->finish();
  });
  job->start();
  return promise->future();
}

QFuture<bool> TKeychainSecureStore::probe(int timeoutMs) {
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  auto settle = [promise](bool answer) {
    // The read and the timer can both get here; the first answer stands and the later one is
    // dropped.
    if (promise->future().isFinished()) return;
    promise->addResult(answer);
    promise->finish();
  };
  QTimer::singleShot(timeoutMs, this, [settle] { settle(false); });
  // The value read is ignored: even an absent entry proves that the service answered, while a
  // failure gives false without waiting for the time limit.
  continueWhileAlive(read(QStringLiteral("meridova_keychain_probe")), this, [settle](const std::optional<QString>&) { settle(true); })
      .onFailed([settle] { settle(false); });
  return promise->future();
}
