/*
 * Opens a client on its folder by pointing the process-wide MERIDOVA_DATA_DIR there during
 * construction only, and on destruction lets go of the data source.
 */
#include "sync/sync_fixture.h"

#include "data/data_providers.h"

TSyncClient::TSyncClient(const QString& folderPath, const TBackendProcess& backend) : folder(folderPath) {
  const QByteArray previous = qgetenv("MERIDOVA_DATA_DIR");
  qputenv("MERIDOVA_DATA_DIR", folder.toUtf8());
  // Also fills ds and encryption, which are references into services, so the repository has to
  // come after it.
  services = buildLocalServices(standInLocalServices(backend), true, connection, messages);
  horoscopes = std::make_shared<THoroscopeRepository>(ds, TPowerSyncSession::over(ds), encryption);
  qputenv("MERIDOVA_DATA_DIR", previous);
}

TSyncClient::~TSyncClient() {
  // Only a container holding this client's data source is cleared; one installed by another client
  // stays.
  if (hasGlobalContainer() && &readProvider(powerSyncDataSourceProvider) == ds.get()) setGlobalContainer(nullptr);
  // The database object of the folder closes with the last data source that holds it.
  horoscopes.reset();
  ds.reset();
  drainEvents();
}

void TSyncClient::install() { installLocalServices(services); }

QList<QJsonObject> TSyncClient::serverRows(const TBackendProcess& backend, const QString& table) const {
  const auto& session = supabase->auth().currentSession();
  const TBackendReply reply =
      backend.request("GET", QStringLiteral("/rest/v1/%1?select=*&order=created_at.asc").arg(table), {},
                      session ? session->accessToken : QString());
  QList<QJsonObject> out;
  // A reply that is not an array, such as an error object, gives an empty list.
  for (const auto& row : reply.json().array()) out << row.toObject();
  return out;
}
