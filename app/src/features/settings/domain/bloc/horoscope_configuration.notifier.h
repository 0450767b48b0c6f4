// Holds the configurations and the current one for the whole application. The current configuration is a
// working copy: screens change it freely and apply it with setCurrentConfiguration; it is stored only by
// updateConfiguration (over its stored record) or createConfiguration (as a new record).
#pragma once

#include <QFuture>
#include <memory>
#include <optional>

#include "features/settings/domain/bloc/horoscope_configuration.state.h"
#include "features/settings/domain/bloc/settings_store.notifier.h"
#include "core/providers/service_container.h"

class THoroscopeConfigurationRepository;

class HoroscopeConfigNotifier
    : public TSettingsStoreNotifier<THoroscopeConfigurationState, THoroscopeConfiguration> {
  Q_OBJECT
 public:
  HoroscopeConfigNotifier(std::shared_ptr<THoroscopeConfigurationRepository> repository,
                          std::shared_ptr<TErrorService> errorService,
                          std::shared_ptr<TNotifier<TAuthenticationState>> authentication,
                          std::shared_ptr<VersionOkNotifier> versionOk, QObject* parent = nullptr);
  ~HoroscopeConfigNotifier() override;

  // Makes the configuration the working copy, publishes it (loaded) and stores it as current.
  QFuture<void> setCurrentConfiguration(const THoroscopeConfiguration& configuration);
  // Stores the working copy, with its unsaved changes, as a new configuration with that name and makes it current.
  QFuture<void> createConfiguration(const QString& name);
  // Stores the working copy over its stored record. The built-in is refused with "An error occurred.".
  QFuture<void> updateConfiguration();
  // Gives the working copy the settings of its stored record again; the caller applies it with
  // setCurrentConfiguration. Without a stored record: "An error occurred.".
  void resetConfiguration();
  // Removes the current configuration from the store and makes the built-in current. The built-in itself is
  // refused with "An error occurred.".
  QFuture<void> deleteCurrentConfiguration();

 private:
  void build() override;
  void listen() override;
  void onList(const QList<THoroscopeConfiguration>& configurations) override;
  void onError(const QString& error) override;
  QFuture<void> storeCurrent(const THoroscopeConfiguration& configuration, bool isModified);

  std::shared_ptr<THoroscopeConfigurationRepository> m_repository;
  // Created in this run and current, but not yet in a list of the store.
  QString m_createdId;
  // The remembered current configuration while its record has not arrived (the sync after a sign-in brings
  // it): it becomes current again once it does, unless the user has chosen another meanwhile.
  std::optional<THoroscopeConfiguration> m_awaited;
};

extern const TProvider<HoroscopeConfigNotifier> horoscopeConfigurationProvider;
