// Which users an announcement's audience reaches, for the form's preview: the backend's answer, or an estimate
// from the role rows when the backend function is unavailable. The devices' own audience rule decides what
// is really shown; this is a preview only.
#pragma once

#include <QFuture>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

class TSupabaseDataSource;

struct TTargetUser {
  QString id;
  std::optional<QString> email;
  std::optional<QString> roles;  // joined by ","
  bool operator==(const TTargetUser&) const = default;
};

// The lists of an audience object as the form writes it.
struct TAudienceLists {
  QStringList includeRoles, includeUserIds, excludeRoles, excludeUserIds;
  QString logic = QStringLiteral("any");
  static TAudienceLists of(const QVariantMap& audience);
};

class TAnnouncementAudienceRepository {
 public:
  static constexpr int kMaxRoleRows = 5000;
  static constexpr int kMaxEstimatedUsers = 100;

  explicit TAnnouncementAudienceRepository(std::shared_ptr<TSupabaseDataSource> backend) : m_backend(std::move(backend)) {}

  // The users the audience reaches. Never fails: an estimate that cannot be read answers an empty list.
  QFuture<QList<TTargetUser>> targetUsers(const QVariantMap& audience);

  // The estimate from the role rows (user_id, role) holding an include role and those holding an exclude role.
  static QList<TTargetUser> estimate(const TAudienceLists& audience, const QList<QVariantMap>& includeRows,
                                     const QList<QVariantMap>& excludeRows);
  // The function's reply as a list; nothing when it is not a successful reply.
  static std::optional<QList<TTargetUser>> fromReply(const QJsonValue& reply);

 private:
  std::shared_ptr<TSupabaseDataSource> m_backend;
};
