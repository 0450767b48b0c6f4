/*
 * Finds the users an announcement's audience reaches, asking the backend function first and
 * estimating locally when it fails or does not report success. The estimate reads the role rows
 * for the included roles, then those for the excluded roles, and combines both with the listed
 * user ids in estimate. The steps are chained futures that carry their own copies of the audience
 * lists. A failure while estimating is logged and ends as an empty list.
 */
#include "features/admin/data/remote_messages/announcement_audience.repository.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>

#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "data/supabase/supabase.client.h"
#include "data/supabase/supabase.data_source.h"

namespace {

const QString kTargetUsersFunction = QStringLiteral("remote-messages-target-users");

// A value that is missing or not a list gives no texts, so absent groups and keys read as empty
// lists.
QStringList audienceTexts(const QVariant& value) {
  QStringList texts;
  for (const QVariant& item : value.toList()) texts.append(item.toString());
  return texts;
}

// Every value quoted, so that commas, brackets or quotes in a role cannot change the filter.
QString audienceInList(const QStringList& values) {
  QStringList quoted;
  for (QString value : values) {
    // Backslashes must be doubled before quotes are escaped; the other way round, the backslash
    // added in front of a quote would be doubled as well and the quote would end the value early.
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    quoted.append(QLatin1Char('"') + value + QLatin1Char('"'));
  }
  // Roles admin and beta give in.("admin","beta").
  return QStringLiteral("in.(") + quoted.join(QLatin1Char(',')) + QLatin1Char(')');
}

}  // namespace

TAudienceLists TAudienceLists::of(const QVariantMap& audience) {
  const QVariantMap include = audience.value(QStringLiteral("include")).toMap();
  const QVariantMap exclude = audience.value(QStringLiteral("exclude")).toMap();
  TAudienceLists lists;
  lists.includeRoles = audienceTexts(include.value(QStringLiteral("roles")));
  lists.includeUserIds = audienceTexts(include.value(QStringLiteral("userIds")));
  lists.excludeRoles = audienceTexts(exclude.value(QStringLiteral("roles")));
  lists.excludeUserIds = audienceTexts(exclude.value(QStringLiteral("userIds")));
  const QString logic = audience.value(QStringLiteral("logic")).toString();
  // An absent or empty logic keeps the struct's default, "any".
  if (!logic.isEmpty()) lists.logic = logic;
  return lists;
}

// An empty optional means the reply cannot be used and leads to the estimate. An empty list is a
// real answer: a successful reply without users reaches nobody and is not estimated again.
std::optional<QList<TTargetUser>> TAnnouncementAudienceRepository::fromReply(const QJsonValue& reply) {
  // Only the JSON boolean true counts as success; 1 or "true" does not.
  if (!reply.isObject() || reply.toObject().value(QStringLiteral("success")) != QJsonValue(true)) return std::nullopt;
  QList<TTargetUser> users;
  for (const QJsonValue& element : reply.toObject().value(QStringLiteral("users")).toArray()) {
    const QJsonObject user = element.toObject();
    TTargetUser entry{.id = user.value(QStringLiteral("id")).toString()};
    // An email that is null or not a text stays unset, which differs from an empty one.
    if (user.value(QStringLiteral("email")).isString()) entry.email = user.value(QStringLiteral("email")).toString();
    if (user.value(QStringLiteral("roles")).isArray()) {
      QStringList roles;
      for (const QJsonValue& role : user.value(QStringLiteral("roles")).toArray()) roles.append(role.toString());
      // An empty roles array gives a set but empty text, while a missing one leaves roles unset.
      entry.roles = roles.join(QLatin1Char(','));
    }
    users.append(entry);
  }
  return users;
}

// Works in four steps: group the include rows by user, pick users by the logic, remove the
// excluded ones, then cut to the limit. It reads nothing itself, so the result depends only on its
// arguments.
QList<TTargetUser> TAnnouncementAudienceRepository::estimate(const TAudienceLists& audience, const QList<QVariantMap>& includeRows,
                                                             const QList<QVariantMap>& excludeRows) {
  // Keeps users in the order their rows came, because a QHash has no dependable order of its own.
  QStringList order;
  QHash<QString, QStringList> rolesOf;
  // Only rows of the asked roles count, as the backend's filter reads them.
  for (const QVariantMap& row : includeRows) {
    const QString id = row.value(QStringLiteral("user_id")).toString();
    const QString role = row.value(QStringLiteral("role")).toString();
    if (id.isEmpty() || role.isEmpty() || !audience.includeRoles.contains(role)) continue;
    // Must come before the next line, where operator[] creates the entry; after it, the id would
    // always be found and never added to the order.
    if (!rolesOf.contains(id)) order.append(id);
    if (!rolesOf[id].contains(role)) rolesOf[id].append(role);
  }
  // Any logic other than "all" is treated as "any".
  const bool all = audience.logic == QLatin1String("all");
  QStringList roleUsers;
  for (const QString& id : order) {
    const QStringList& held = rolesOf.value(id);
    // With "all", a user must hold every included role: for admin and beta, a user with admin
    // alone drops out. With "any", one matching row is enough.
    if (!all || std::all_of(audience.includeRoles.begin(), audience.includeRoles.end(), [&](const QString& r) { return held.contains(r); })) {
      roleUsers.append(id);
    }
  }

  QStringList result;
  if (all) {
    const bool byRoles = !audience.includeRoles.isEmpty(), byIds = !audience.includeUserIds.isEmpty();
    // With "all", roles and ids narrow each other: role users a and b with listed ids b and c
    // leave only b. If just one of the two is given, it decides alone, and if neither is, nobody
    // is reached.
    if (byRoles && byIds) {
      for (const QString& id : roleUsers) {
        if (audience.includeUserIds.contains(id)) result.append(id);
      }
    } else if (byRoles) {
      result = roleUsers;
    } else if (byIds) {
      result = audience.includeUserIds;
    }
  } else {
    // With "any", both sources add up: role users a and b with listed ids b and c give a, b, b, c,
    // and the duplicate b goes below.
    result = roleUsers;
    result.append(audience.includeUserIds);
  }
  result.removeDuplicates();

  // Exclusion is applied last and wins, even over a user listed by id in the include group.
  QSet<QString> excluded(audience.excludeUserIds.begin(), audience.excludeUserIds.end());
  for (const QVariantMap& row : excludeRows) {
    // The role is checked again here, so rows of roles not excluded do no harm.
    if (audience.excludeRoles.contains(row.value(QStringLiteral("role")).toString())) excluded.insert(row.value(QStringLiteral("user_id")).toString());
  }
  result.removeIf([&](const QString& id) { return excluded.contains(id); });

  QList<TTargetUser> users;
  // The cut comes after the exclusion, so removed users take no places: of 120 matches with 30
  // excluded, 90 are shown.
  for (const QString& id : result.mid(0, kMaxEstimatedUsers)) {
    // Role rows carry no email, so a dash stands in its place.
    TTargetUser user{.id = id, .email = QStringLiteral("—")};
    // Lists only the included roles the user was found with, not everything the user may hold. A
    // user reached by id alone has none set.
    if (rolesOf.contains(id)) user.roles = rolesOf.value(id).join(QLatin1Char(','));
    users.append(user);
  }
  return users;
}

