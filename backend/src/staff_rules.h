// Rules for staff writes that row access alone does not express.
#pragma once

#include <QVariantMap>
#include <optional>

class TBackend;
struct TCaller;

// A write to user_roles by a staff member: `before` is the row as stored (none for an insert), `after` the row
// as it would be stored (none for a delete). Throws a refusal when the change is not allowed.
void checkUserRoleWrite(TBackend& backend, const TCaller& caller, const QVariantMap* before, const QVariantMap* after);

// An announcement as a reader who is not staff gets it: none when its audience's user ids leave the reader out
// (excluded, or not among the ids that alone or together with the roles decide); otherwise its audience keeps
// the roles and logic, and of the user ids only the reader's own. The devices' rule, which also weighs the
// roles, then decides as it would over the whole lists. An audience that is no JSON object goes to nobody.
std::optional<QVariantMap> announcementForReader(const QVariantMap& row, const QString& readerId);
