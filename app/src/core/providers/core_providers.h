// Providers of the core services that start-up builds; the container must be created with all of them.
// Lazily built providers are declared in the header of the class they provide.
#pragma once

#include "core/providers/service_container.h"

class TLogger;
class TPackageInfo;
class TSharedPrefsDataSource;
class TSecureStorageDataSource;
class TAppSettingsRepository;
class TMessageRepository;

inline const TProvider<TLogger> loggerProvider{"loggerProvider", {}};
inline const TProvider<TPackageInfo> packageInfoProvider{"packageInfoProvider", {}};
inline const TProvider<TSharedPrefsDataSource> sharedPrefsDataSourceProvider{"sharedPrefsDataSourceProvider", {}};
inline const TProvider<TSecureStorageDataSource> secureStorageDataSourceProvider{"secureStorageDataSourceProvider", {}};
inline const TProvider<TAppSettingsRepository> appSettingsRepositoryProvider{"appSettingsRepositoryProvider", {}};
inline const TProvider<TMessageRepository> messageRepositoryProvider{"messageRepositoryProvider", {}};
