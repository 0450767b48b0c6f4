/*
 * Turns a user's settings row into a typed record and back: both ids must be texts or reading
 * throws, while an unreadable switch falls back to its default.
 */
#include "features/settings/data/user_settings.model.h"

#include <stdexcept>

#include "astro/dates/parse.h"

namespace {
QString requiredText(const QVariantMap& row, const char* column) {
  const QVariant value = row.value(QString::fromLatin1(column));
  // The type is checked, not converted, so a number or a missing column is refused; an empty text
  // still passes.
  if (value.typeId() != QMetaType::QString)
    throw std::invalid_argument(std::string("User settings row: \"") + column + "\" is missing or not a text");
  return value.toString();
}
}  // namespace

QVariantMap TUserSettings::toJson() const {
  return {{QStringLiteral("id"), id},
          {QStringLiteral("user_id"), userId},
          {QStringLiteral("ai_chat_history_enabled"), aiChatHistoryEnabled ? 1 : 0},
          {QStringLiteral("newsletter_subscribed"), newsletterSubscribed ? 1 : 0}};
}

TUserSettings TUserSettings::fromJson(const QVariantMap& row) {
  return {requiredText(row, "id"), requiredText(row, "user_id"),
          safeParseBool(row.value(QStringLiteral("ai_chat_history_enabled")), true),
          safeParseBool(row.value(QStringLiteral("newsletter_subscribed")), false)};
}

// An empty optional keeps the present value, so an explicit false is still applied.
TUserSettings TUserSettings::copyWith(std::optional<bool> chatHistory, std::optional<bool> newsletter) const {
  return {id, userId, chatHistory.value_or(aiChatHistoryEnabled), newsletter.value_or(newsletterSubscribed)};
}
