/*
 * Maps the session store's operations onto two separate entries of the secure storage, one for the
 * session and one for the sign-up verifier.
 */
#include "data/supabase/secure_session_store.h"

#include "core/secure_storage/secure_storage.data_source.h"

QFuture<std::optional<QString>> TSecureSessionStore::load() { return m_storage->read(QLatin1String(storageKey)); }

QFuture<void> TSecureSessionStore::save(const QString& session) { return m_storage->write(QLatin1String(storageKey), session); }

// The verifier entry stays, so it outlives a sign-out.
QFuture<void> TSecureSessionStore::remove() { return m_storage->delete_(QLatin1String(storageKey)); }

QFuture<std::optional<QString>> TSecureSessionStore::loadSignUpVerifier() { return m_storage->read(QLatin1String(verifierKey)); }

QFuture<void> TSecureSessionStore::saveSignUpVerifier(const QString& verifier) {
  return m_storage->write(QLatin1String(verifierKey), verifier);
}
