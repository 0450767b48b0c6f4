// The staff tools' server functions: the accounts with their roles and horoscope counts, deleting an account,
// an account's horoscopes, the role grants and the accounts an announcement reaches. Every call checks the caller's role from the verified session;
// on PostgreSQL the database checks it again: staff read other accounts' rows only through its policies, and the
// accounts only through a view that shows them to staff alone.
#include "backend.h"

#include <QJsonArray>

namespace {

void requireStaff(TBackend& backend, const TFunctionCall& call) {
  if (backend.skipsOwnerCheck()) return;
  if (!backend.isStaff(call.caller.userId)) throw TReplyError{functionError(403, QStringLiteral("Staff only"))};
}

// The accounts (id, email, created_at, user_metadata) as a table to read from.
QString staffAccounts(TBackend& backend) {
  return backend.db().isPostgres() ? QStringLiteral("staff_accounts") : QStringLiteral("auth_users");
}

// The account the body's "userId" names; refused when it is missing or unknown.
QString staffTargetUser(TBackend& backend, const TFunctionCall& call) {
  const QString userId = call.body.value(QStringLiteral("userId")).toString();
  if (userId.isEmpty()) throw TReplyError{functionError(400, QStringLiteral("userId is required"))};
  if (!backend.db().scalar(QStringLiteral("SELECT 1 FROM %1 AS u WHERE id = ?").arg(staffAccounts(backend)), {userId}).isValid()) {
    throw TReplyError{functionError(404, QStringLiteral("User not found"))};
  }
  return userId;
}

QString staffText(const QVariant& value) { return value.isNull() ? QString() : value.toString(); }

QStringList audienceList(const QJsonObject& group, const char* key) {
  QStringList texts;
  for (const QJsonValue& item : group.value(QLatin1String(key)).toArray()) texts.append(item.toString());
  return texts;
}

// The devices' audience rule for one account: admin also covers owners; no include condition reaches everyone.
bool audienceReaches(const QJsonObject& audience, const QString& userId, const QStringList& roles) {
  const bool admin = roles.contains(QStringLiteral("admin")) || roles.contains(QStringLiteral("owner"));
  const bool tester = roles.contains(QStringLiteral("tester"));
  const auto roleMatch = [&](const QStringList& wanted) {
    return (admin && wanted.contains(QStringLiteral("admin"))) || (tester && wanted.contains(QStringLiteral("tester")));
  };
  const QJsonObject include = audience.value(QStringLiteral("include")).toObject();
  const QStringList includeRoles = audienceList(include, "roles"), includeIds = audienceList(include, "userIds");
  bool admitted = true;
  if (audience.value(QStringLiteral("logic")).toString() == QLatin1String("all")) {
    admitted = (includeRoles.isEmpty() || roleMatch(includeRoles)) && (includeIds.isEmpty() || includeIds.contains(userId));
  } else if (!includeRoles.isEmpty() || !includeIds.isEmpty()) {
    admitted = roleMatch(includeRoles) || includeIds.contains(userId);
  }
  const QJsonObject exclude = audience.value(QStringLiteral("exclude")).toObject();
  return admitted && !roleMatch(audienceList(exclude, "roles")) && !audienceList(exclude, "userIds").contains(userId);
}

}  // namespace

