/*
 * Turns configurations into header rows, settings rows and JSON text and back, leaving the storing
 * itself to the shared helpers of the settings store. configurationTables tells those helpers
 * which tables and which owner column to use. A save or a removal does not hand back a new list;
 * whoever needs one holds a watch from listenToConfigurations, which emits the full list again.
 * The current configuration is a separate copy in the preferences, so saving or deleting a stored
 * one here leaves that copy as it was.
 */
#include "features/settings/data/horoscope_configuration.repository.h"

#include <QDateTime>

#include "data/database/sql.data_source.h"
#include "data/powersync/powersync.data_source.h"
#include "core/shared_preferences/shared_prefs.data_source.h"
#include "data/supabase/supabase.data_source.h"
#include "core/app_settings/app_settings.repository.h"
#include "astro/settings/horoscope_settings.model.h"
#include "features/settings/data/settings_store.h"
#include "astro/settings/default_configuration.h"
#include "core/providers/core_providers.h"
#include "data/data_providers.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"

THoroscopeConfigurationsWatch::THoroscopeConfigurationsWatch(std::unique_ptr<TSettingsRecordsWatch> records,
                                                             QObject* parent)
    : QObject(parent), m_records(std::move(records)) {
  // The watch owns the records watch and is also the context of the connection, so the lambda
  // cannot run after this object is gone.
  connect(m_records.get(), &TSettingsRecordsWatch::recordsChanged, this,
          [this](const QList<TSettingsRecordRows>& records) {
            // The built-in one leads the list even when nothing is stored, so listeners get at
            // least one entry: two stored records give a list of three.
            QList<THoroscopeConfiguration> configurations{defaultHoroscopeConfiguration()};
            for (const auto& record : records) configurations << configurationFromRows(record.header, record.settings);
            emit configurationsChanged(configurations);
          });
  connect(m_records.get(), &TSettingsRecordsWatch::failed, this, &THoroscopeConfigurationsWatch::failed);
}

// Defined here because the header only forward-declares TSettingsRecordsWatch, and the unique_ptr
// needs the full type to delete it.
THoroscopeConfigurationsWatch::~THoroscopeConfigurationsWatch() = default;

THoroscopeConfigurationRepository::THoroscopeConfigurationRepository(std::shared_ptr<TSQLDataSource> db,
                                                                     std::shared_ptr<TSharedPrefsDataSource> preferences,
                                                                     std::shared_ptr<TSupabaseDataSource> backend)
    : m_db(std::move(db)), m_preferences(std::move(preferences)), m_backend(std::move(backend)) {}

const THoroscopeConfiguration& THoroscopeConfigurationRepository::defaultConfiguration() const {
  return defaultHoroscopeConfiguration();
}

std::optional<THoroscopeConfiguration> THoroscopeConfigurationRepository::loadCurrentConfiguration() const {
  try {
    // A missing key comes back as nullopt and ends quietly; text that is no JSON object throws and
    // ends in the catch below, with a log line. Both give the caller none.
    const auto json = readStoredRecord(*m_preferences, TPreferenceKeys::currentConfigurationId);
    if (!json) return std::nullopt;
    return THoroscopeConfiguration::fromJson(*json);
  } catch (...) {
    logger().data().w(QStringLiteral("Error reading the current configuration: ") + errorText(std::current_exception()));
    return std::nullopt;
  }
}

QFuture<void> THoroscopeConfigurationRepository::setCurrentConfiguration(const THoroscopeConfiguration& configuration,
                                                                         bool isModified) {
  // The whole configuration is stored and not just its id, so it can be loaded without the
  // database. The record is written first and the flag after it, under a key of its own.
  return storeRecord(*m_preferences, TPreferenceKeys::currentConfigurationId, configuration.toJson(),
                     TPreferenceKeys::currentConfigurationIsModified, isModified);
}

std::unique_ptr<THoroscopeConfigurationsWatch> THoroscopeConfigurationRepository::listenToConfigurations() {
  // Each call makes a new watch that belongs to the caller; its updates end when the caller
  // destroys it.
  return std::make_unique<THoroscopeConfigurationsWatch>(
      std::make_unique<TSettingsRecordsWatch>(m_db, configurationTables));
}

QFuture<void> THoroscopeConfigurationRepository::createConfiguration(const THoroscopeConfiguration& configuration) {
  return guarded<void>([&] {
    // Read once, so that both times of a new header are exactly equal.
    const QDateTime now = QDateTime::currentDateTime();
    const QString userId = m_db->getUserId();
    const THoroscopeConfigurationModel header{configuration.collectionId(), userId, configuration.name(), now, now};
    return saveSettingsRecord(m_db, configurationTables, header.toJson(), configuration.data());
  });
}

QFuture<void> THoroscopeConfigurationRepository::updateConfiguration(const THoroscopeConfiguration& configuration) {
  // Nothing here checks that the id is already stored: the header is written as an upsert, and a
  // setting without an equal stored row gets a new row.
  return guarded<void>([&] {
    const QString userId = m_db->getUserId();
    // The first of the two times stays unset here, where createConfiguration gives the current
    // moment; only the second is renewed.
    const THoroscopeConfigurationModel header{configuration.collectionId(), userId, configuration.name(), std::nullopt,
                                              QDateTime::currentDateTime()};
    return saveSettingsRecord(m_db, configurationTables, header.toJson(), configuration.data());
  });
}

QFuture<void> THoroscopeConfigurationRepository::deleteConfiguration(const QString& id) {
  // The header is found by its own id, the settings rows by the owner column that holds this id,
  // as each of them has an id of its own.
  return guarded<void>([&] {
    // The header first: the settings are read only under it, so a reader finds the whole record or none.
    return m_db->writeBatch(
        {TRowWrite::remove(QString::fromLatin1(configurationTables.headers), id),
         TRowWrite::removeWhere(QString::fromLatin1(configurationTables.settings),
                                {{QString::fromLatin1(configurationTables.ownerColumn), id}})});
  });
}

QFuture<std::optional<THoroscopeConfiguration>> THoroscopeConfigurationRepository::fetchPublicConfigurationById(
    const QString& id) {
  return guarded<std::optional<THoroscopeConfiguration>>([&] {
    // The constructor allows a null backend, so it is checked before client() is called. Having no
    // backend is an error, unlike an id that is not found, which gives none.
    if (!m_backend) throw TUnsupportedOperation("No backend client: shared configurations are not available");
    return fetchSettingsRecord(m_backend->client(), configurationTables, id)
        .then([](const std::optional<TSettingsRecordRows>& record) -> std::optional<THoroscopeConfiguration> {
          // A read that fails, or that never finds the record at rest, fails the future and does
          // not get here, so none means that no header has this id.
          if (!record) return std::nullopt;
          return configurationFromRows(record->header, record->settings);
        });
  });
}

const TProvider<THoroscopeConfigurationRepository> horoscopeConfigurationRepositoryProvider{
    "horoscopeConfigurationRepositoryProvider", [](TServiceContainer& c) {
      // The data sources are looked up when the container runs this lambda, not while static
      // objects are being set up, so the order in which the providers are initialized does not
      // matter.
      return std::make_shared<THoroscopeConfigurationRepository>(c.readShared(powerSyncDataSourceProvider),
                                                                 c.readShared(sharedPrefsDataSourceProvider),
                                                                 c.readShared(supabaseDataSourceProvider));
    }};