namespace {

// The role rows holding one of the roles (none asked: none read).
QFuture<QList<QVariantMap>> audienceRoleRows(const std::shared_ptr<TSupabaseDataSource>& backend, const QStringList& roles) {
  // Returns before building a request, since an empty list would produce the filter in.() with no
  // values.
  if (roles.isEmpty()) return readyFuture(QList<QVariantMap>());
  TRestRequest request;
  request.table = QStringLiteral("user_roles");
  request.query.addQueryItem(QStringLiteral("select"), QStringLiteral("user_id,role"));
  request.query.addQueryItem(QStringLiteral("role"), audienceInList(roles));
  request.query.addQueryItem(QStringLiteral("limit"), QString::number(TAnnouncementAudienceRepository::kMaxRoleRows));
  logger().data().d(QStringLiteral("Reading user_roles for %1 role(s)").arg(roles.size()));
  return backend->client().restAll(request).then([](const QJsonArray& rows) {
    QList<QVariantMap> out;
    for (const QJsonValue& row : rows) out.append(row.toObject().toVariantMap());
    return out;
  });
}

QFuture<QList<TTargetUser>> estimateTargetUsers(std::shared_ptr<TSupabaseDataSource> backend, const TAudienceLists& audience) {
  auto rows = guarded<QList<QVariantMap>>([&] { return audienceRoleRows(backend, audience.includeRoles); });
  // The excluded roles are read only once the included rows have arrived. The inner future is
  // flattened by unwrap, and the captured copies keep the backend and the lists alive until then.
  auto users = rows.then([backend, audience](const QList<QVariantMap>& includeRows) {
                     return audienceRoleRows(backend, audience.excludeRoles).then([audience, includeRows](const QList<QVariantMap>& excludeRows) {
                       return TAnnouncementAudienceRepository::estimate(audience, includeRows, excludeRows);
                     });
                   }).unwrap();
  // Catches a failure of either read, so the preview shows no users instead of an error.
  return onFailure(users, []() -> QList<TTargetUser> {
    logger().domain().e(QStringLiteral("❌ Error loading target users: ") + errorText(std::current_exception()));
    return {};
  });
}

}  // namespace

QFuture<QList<TTargetUser>> TAnnouncementAudienceRepository::targetUsers(const QVariantMap& audience) {
  const TAudienceLists lists = TAudienceLists::of(audience);
  logger().domain().d(QStringLiteral("Loading target users (logic %1)").arg(lists.logic));
  logger().data().d(QStringLiteral("Calling ") + kTargetUsersFunction);
  // Asked once: an unavailable function falls back to the estimate at once instead of retrying.
  auto reply = guarded<TFunctionResponse>([&] { return m_backend->client().invoke(kTargetUsersFunction, QJsonObject::fromVariantMap(audience)); });
  // Turns a failed call into an empty optional, so the next step handles an unavailable function
  // and an unsuccessful reply along one path.
  auto answered = onFailure(reply.then([](const TFunctionResponse& response) { return std::optional<QJsonValue>(response.data); }),
                            []() -> std::optional<QJsonValue> {
                              logger().domain().w(kTargetUsersFunction + QStringLiteral(" unavailable: ") +
                                                  errorText(std::current_exception()) + QStringLiteral("; continuing with local estimation"));
                              return std::nullopt;
                            });
  // Captures the backend pointer and the lists, not this, so the continuation does not depend on
  // the repository object still existing.
  return answered
      .then([backend = m_backend, lists](const std::optional<QJsonValue>& data) {
        if (data) {
          // The finished list is wrapped in a ready future because both branches must return the
          // same type for unwrap.
          if (auto users = fromReply(*data)) return readyFuture(*users);
          logger().domain().w(kTargetUsersFunction + QStringLiteral(" answered without success; continuing with local estimation"));
        }
        return estimateTargetUsers(backend, lists);
      })
      .unwrap();
}