void registerStaffFunctions(TBackend& backend, std::map<QString, TFunctionDef>& functions) {
  TBackend* b = &backend;

  functions[QStringLiteral("admin-list-users")] = {true, [b](TFunctionCall& call) {
    requireStaff(*b, call);
    QHash<QString, QJsonArray> roles;
    for (const auto& row : b->db().query(QStringLiteral("SELECT user_id, role FROM user_roles ORDER BY created_at, id"))) {
      const QString userId = row.value(QStringLiteral("user_id")).toString();
      const QString role = row.value(QStringLiteral("role")).toString();
      if (!roles[userId].contains(role)) roles[userId].append(role);
    }
    QHash<QString, qint64> counts;
    for (const auto& row : b->db().query(QStringLiteral("SELECT user_id, COUNT(*) AS n FROM horoscopes GROUP BY user_id"))) {
      counts.insert(row.value(QStringLiteral("user_id")).toString(), row.value(QStringLiteral("n")).toLongLong());
    }
    QJsonArray users;
    for (const auto& row : b->db().query(QStringLiteral("SELECT id, email, created_at FROM %1 AS u ORDER BY created_at, id").arg(staffAccounts(*b)))) {
      const QString id = row.value(QStringLiteral("id")).toString();
      users.append(QJsonObject{{QStringLiteral("id"), id},
                               {QStringLiteral("email"), row.value(QStringLiteral("email")).toString()},
                               {QStringLiteral("created_at"), row.value(QStringLiteral("created_at")).toString()},
                               {QStringLiteral("roles"), roles.value(id)},
                               {QStringLiteral("horoscopeCount"), counts.value(id)}});
    }
    return TReply::json(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("users"), users}});
  }};

  // Staff delete other accounts only: their own goes through the confirmed deletion of the account settings,
  // and an owner's account only by another owner, as with the owner role itself.
  functions[QStringLiteral("admin-delete-user")] = {true, {}, [b](TFunctionCall& call, TReplyDone done) {
    // The checks beside the event loop, with the caller's rights.
    auto target = std::make_shared<QString>();
    b->answerBeside(call.caller.userId, QStringLiteral("admin-delete-user"), [b, call, target, done](TReply refused) {
      if (target->isEmpty()) return done(refused);
      call.reachedService();  // the deletion is under way
      // Deleting an account is the sign-in service's work, beyond any one caller's rows: it runs with the server's
      // own rights, outside the caller's transaction.
      b->deleteUserLater(*target, call.run, TReply::json(QJsonObject{{QStringLiteral("success"), true}}), done);
    }, [b, call, target] {
      *target = b->asCaller(call.caller, [&] {
        requireStaff(*b, call);
        const QString userId = staffTargetUser(*b, call);
        if (userId == call.caller.userId) throw TReplyError{functionError(400, QStringLiteral("You cannot delete your own account here"))};
        const auto holdsOwner = [b](const QString& id) {
          return b->db().scalar(QStringLiteral("SELECT 1 FROM user_roles WHERE user_id = ? AND role = 'owner' LIMIT 1"), {id}).isValid();
        };
        if (holdsOwner(userId) && !holdsOwner(call.caller.userId)) {
          throw TReplyError{functionError(403, QStringLiteral("Only an owner may delete an owner's account"))};
        }
        return userId;
      });
      return TReply{};
    }, TBackend::functionsUnderWay(), false);
  }};

  // The stored columns as they are: private fields are sealed with the user's key and stay so.
  functions[QStringLiteral("admin-list-user-horoscopes")] = {true, [b](TFunctionCall& call) {
    requireStaff(*b, call);
    const QString userId = staffTargetUser(*b, call);
    QJsonArray horoscopes;
    for (const auto& row : b->db().query(QStringLiteral("SELECT id, name, last_name, location, time_stamp, created_at, updated_at "
                                                        "FROM horoscopes WHERE user_id = ? ORDER BY created_at, id"),
                                         {userId})) {
      QJsonObject o;
      for (auto it = row.begin(); it != row.end(); ++it) o.insert(it.key(), staffText(it.value()));
      horoscopes.append(o);
    }
    return TReply::json(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("horoscopes"), horoscopes}});
  }};

  functions[QStringLiteral("admin-list-user-roles")] = {true, [b](TFunctionCall& call) {
    requireStaff(*b, call);
    QJsonArray roles;
    for (const auto& row : b->db().query(QStringLiteral("SELECT r.id, r.user_id, r.role, r.created_at, u.email, u.user_metadata "
                                                        "FROM user_roles r LEFT JOIN %1 AS u ON u.id = r.user_id "
                                                        "ORDER BY r.created_at, r.id").arg(staffAccounts(*b)))) {
      const QJsonObject metadata = QJsonDocument::fromJson(row.value(QStringLiteral("user_metadata")).toByteArray()).object();
      roles.append(QJsonObject{{QStringLiteral("id"), staffText(row.value(QStringLiteral("id")))},
                               {QStringLiteral("user_id"), staffText(row.value(QStringLiteral("user_id")))},
                               {QStringLiteral("role"), staffText(row.value(QStringLiteral("role")))},
                               {QStringLiteral("created_at"), staffText(row.value(QStringLiteral("created_at")))},
                               {QStringLiteral("display_name"), metadata.value(QStringLiteral("display_name")).toString()},
                               {QStringLiteral("email"), staffText(row.value(QStringLiteral("email")))}});
    }
    return TReply::json(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("roles"), roles}});
  }};

  // The accounts an announcement's audience (the body) reaches, by the rule the devices apply.
  functions[QStringLiteral("remote-messages-target-users")] = {true, [b](TFunctionCall& call) {
    requireStaff(*b, call);
    QHash<QString, QStringList> roles;
    for (const auto& row : b->db().query(QStringLiteral("SELECT user_id, role FROM user_roles ORDER BY created_at, id"))) {
      QStringList& held = roles[row.value(QStringLiteral("user_id")).toString()];
      const QString role = row.value(QStringLiteral("role")).toString();
      if (!held.contains(role)) held.append(role);
    }
    QJsonArray users;
    for (const auto& row : b->db().query(QStringLiteral("SELECT id, email FROM %1 AS u ORDER BY email, id").arg(staffAccounts(*b)))) {
      const QString id = row.value(QStringLiteral("id")).toString();
      if (!audienceReaches(call.body, id, roles.value(id))) continue;
      users.append(QJsonObject{{QStringLiteral("id"), id},
                               {QStringLiteral("email"), staffText(row.value(QStringLiteral("email")))},
                               {QStringLiteral("roles"), QJsonArray::fromStringList(roles.value(id))}});
    }
    return TReply::json(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("users"), users}});
  }};
}
