// Providers of the services that start-up builds; the container must be created with all of them.
// Lazily built providers are declared in the header of the class they provide.
#pragma once

#include "providers/service_container.h"

// The services are only declared here, so a file can name a provider without pulling in every
// service class. Code that calls a service must include that service's own header too, and
// TProvider has to stay usable with an incomplete type.
class TLogger;
class TPackageInfo;
class TDesign;
class TConnection;
class TSharedPrefsDataSource;
class TSecureStorageDataSource;
class TAppSettingsRepository;
class TSupabaseDataSource;
class TUserEncryptionKeyRepository;
class TLocalEncryptionKeyRepository;
class TEncryptionService;
class TLocalEncryptionHealthService;
class TUserEncryptionHealthService;
class THttpDataSource;
class TMessageRepository;
class TPowerSyncDataSource;
class TImageRepository;
class TEphemeris;

// The empty braces stand where lazily built providers pass their build function, so a value has to
// come from the overrides given to the TServiceContainer constructor. A new provider added here
// needs a matching override at start-up. inline gives the whole program one object per provider,
// however many files include this header.
inline const TProvider<TLogger> loggerProvider{"loggerProvider", {}};
inline const TProvider<TPackageInfo> packageInfoProvider{"packageInfoProvider", {}};
inline const TProvider<TDesign> designProvider{"designProvider", {}};
// The crash filter asks this service whether the internet is reachable as soon as a global
// container exists, so its override belongs in that container from the start.
inline const TProvider<TConnection> connectionProvider{"connectionProvider", {}};
inline const TProvider<TSharedPrefsDataSource> sharedPrefsDataSourceProvider{"sharedPrefsDataSourceProvider", {}};
inline const TProvider<TSecureStorageDataSource> secureStorageDataSourceProvider{"secureStorageDataSourceProvider", {}};
inline const TProvider<TAppSettingsRepository> appSettingsRepositoryProvider{"appSettingsRepositoryProvider", {}};
inline const TProvider<TSupabaseDataSource> supabaseDataSourceProvider{"supabaseDataSourceProvider", {}};
inline const TProvider<TUserEncryptionKeyRepository> userEncryptionKeyRepositoryProvider{"userEncryptionKeyRepositoryProvider", {}};
inline const TProvider<TLocalEncryptionKeyRepository> localEncryptionKeyRepositoryProvider{"localEncryptionKeyRepositoryProvider", {}};
inline const TProvider<TEncryptionService> encryptionServiceProvider{"encryptionServiceProvider", {}};
inline const TProvider<TLocalEncryptionHealthService> localEncryptionHealthServiceProvider{"localEncryptionHealthServiceProvider", {}};
inline const TProvider<TUserEncryptionHealthService> userEncryptionHealthServiceProvider{"userEncryptionHealthServiceProvider", {}};
inline const TProvider<THttpDataSource> httpDataSourceProvider{"httpDataSourceProvider", {}};
inline const TProvider<TMessageRepository> messageRepositoryProvider{"messageRepositoryProvider", {}};
// The repositories for requirements, versions, addresses and remote messages take their database
// from this provider when they are built.
inline const TProvider<TPowerSyncDataSource> powerSyncDataSourceProvider{"powerSyncDataSourceProvider", {}};
inline const TProvider<TImageRepository> imageRepositoryProvider{"imageRepositoryProvider", {}};
inline const TProvider<TEphemeris> ephemerisProvider{"ephemerisProvider", {}};
