/*
 * Reads, creates, updates and watches one user's settings row through the shared SQL data source.
 * Single reads and the watch both sort by updated_at downwards and take the first row, so several
 * rows of one user resolve to the newest. Rows become records through TUserSettings::fromJson;
 * when it throws, a read fails its future and the watch emits failed.
 */
#include "features/settings/data/user_settings.repository.h"

#include "data/database/sql.data_source.h"
#include "data/powersync/powersync.data_source.h"
#include "data/data_providers.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"

namespace {
// readNewest spells this name out in its SQL, so a rename must change both.
const QString table = QStringLiteral("user_settings");
}

TUserSettingsWatch::TUserSettingsWatch(std::unique_ptr<TRowsWatch> rows, QObject* parent)
    : QObject(parent), m_rows(std::move(rows)) {
  connect(m_rows.get(), &TRowsWatch::rowsChanged, this, [this](const QList<QVariantMap>& rows) {
    if (rows.isEmpty()) {
      emit userSettingsChanged(std::nullopt);
      return;
    }
    // fromJson throws on a row whose ids are not texts. Catching it here keeps the exception
    // inside the slot, and the connection stays for the next row set.
    try {
      emit userSettingsChanged(TUserSettings::fromJson(rows.first()));
    } catch (...) {
      emit failed(errorText(std::current_exception()));
    }
  });
  connect(m_rows.get(), &TRowsWatch::failed, this, &TUserSettingsWatch::failed);
}

// Defined here because the header only forward-declares TRowsWatch, and deleting it needs the full
// type.
TUserSettingsWatch::~TUserSettingsWatch() = default;

TUserSettingsRepository::TUserSettingsRepository(std::shared_ptr<TSQLDataSource> db, QObject* parent)
    : QObject(parent), m_db(std::move(db)) {}

QFuture<QList<QVariantMap>> TUserSettingsRepository::readNewest(const QString& userId) {
  return m_db->execute(QStringLiteral("SELECT * FROM user_settings WHERE user_id = ? ORDER BY updated_at DESC LIMIT 1"),
                       {userId});
}

QFuture<TUserSettings> TUserSettingsRepository::getOrCreateForCurrentUser(bool defaultNewsletterSubscribed) {
  return guarded<TUserSettings>([&] {
    const QString userId = m_db->getUserId();
    return continueWhileAlive(readNewest(userId), this, [this, userId, defaultNewsletterSubscribed](const QList<QVariantMap>& rows) -> QFuture<QList<QVariantMap>> {
          if (!rows.isEmpty()) return readyFuture(rows);
          // The row is read back after the write, so the caller gets it as stored; the id passed
          // in here is empty.
          return continueWhileAlive(createUserSettings({QString(), userId, true, defaultNewsletterSubscribed}), this, [this, userId] { return readNewest(userId); })
              .unwrap();
        })
        .unwrap()
        .then([](const QList<QVariantMap>& rows) {
          if (rows.isEmpty()) throw std::runtime_error("The user settings could not be created");
          return TUserSettings::fromJson(rows.first());
        });
  });
}

QFuture<void> TUserSettingsRepository::createUserSettings(const TUserSettings& settings) {
  return guarded<void>([&] {
    return m_db->upsertRow(settings.toJson(), table, {{QStringLiteral("user_id"), settings.userId}});
  });
}

QFuture<void> TUserSettingsRepository::updateUserSettings(const TUserSettings& settings) {
  return guarded<void>([&] {
    // Keyed by id, where createUserSettings goes by user_id. The row handed back is dropped.
    return m_db->updateRow(settings.toJson(), table, {{QStringLiteral("id"), settings.id}})
        .then([](const std::optional<TRow>&) {});
  });
}

std::unique_ptr<TUserSettingsWatch> TUserSettingsRepository::listenToUserSettings() {
  // The user id is bound once, so another user signing in needs a new watch.
  return std::make_unique<TUserSettingsWatch>(m_db->watchTable(
      table, {.where = QStringLiteral("user_id = ?"), .parameters = {m_db->getUserId()},
              .orderBy = QStringLiteral("updated_at"), .ascending = false}));
}

const TProvider<TUserSettingsRepository> userSettingsRepositoryProvider{
    "userSettingsRepositoryProvider", [](TServiceContainer& c) {
      return std::make_shared<TUserSettingsRepository>(c.readShared(powerSyncDataSourceProvider));
    }};
