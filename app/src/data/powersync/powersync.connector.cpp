#include "data/powersync/powersync.connector.h"

QFuture<std::optional<TPowerSyncCredentials>> TPowerSyncBackendConnector::prefetchCredentials() {
  return fetchCredentials().then(this, [this](const std::optional<TPowerSyncCredentials>& credentials) {
    m_cached = credentials;
    return credentials;
  });
}
