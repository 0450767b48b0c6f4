/*
 * Fetches credentials and stores the result, even an empty one, before the caller's future
 * delivers it.
 */
#include "data/powersync/powersync.connector.h"

#include "core/utils/async.h"

QFuture<std::optional<TPowerSyncCredentials>> TPowerSyncBackendConnector::prefetchCredentials() {
  return continueWhileAlive(fetchCredentials(), this, [this](const std::optional<TPowerSyncCredentials>& credentials) {
    m_cached = credentials;
    return credentials;
  });
}
