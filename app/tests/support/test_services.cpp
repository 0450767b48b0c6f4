/*
 * Builds the local services for a test in three steps: a function here picks the options,
 * buildLocalServices() builds from them and waits, and installLocalServices() puts the result into
 * the global container. TFakeConnection can be passed in to script whether the network is there.
 */
#include "support/test_services.h"

#include "core/utils/async.h"
#include "support/backend_process.h"
#include "support/test_support.h"

QFuture<bool> TFakeConnection::hasInternetAccess() {
  ++calls;
  // With answers {false} and online true, the first call gives false and later ones true.
  return readyFuture(answers.isEmpty() ? online : answers.takeFirst());
}

TLocalServicesOptions plainLocalServices() { return {.secureStorage = false, .backendClient = false}; }

TLocalServicesOptions guestLocalServices(std::shared_ptr<TSessionDataSource> backend) {
  return {.backendClient = false, .databaseBackend = std::move(backend)};
}

TLocalServicesOptions standInLocalServices(const TBackendProcess& backend) {
  return {.backendUrl = backend.url(), .backendAnonKey = backend.anonKey()};
}

TLocalServices buildLocalServices(TLocalServicesOptions options, bool openDatabase,
                                  std::shared_ptr<TConnection> connection, std::shared_ptr<TMessageRepository> messages) {
  TLocalServices services(std::move(options));
  // Both are set before the build starts, since the build is what hands them on.
  services.connection = std::move(connection);
  services.messages = std::move(messages);
  await(openDatabase ? services.build() : services.buildWithoutDatabase());
  return services;
}

void installLocalServices(const TLocalServices& services, std::initializer_list<TProviderOverride> more) {
  std::vector<TProviderOverride> entries = services.overrides();
  // The further entries come after the services' own.
  entries.insert(entries.end(), more);
  setGlobalContainer(std::make_unique<TServiceContainer>(entries));
}
