// Staff read and write the announcements (the backend's remote_messages rows) directly on the backend; the
// devices receive them by synchronisation. The server refuses writes from anyone but administrators.
#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

class TSupabaseDataSource;

class TRemoteMessagesAdminRepository {
 public:
  explicit TRemoteMessagesAdminRepository(std::shared_ptr<TSupabaseDataSource> backend) : m_backend(std::move(backend)) {}

  // Every row, newest start first.
  QFuture<QList<QVariantMap>> listAll();
  // The row with that id; no such row is an error.
  QFuture<QVariantMap> getById(const QString& id);
  // Inserts the record and answers the stored row with the id the backend gave it.
  QFuture<QVariantMap> create(const QVariantMap& record);
  // Answers the updated row; no such row is an error.
  QFuture<QVariantMap> update(const QString& id, const QVariantMap& record);
  QFuture<void> remove(const QString& id);

  const std::shared_ptr<TSupabaseDataSource>& backend() const { return m_backend; }

 private:
  std::shared_ptr<TSupabaseDataSource> m_backend;
};

// The texts and choices of the announcement form.
struct TAnnouncementForm {
  QString level = QStringLiteral("info");
  QString presentation = QStringLiteral("dialog");
  bool active = true;
  bool blocking = false;
  bool repeatOnStartup = false;
  bool showImmediately = true;
  QString priority = QStringLiteral("0");
  QString startAt, endAt, minAppVersion, maxAppVersion, minBuild, maxBuild;
  QString platforms = QStringLiteral("ios,android,web,macos,windows,linux");
  QString dedupKey;
  QString revision = QStringLiteral("1");
  QString includeRoles, includeUserIds, excludeRoles, excludeUserIds;
  QString logic = QStringLiteral("any");
  QString enTitle, enBody, enCtaLabel, enCtaUrl;
  QString deTitle, deBody, deCtaLabel, deCtaUrl;

  // The record written to the backend (no id or times, which the backend table gives).
  QVariantMap record() const;
  // The form showing a stored row; unreadable content or audience leave those fields as they are.
  void load(const QVariantMap& row);
  // Whether an announcement would block without a link to follow (it could not be closed then).
  bool blocksWithoutLink() const;
};

// The checks of the form's fields; each answers the message shown under the field, nothing when the text is fine.
namespace TAnnouncementChecks {
std::optional<QString> buildNumber(const QString& text);
std::optional<QString> link(const QString& text);
}  // namespace TAnnouncementChecks
