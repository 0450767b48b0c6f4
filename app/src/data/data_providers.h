// Providers of the data services that start-up builds; the container must be created with all of them.
// Lazily built providers are declared in the header of the class they provide.
#pragma once

#include "core/providers/service_container.h"

class TConnection;
class TSupabaseDataSource;
class TUserEncryptionKeyRepository;
class TLocalEncryptionKeyRepository;
class TEncryptionService;
class TLocalEncryptionHealthService;
class TUserEncryptionHealthService;
class THttpDataSource;
class TPowerSyncDataSource;

inline const TProvider<TConnection> connectionProvider{"connectionProvider", {}};
inline const TProvider<TSupabaseDataSource> supabaseDataSourceProvider{"supabaseDataSourceProvider", {}};
inline const TProvider<TUserEncryptionKeyRepository> userEncryptionKeyRepositoryProvider{"userEncryptionKeyRepositoryProvider", {}};
inline const TProvider<TLocalEncryptionKeyRepository> localEncryptionKeyRepositoryProvider{"localEncryptionKeyRepositoryProvider", {}};
inline const TProvider<TEncryptionService> encryptionServiceProvider{"encryptionServiceProvider", {}};
inline const TProvider<TLocalEncryptionHealthService> localEncryptionHealthServiceProvider{"localEncryptionHealthServiceProvider", {}};
inline const TProvider<TUserEncryptionHealthService> userEncryptionHealthServiceProvider{"userEncryptionHealthServiceProvider", {}};
inline const TProvider<THttpDataSource> httpDataSourceProvider{"httpDataSourceProvider", {}};
inline const TProvider<TPowerSyncDataSource> powerSyncDataSourceProvider{"powerSyncDataSourceProvider", {}};
