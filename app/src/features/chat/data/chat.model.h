// The assistant chat's records: a chat, its messages, one request to the backend assistant and its answer,
// with their JSON and row forms, and the chart payload the assistant receives when it asks for the chart.
#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

struct TChartLoadedState;
struct TChartData;
struct TAspectData;
class THoroscopeConfiguration;

// The one tool the application answers, and the codes of the messages the chat makes itself.
inline constexpr auto kChartDataToolName = "get_current_horoscope_data";
inline constexpr auto kChartOpenedCode = "initial_horoscope_data";
inline constexpr auto kChartChangedCode = "horoscope_data_changed";
inline constexpr auto kChatFailureCode = "error";

// Times as the chat writes them: ISO-8601 in UTC with milliseconds.
QString chatTimeText(const QDateTime& time);
// A time of a row or reply; one without a zone is the device's local time. Throws on anything else.
QDateTime parseChatTime(const QJsonValue& value, const char* key);
QString newChatId();

struct TChat {
  QString id;
  QString userId;
  QString initialHoroscopeId;
  QString initialHoroscopeType;
  QString title;  // empty until one was generated
  QDateTime lastActiveAt;
  QDateTime createdAt;
  std::optional<QDateTime> initialTransitTime;
  bool isTemporary = false;

  // Throws std::invalid_argument on a missing or wrongly typed field.
  static TChat fromJson(const QJsonObject& json);
  QJsonObject toJson() const;
  TChat copyWithTitle(const QString& newTitle) const;
  bool operator==(const TChat&) const = default;
};

enum class TChatMessageRole { user, assistant, system, tool };
QString chatMessageRoleName(TChatMessageRole role);

struct TChatMessage {
  QString id;
  std::optional<QString> chatId;
  QString content;
  TChatMessageRole role = TChatMessageRole::user;
  QDateTime createdAt;
  std::optional<QJsonObject> data;
  std::optional<qint64> feedback;

  // From a decrypted row (the plain "content" filled in by the encryption service, or absent).
  static TChatMessage fromJson(const QJsonObject& json);
  // The data as JSON text, sealed into "data_enc"; none without data.
  std::optional<QString> dataText() const;
  // The row for "messages", with the sealed content and data (null without data) in place of the plain ones.
  QVariantMap toJson(const QString& encryptedContent, const QVariant& encryptedData = {}) const;
  bool operator==(const TChatMessage&) const = default;
};

enum class TChatStatus { initial, loaded, sending };

struct TChatRequest {
  QString message;
  QString chatId;
  QString model;
  std::optional<QJsonObject> data;  // the chart payload, only in the second request of a tool exchange

  QJsonObject toJson() const;
  TChatRequest copyWith(const QJsonObject& chartPayload) const;
  bool operator==(const TChatRequest&) const = default;
};

struct TAppAction {
  QString type;
  std::optional<QString> target;
  std::optional<QJsonObject> params;
  std::optional<QString> message;

  static TAppAction fromJson(const QJsonObject& json);
  QJsonObject toJson() const;
  bool operator==(const TAppAction&) const = default;
};

struct TToolFunction {
  QString name;
  QString arguments;  // as the assistant wrote them

  static TToolFunction fromJson(const QJsonObject& json);
  bool operator==(const TToolFunction&) const = default;
};

struct TToolCall {
  QString id;
  QString type;
  TToolFunction function;

  static TToolCall fromJson(const QJsonObject& json);
  QJsonObject toJson() const;
  bool operator==(const TToolCall&) const = default;
};

struct TUsageInfo {
  qint64 promptTokens = 0;
  qint64 completionTokens = 0;
  qint64 totalTokens = 0;

  static TUsageInfo fromJson(const QJsonObject& json);
  QJsonObject toJson() const;
  bool operator==(const TUsageInfo&) const = default;
};

struct TChatResponse {
  bool success = false;
  QString message;
  QString chatId;
  QList<TAppAction> appActions;
  std::optional<QList<TToolCall>> toolCalls;
  std::optional<QList<QJsonObject>> toolResults;
  std::optional<TUsageInfo> usage;
  QString provider;
  QDateTime timestamp;
  std::optional<QString> error;

  // Throws std::invalid_argument when any key is of the wrong kind: the whole reply is then unreadable.
  static TChatResponse fromJson(const QJsonObject& json);
  QJsonObject toJson() const;
  bool asksForChartData() const;
  bool operator==(const TChatResponse&) const = default;
};

// What the assistant receives for the open chart: {"chart", "aspects"} without transits, {"natal_chart",
// "transit_chart", "natal_transit_aspects", "transit_transit_aspects"} with them.
QJsonObject buildChartPayload(const THoroscopeConfiguration& configuration, const TChartData& chartData,
                              const TAspectData& aspectData, const std::optional<TChartData>& transitChartData,
                              const std::optional<TAspectData>& transitAspectData);
