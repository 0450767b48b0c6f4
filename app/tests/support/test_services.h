// A client's local services as start-up builds them, built at once in the current data folder (a
// TTempDataDir), with a stand-in for the parts a test scripts: no backend client, a scripted backend, a fake
// connection.
#pragma once

#include <QFuture>
#include <QList>
#include <initializer_list>
#include <memory>

#include "core/app_settings/app_settings.repository.h"
#include "core/message/message.repository.h"
#include "core/secure_storage/secure_storage.data_source.h"
#include "core/shared_preferences/shared_prefs.data_source.h"
#include "data/connection/connection.h"
#include "data/powersync/powersync.data_source.h"
#include "data/powersync/powersync.session.h"
#include "data/security/data/local_encryption_key.repository.h"
#include "data/security/data/user_encryption_key.repository.h"
#include "data/security/domain/encryption.service.h"
#include "data/security/domain/local_encryption_health.service.h"
#include "data/security/domain/user_encryption_health.service.h"
#include "data/supabase/backend_functions.h"
#include "data/supabase/supabase.data_source.h"
#include "shell/local_services.h"

class TBackendProcess;

// Answers the reachability question from a script: `answers` one by one, then `online`.
class TFakeConnection : public TConnection {
 public:
  QFuture<bool> hasInternetAccess() override;
  QList<bool> answers;
  bool online = true;
  int calls = 0;
};

// The preferences and a guest's local database, nothing else: no secure storage, no encryption, no backend.
TLocalServicesOptions plainLocalServices();
// A guest on this device with secure storage and encryption but no backend client; the local database takes
// `backend` (a test's scripted one) or none.
TLocalServicesOptions guestLocalServices(std::shared_ptr<TSessionDataSource> backend = nullptr);
// The whole client, its backend client against the stand-in.
TLocalServicesOptions standInLocalServices(const TBackendProcess& backend);

// Builds the services (without the database unless `openDatabase`) and waits for them; the connection and
// the message bus, when given, go to the backend client and the database.
TLocalServices buildLocalServices(TLocalServicesOptions options, bool openDatabase = true,
                                  std::shared_ptr<TConnection> connection = nullptr,
                                  std::shared_ptr<TMessageRepository> messages = nullptr);

// The global container with the services and the further entries.
void installLocalServices(const TLocalServices& services, std::initializer_list<TProviderOverride> more = {});
