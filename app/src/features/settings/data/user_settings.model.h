// The user's personal switches, one row per user in the synchronised table "user_settings".
#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

struct TUserSettings {
  QString id;
  QString userId;
  bool aiChatHistoryEnabled = true;
  bool newsletterSubscribed = false;

  // "id", "user_id", and the two switches as 1 or 0.
  QVariantMap toJson() const;
  // "id" and "user_id" must be texts (std::invalid_argument otherwise); a switch that cannot be read takes
  // its default (chat history on, newsletter off).
  static TUserSettings fromJson(const QVariantMap& row);

  TUserSettings copyWith(std::optional<bool> aiChatHistoryEnabled = std::nullopt,
                         std::optional<bool> newsletterSubscribed = std::nullopt) const;

  bool operator==(const TUserSettings&) const = default;
};
