// The signed-in user's row of switches (chat history, newsletter). Every read takes the user's newest row.
#pragma once

#include <QFuture>
#include <QObject>
#include <memory>
#include <optional>

#include "features/settings/data/user_settings.model.h"
#include "core/providers/service_container.h"

class TSQLDataSource;
class TRowsWatch;

// The user's newest row at once and after every change of the table; none while the user has no row.
class TUserSettingsWatch : public QObject {
  Q_OBJECT
 public:
  explicit TUserSettingsWatch(std::unique_ptr<TRowsWatch> rows, QObject* parent = nullptr);
  ~TUserSettingsWatch() override;

 signals:
  void userSettingsChanged(const std::optional<TUserSettings>& settings);
  void failed(const QString& error);

 private:
  std::unique_ptr<TRowsWatch> m_rows;
};

class TUserSettingsRepository : public QObject {
  Q_OBJECT
 public:
  explicit TUserSettingsRepository(std::shared_ptr<TSQLDataSource> db, QObject* parent = nullptr);

  // The current user's row; a user without one gets it first (chat history on, the newsletter as given).
  QFuture<TUserSettings> getOrCreateForCurrentUser(bool defaultNewsletterSubscribed = false);
  // Writes the record as its user's row (a new row gets a new id).
  QFuture<void> createUserSettings(const TUserSettings& settings);
  QFuture<void> updateUserSettings(const TUserSettings& settings);
  // For the user signed in now.
  std::unique_ptr<TUserSettingsWatch> listenToUserSettings();

 private:
  QFuture<QList<QVariantMap>> readNewest(const QString& userId);

  std::shared_ptr<TSQLDataSource> m_db;
};

extern const TProvider<TUserSettingsRepository> userSettingsRepositoryProvider;
