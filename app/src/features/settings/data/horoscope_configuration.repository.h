// The user's configurations in the local database, the current one in the preferences, and shared ones on
// the backend.
#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <memory>
#include <optional>

#include "astro/settings/horoscope_settings.h"
#include "core/providers/service_container.h"

class TSQLDataSource;
class TSharedPrefsDataSource;
class TSupabaseDataSource;
class TSettingsRecordsWatch;

// The built-in configuration followed by the stored ones: at once and after every change of the table.
class THoroscopeConfigurationsWatch : public QObject {
  Q_OBJECT
 public:
  explicit THoroscopeConfigurationsWatch(std::unique_ptr<TSettingsRecordsWatch> records, QObject* parent = nullptr);
  ~THoroscopeConfigurationsWatch() override;

 signals:
  void configurationsChanged(const QList<THoroscopeConfiguration>& configurations);
  void failed(const QString& error);

 private:
  std::unique_ptr<TSettingsRecordsWatch> m_records;
};

class THoroscopeConfigurationRepository {
 public:
  // Without a backend client, shared configurations cannot be fetched.
  THoroscopeConfigurationRepository(std::shared_ptr<TSQLDataSource> db, std::shared_ptr<TSharedPrefsDataSource> preferences,
                                    std::shared_ptr<TSupabaseDataSource> backend = nullptr);

  const THoroscopeConfiguration& defaultConfiguration() const;

  // The configuration stored as current; none when there is none. One that cannot be read is logged and
  // answered as none, so the built-in takes its place.
  std::optional<THoroscopeConfiguration> loadCurrentConfiguration() const;
  // Stores the whole record as current, with its modified flag.
  QFuture<void> setCurrentConfiguration(const THoroscopeConfiguration& configuration, bool isModified);

  std::unique_ptr<THoroscopeConfigurationsWatch> listenToConfigurations();

  // Stores the configuration under its id in one transaction.
  QFuture<void> createConfiguration(const THoroscopeConfiguration& configuration);
  // Replaces the stored name and settings of the configuration with that id in one transaction.
  QFuture<void> updateConfiguration(const THoroscopeConfiguration& configuration);
  // Removes the configuration with that id, its settings and its header, in one transaction.
  QFuture<void> deleteConfiguration(const QString& id);

  // A shared configuration from the backend; none when no configuration has that id.
  QFuture<std::optional<THoroscopeConfiguration>> fetchPublicConfigurationById(const QString& id);

 private:
  std::shared_ptr<TSQLDataSource> m_db;
  std::shared_ptr<TSharedPrefsDataSource> m_preferences;
  std::shared_ptr<TSupabaseDataSource> m_backend;
};

extern const TProvider<THoroscopeConfigurationRepository> horoscopeConfigurationRepositoryProvider;
