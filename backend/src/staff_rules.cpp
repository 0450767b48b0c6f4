/*
 * Two separate rules, both run per row. One guards changes to user_roles: it compares the row
 * before and after the write with the roles stored in the database, and throws a TReplyError to
 * stop the write, so returning normally means it may go on. The other rewrites an announcement's
 * audience for a single reader, who gets either no row at all or a copy in which no other reader's
 * user id appears. Neither writes to the database or keeps state between calls.
 */
#include "staff_rules.h"

#include "backend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QStringList& knownRoles() {
  static const QStringList roles{QStringLiteral("admin"), QStringLiteral("tester"), QStringLiteral("owner")};
  return roles;
}

// A tester is a known role but not a staff one, so turning one's own admin row into a tester row
// counts as giving up an administration role.
bool isStaffRole(const QString& role) { return role == QLatin1String("admin") || role == QLatin1String("owner"); }

// The codes passed in are PostgreSQL's SQLSTATE values: 42501 insufficient privilege, 23514 check
// violation, 23503 foreign key violation.
[[noreturn]] void refuseRoleWrite(int status, const QString& code, const QString& message) {
  throw TReplyError{restError(status, code, message)};
}

// A list of the audience as the devices read it: its items as texts, nothing when it is no list.
QStringList announcementAudienceList(const QJsonObject& group, const char* key) {
  QStringList texts;
  // Items that have no text form, such as null or an object, become empty texts rather than being
  // dropped.
  for (const QJsonValue& item : group.value(QLatin1String(key)).toArray()) texts.append(item.toVariant().toString());
  return texts;
}

}  // namespace

std::optional<QVariantMap> announcementForReader(const QVariantMap& row, const QString& readerId) {
  const QVariant stored = row.value(QStringLiteral("audience"));
  // No audience, or a blank one, means no restriction: the row goes out unchanged.
  if (stored.isNull() || stored.toString().trimmed().isEmpty()) return row;
  const QJsonDocument document = QJsonDocument::fromJson(stored.toString().toUtf8());
  if (!document.isObject()) return std::nullopt;
  const QJsonObject audience = document.object();
  // An empty reader id must not match an empty text in the list.
  const auto member = [&](const QStringList& ids) { return !readerId.isEmpty() && ids.contains(readerId); };
  const auto mine = [&](const QStringList& ids) { return member(ids) ? QJsonArray{readerId} : QJsonArray{}; };

  QJsonObject seen;
  const QJsonObject include = audience.value(QStringLiteral("include")).toObject();
  const bool all = audience.value(QStringLiteral("logic")).toString() == QLatin1String("all");
  if (!include.isEmpty()) {
    const QStringList roles = announcementAudienceList(include, "roles");
    // Example: with roles [tester], userIds [a] and logic "any", reader b gets the roles and an
    // empty userIds; with "all", b gets nothing.
    const QStringList ids = announcementAudienceList(include, "userIds");
    // Left out by the ids whatever the reader's roles: with "all", or when the ids alone decide.
    if (!ids.isEmpty() && !member(ids) && (all || roles.isEmpty())) return std::nullopt;
    seen.insert(QStringLiteral("include"), QJsonObject{{QStringLiteral("roles"), QJsonArray::fromStringList(roles)},
                                                      {QStringLiteral("userIds"), mine(ids)}});
  }
  const QJsonObject exclude = audience.value(QStringLiteral("exclude")).toObject();
  if (!exclude.isEmpty()) {
    if (member(announcementAudienceList(exclude, "userIds"))) return std::nullopt;
    // A reader among the excluded ids has already returned, so the list is empty for whoever gets
    // here.
    seen.insert(QStringLiteral("exclude"), QJsonObject{{QStringLiteral("roles"), QJsonArray::fromStringList(announcementAudienceList(exclude, "roles"))},
                                                      {QStringLiteral("userIds"), QJsonArray{}}});
  }
  // Any value but "all" is written as "any"; an absent logic stays absent, though it is treated as
  // "any" above.
  if (audience.contains(QStringLiteral("logic"))) seen.insert(QStringLiteral("logic"), all ? QStringLiteral("all") : QStringLiteral("any"));
  QVariantMap view = row;
  view.insert(QStringLiteral("audience"), QString::fromUtf8(QJsonDocument(seen).toJson(QJsonDocument::Compact)));
  return view;
}

void checkUserRoleWrite(TBackend& backend, const TCaller& caller, const QVariantMap* before, const QVariantMap* after) {
  const auto holds = [&](const QString& userId, const QString& role) {
    return backend.db()
        .scalar(QStringLiteral("SELECT 1 FROM user_roles WHERE user_id = ? AND role = ? LIMIT 1"), {userId, role})
        .isValid();
  };
  const bool callerIsOwner = holds(caller.userId, QStringLiteral("owner"));
  const auto ownerOnly = [&] {
    refuseRoleWrite(403, QStringLiteral("42501"), QStringLiteral("Only an owner may grant or withdraw the owner role"));
  };

  if (after) {
    const QString role = after->value(QStringLiteral("role")).toString();
    if (!knownRoles().contains(role)) {
      refuseRoleWrite(400, QStringLiteral("23514"),
                      QStringLiteral("new row for relation \"user_roles\" violates check constraint \"user_roles_role_check\""));
    }
    const QString userId = after->value(QStringLiteral("user_id")).toString();
    // Checked before the owner rule, so an unknown user is answered with 409 even when the caller
    // could not grant the role.
    if (!backend.db().scalar(QStringLiteral("SELECT 1 FROM auth_users WHERE id = ?"), {userId}).isValid()) {
      refuseRoleWrite(409, QStringLiteral("23503"),
                      QStringLiteral("insert or update on table \"user_roles\" violates foreign key constraint \"user_roles_user_id_fkey\""));
    }
    if (role == QLatin1String("owner") && !callerIsOwner) ownerOnly();
  }

  if (before) {
    const QString role = before->value(QStringLiteral("role")).toString();
    const QString userId = before->value(QStringLiteral("user_id")).toString();
    // Applies to any change of an owner row, even one that keeps the role.
    if (role == QLatin1String("owner") && !callerIsOwner) ownerOnly();
    // Staff keep at least one administration role of their own: the last one would lock them out.
    const bool stillStaffRow = after && after->value(QStringLiteral("user_id")).toString() == userId &&
                               isStaffRole(after->value(QStringLiteral("role")).toString());
    if (userId == caller.userId && isStaffRole(role) && !stillStaffRow) {
      // The row being changed is left out by its id, as it must not count as the role that
      // remains.
      const bool another = backend.db()
                               .scalar(QStringLiteral("SELECT 1 FROM user_roles WHERE user_id = ? AND id <> ? "
                                                      "AND role IN ('admin', 'owner') LIMIT 1"),
                                       {userId, before->value(QStringLiteral("id"))})
                               .isValid();
      if (!another) {
        refuseRoleWrite(403, QStringLiteral("42501"), QStringLiteral("You cannot withdraw your own last administration role"));
      }
    }
  }
}
