// Announcements staff publish in remote_messages, and their reading from the local database.
#pragma once

#include <QDateTime>
#include <QFuture>
#include <QJsonObject>
#include <QStringList>
#include <memory>
#include <optional>

#include "core/providers/service_container.h"
#include "data/database/sql.data_source.h"

struct TRemoteMessage {
  QString id;
  QJsonObject content;  // language code → {title, body_md, cta: {label, url}}
  QString level = QStringLiteral("info");
  QString presentation = QStringLiteral("snackbar");
  bool blocking = false;
  bool repeatOnStartup = false;
  std::optional<QDateTime> startAt, endAt;
  std::optional<QString> minAppVersion, maxAppVersion;
  std::optional<qint64> minBuild, maxBuild;
  QStringList platforms;
  qint64 priority = 0;
  bool showImmediately = true;
  std::optional<QString> dedupKey;
  qint64 revision = 1;
  std::optional<QJsonObject> audience;
  bool isActive = true;

  bool operator==(const TRemoteMessage&) const = default;

  // Throws on a row it cannot read (no id, content or audience that is no JSON object).
  static TRemoteMessage fromJson(const TRow& row);
};

class TRemoteMessageRepository {
 public:
  explicit TRemoteMessageRepository(std::shared_ptr<TSQLDataSource> db) : m_db(std::move(db)) {}

  // Active messages, highest priority and then latest start first; unreadable rows are skipped (logged).
  QFuture<QList<TRemoteMessage>> getActive();
  // The active rows now and after every change; read them with messagesFromRows.
  std::unique_ptr<TRowsWatch> watchActive();
  static QList<TRemoteMessage> messagesFromRows(const QList<TRow>& rows);

 private:
  std::shared_ptr<TSQLDataSource> m_db;
};

extern const TProvider<TRemoteMessageRepository> remoteMessageRepositoryProvider;
