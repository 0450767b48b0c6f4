/*
 * Finds who owns the row a write refers to, and throws a 403 reply when that is someone else. The
 * settings checks compare that owner with the new row's user_id, the chat check with the caller. A
 * null after passes unchecked.
 */
#include "owner_rules.h"

#include "backend.h"

namespace {

// Answers as PostgreSQL's own row-level security would, with its SQLSTATE and wording.
[[noreturn]] void refuseOwnerWrite(const QString& table) {
  throw TReplyError{restError(403, QStringLiteral("42501"),
                              QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(table))};
}

void checkSettingParent(TBackend& backend, const QVariantMap* after, const char* table, const char* parentTable,
                        const char* parentKey) {
  if (!after) return;
  // A table name cannot be a bound parameter, so it is put into the text; it comes only from the
  // literals below.
  const QVariant parentOwner = backend.db().scalar(
      QStringLiteral("SELECT user_id FROM %1 WHERE id = ?").arg(QLatin1String(parentTable)), {after->value(QLatin1String(parentKey))});
  // A parent still on its way from the device is no one else's yet; the link's read takes only its owner's rows.
  if (parentOwner.isValid() && parentOwner.toString() != after->value(QStringLiteral("user_id")).toString()) {
    refuseOwnerWrite(QLatin1String(table));
  }
}

}  // namespace

void checkConfigurationSettingWrite(TBackend& backend, const TCaller&, const QVariantMap*, const QVariantMap* after) {
  checkSettingParent(backend, after, "horoscope_configuration_settings", "horoscope_configurations", "configuration_id");
}

void checkThemeSettingWrite(TBackend& backend, const TCaller&, const QVariantMap*, const QVariantMap* after) {
  checkSettingParent(backend, after, "horoscope_theme_settings", "horoscope_themes", "theme_id");
}

void checkChatWrite(TBackend& backend, const TCaller& caller, const QVariantMap*, const QVariantMap* after) {
  if (!after) return;
  const QVariant kept = backend.db().scalar(QStringLiteral("SELECT user_id FROM assistant_chats WHERE chat_id = ?"),
                                            {after->value(QStringLiteral("id"))});
  // An id without a row in assistant_chats passes for anyone; one kept for user A is refused to B.
  if (kept.isValid() && kept.toString() != caller.userId) refuseOwnerWrite(QStringLiteral("chats"));
}
