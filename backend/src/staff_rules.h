// Rules for staff writes that row access alone does not express.
#pragma once

#include <QVariantMap>

class TBackend;
struct TCaller;

// A write to user_roles by a staff member: `before` is the row as stored (none for an insert), `after` the row
// as it would be stored (none for a delete). Throws a refusal when the change is not allowed.
void checkUserRoleWrite(TBackend& backend, const TCaller& caller, const QVariantMap* before, const QVariantMap* after);
