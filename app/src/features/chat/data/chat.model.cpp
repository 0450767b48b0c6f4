/*
 * Turns the chat records into JSON and back and builds the chart payload for the assistant.
 * Incoming objects pass through small readers that throw std::invalid_argument naming the key, so
 * a malformed record yields an exception and not a half-filled struct. Two fields are read
 * leniently, a message's data and a chat's temporary flag, because their stored form varies. On
 * the way out an absent optional mostly becomes an explicit null; the request's data key is left
 * out instead. The repository feeds decrypted rows and assistant replies in here and takes message
 * rows and requests from here.
 */
#include "features/chat/data/chat.model.h"

#include <QJsonDocument>
#include <QUuid>
#include <stdexcept>

#include "astro/chart/aspect_data.h"
#include "astro/chart/chart_data.h"
#include "astro/dates/parse.h"

namespace {

// Being noreturn lets the readers below call this as a bare statement and go on with the checked
// value. For the key "title" and a missing text the message reads: Chat record: "title" is missing
// or not a text.
[[noreturn]] void chatModelFail(const char* key, const char* what) {
  throw std::invalid_argument(std::string("Chat record: \"") + key + "\" " + what);
}

// A missing key yields an undefined value, which fails the same test as null or a number. An empty
// text passes, which a chat without a title relies on.
QString chatText(const QJsonObject& json, const char* key) {
  const QJsonValue v = json.value(QLatin1String(key));
  if (!v.isString()) chatModelFail(key, "is missing or not a text");
  return v.toString();
}

// Absent and null both mean none, while an empty text stays a value of its own. A value of another
// kind throws and is not taken as none.
std::optional<QString> chatOptionalText(const QJsonObject& json, const char* key) {
  const QJsonValue v = json.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  if (!v.isString()) chatModelFail(key, "is not a text");
  return v.toString();
}

std::optional<QJsonObject> chatOptionalObject(const QJsonObject& json, const char* key) {
  const QJsonValue v = json.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  if (!v.isObject()) chatModelFail(key, "is not an object");
  return v.toObject();
}

// Absent or null: none; otherwise a list whose every item is an object.
std::optional<QList<QJsonObject>> chatOptionalObjects(const QJsonObject& json, const char* key) {
  const QJsonValue v = json.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  if (!v.isArray()) chatModelFail(key, "is not a list");
  QList<QJsonObject> items;
  for (const QJsonValue& item : v.toArray()) {
    if (!item.isObject()) chatModelFail(key, "holds an item that is not an object");
    items.append(item.toObject());
  }
  return items;
}

qint64 chatInteger(const QJsonObject& json, const char* key) {
  const QJsonValue v = json.value(QLatin1String(key));
  // JSON numbers arrive as doubles, so the cast there and back finds fractions: 12.5 turns into 12
  // and is refused, 12.0 is accepted. A number written as text, such as "12", already fails the
  // first test.
  if (!v.isDouble() || v.toDouble() != double(qint64(v.toDouble()))) chatModelFail(key, "is missing or not an integer");
  return qint64(v.toDouble());
}

// A default QJsonValue is null, not undefined. The difference matters because inserting an
// undefined value into a QJsonObject drops the key, while null keeps it in the output.
QJsonValue chatOrNull(const std::optional<QString>& value) { return value ? QJsonValue(*value) : QJsonValue(); }
QJsonValue chatOrNull(const std::optional<QJsonObject>& value) { return value ? QJsonValue(*value) : QJsonValue(); }

// Lenient: an object as it is, a text holding a JSON object decoded, anything else none.
std::optional<QJsonObject> chatLenientData(const QJsonValue& value) {
  if (value.isObject()) return value.toObject();
  if (!value.isString()) return std::nullopt;
  const QString text = value.toString().trimmed();
  // This cheap look at the first character keeps ordinary text away from the parser. A list gets
  // past it but is turned down below, since just an object counts as data.
  if (!text.startsWith(QLatin1Char('{')) && !text.startsWith(QLatin1Char('['))) return std::nullopt;
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  return document.object();
}

}  // namespace

// Noon at +02:00 on 1 May 2024 becomes "2024-05-01T10:00:00.000Z". Texts of this one form also
// sort in time order, which suits the ORDER BY clauses on the time columns.
QString chatTimeText(const QDateTime& time) { return time.toUTC().toString(Qt::ISODateWithMs); }

QDateTime parseChatTime(const QJsonValue& value, const char* key) {
  if (!value.isString()) chatModelFail(key, "is missing or not a time");
  // Each further format is tried just while the earlier ones gave no valid time. The result is
  // turned into UTC at the end, so 12:00+02:00 is returned as 10:00 UTC.
  QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
  if (!time.isValid()) time = QDateTime::fromString(value.toString(), Qt::ISODate);
  // Rows of the local database may carry a blank in place of the "T".
  if (!time.isValid()) time = QDateTime::fromString(QString(value.toString()).replace(QLatin1Char(' '), QLatin1Char('T')), Qt::ISODateWithMs);
  if (!time.isValid()) chatModelFail(key, "is not an ISO-8601 time");
  return time.toUTC();
}

// The id is made on the device because it is needed before the row exists: the repository passes
// it to the encryption of the title and then inserts the row under it.
QString newChatId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Expects the plain "title", not the table's "title_enc", so a database row has to be decrypted
// first, as readChat in the repository does.
TChat TChat::fromJson(const QJsonObject& json) {
  TChat chat;
  chat.id = chatText(json, "id");
  chat.userId = chatText(json, "user_id");
  chat.initialHoroscopeId = chatText(json, "initial_horoscope_id");
  chat.initialHoroscopeType = chatText(json, "initial_horoscope_type");
  chat.title = chatText(json, "title");
  chat.lastActiveAt = parseChatTime(json.value(QStringLiteral("last_active_at")), "last_active_at");
  chat.createdAt = parseChatTime(json.value(QStringLiteral("created_at")), "created_at");
  const QJsonValue transit = json.value(QStringLiteral("initial_transit_time"));
  if (!transit.isUndefined() && !transit.isNull()) chat.initialTransitTime = parseChatTime(transit, "initial_transit_time");
  // The repository stores this flag as 1 or 0. A plain toBool would return false for the number 1,
  // since it accepts nothing but a JSON boolean.
  chat.isTemporary = safeParseBool(json.value(QStringLiteral("is_temporary")), false);
  return chat;
}

// Writes the title in plain text under "title", so the result is the counterpart of fromJson and
// not a row for the chats table, which holds "title_enc".
QJsonObject TChat::toJson() const {
  return {{QStringLiteral("id"), id},
          {QStringLiteral("user_id"), userId},
          {QStringLiteral("initial_horoscope_id"), initialHoroscopeId},
          {QStringLiteral("initial_horoscope_type"), initialHoroscopeType},
          {QStringLiteral("title"), title},
          {QStringLiteral("last_active_at"), chatTimeText(lastActiveAt)},
          {QStringLiteral("created_at"), chatTimeText(createdAt)},
          {QStringLiteral("initial_transit_time"), initialTransitTime ? QJsonValue(chatTimeText(*initialTransitTime)) : QJsonValue()},
          {QStringLiteral("is_temporary"), isTemporary}};
}

TChat TChat::copyWithTitle(const QString& newTitle) const {
  TChat copy = *this;
  copy.title = newTitle;
  return copy;
}

// These names are written to the "role" column and compared again in fromJson, so changing one
// makes the messages already stored under it unreadable.
QString chatMessageRoleName(TChatMessageRole role) {
  switch (role) {
    case TChatMessageRole::user: return QStringLiteral("user");
    case TChatMessageRole::assistant: return QStringLiteral("assistant");
    case TChatMessageRole::system: return QStringLiteral("system");
    case TChatMessageRole::tool: return QStringLiteral("tool");
  }
  return {};
}

TChatMessage TChatMessage::fromJson(const QJsonObject& json) {
  TChatMessage message;
  message.id = chatText(json, "id");
  message.chatId = chatOptionalText(json, "chat_id");
  message.content = chatOptionalText(json, "content").value_or(QString());
  const QString role = chatText(json, "role");
  bool known = false;
  // Reading goes through the same names as writing, so the two directions cannot drift apart. A
  // new role has to be added to this list as well, or its messages throw. The comparison is
  // case-sensitive: "User" is not a known role.
  for (auto candidate : {TChatMessageRole::user, TChatMessageRole::assistant, TChatMessageRole::system, TChatMessageRole::tool}) {
    if (chatMessageRoleName(candidate) == role) {
      message.role = candidate;
      known = true;
    }
  }
  if (!known) chatModelFail("role", "names no known role");
  message.createdAt = parseChatTime(json.value(QStringLiteral("created_at")), "created_at");
  // Data that cannot be read becomes none and does not throw, so the text of the message still
  // gets through.
  message.data = chatLenientData(json.value(QStringLiteral("data")));
  // Absence is tested first because chatInteger treats a missing value as an error.
  const QJsonValue feedback = json.value(QStringLiteral("feedback"));
  if (!feedback.isUndefined() && !feedback.isNull()) message.feedback = chatInteger(json, "feedback");
  return message;
}

// An empty object still counts as data and gives "{}"; none comes back just when no data is set.
std::optional<QString> TChatMessage::dataText() const {
  if (!data) return std::nullopt;
  return QString::fromUtf8(QJsonDocument(*data).toJson(QJsonDocument::Compact));
}

// The caller passes in the sealed values, and the plain content and data are not put into the map.
// A message without a chat or feedback gets null in those columns.
QVariantMap TChatMessage::toJson(const QString& encryptedContent, const QVariant& encryptedData) const {
  return {{QStringLiteral("id"), id},
          {QStringLiteral("chat_id"), chatId ? QVariant(*chatId) : QVariant()},
          {QStringLiteral("content_enc"), encryptedContent},
          {QStringLiteral("role"), chatMessageRoleName(role)},
          {QStringLiteral("created_at"), chatTimeText(createdAt)},
          {QStringLiteral("data_enc"), encryptedData},
          {QStringLiteral("feedback"), feedback ? QVariant(*feedback) : QVariant()}};
}

QJsonObject TChatRequest::toJson() const {
  QJsonObject json{{QStringLiteral("message"), message}, {QStringLiteral("chat_id"), chatId}, {QStringLiteral("model"), model}};
  // The key is left out when there is no payload, so the first request of an exchange differs from
  // the second by the missing "data".
  if (data) json.insert(QStringLiteral("data"), *data);
  return json;
}

// Message, chat id and model stay the same, so the second request repeats the question along with
// the chart.
TChatRequest TChatRequest::copyWith(const QJsonObject& chartPayload) const {
  TChatRequest copy = *this;
  copy.data = chartPayload;
  return copy;
}

TAppAction TAppAction::fromJson(const QJsonObject& json) {
  return {chatText(json, "type"), chatOptionalText(json, "target"), chatOptionalObject(json, "params"),
          chatOptionalText(json, "message")};
}

QJsonObject TAppAction::toJson() const {
  return {{QStringLiteral("type"), type},
          {QStringLiteral("target"), chatOrNull(target)},
          {QStringLiteral("params"), chatOrNull(params)},
          {QStringLiteral("message"), chatOrNull(message)}};
}

TToolFunction TToolFunction::fromJson(const QJsonObject& json) { return {chatText(json, "name"), chatText(json, "arguments")}; }

// The nested "function" object is required. Its arguments remain unparsed text, so malformed JSON
// inside them does not make the call unreadable.
TToolCall TToolCall::fromJson(const QJsonObject& json) {
  const QJsonValue function = json.value(QStringLiteral("function"));
  if (!function.isObject()) chatModelFail("function", "is missing or not an object");
  return {chatText(json, "id"), chatText(json, "type"), TToolFunction::fromJson(function.toObject())};
}

QJsonObject TToolCall::toJson() const {
  return {{QStringLiteral("id"), id},
          {QStringLiteral("type"), type},
          {QStringLiteral("function"), QJsonObject{{QStringLiteral("name"), function.name}, {QStringLiteral("arguments"), function.arguments}}}};
}

// All three counts are required once a usage object is present; a missing one throws and takes the
// whole reply with it.
TUsageInfo TUsageInfo::fromJson(const QJsonObject& json) {
  return {chatInteger(json, "prompt_tokens"), chatInteger(json, "completion_tokens"), chatInteger(json, "total_tokens")};
}

QJsonObject TUsageInfo::toJson() const {
  return {{QStringLiteral("prompt_tokens"), promptTokens},
          {QStringLiteral("completion_tokens"), completionTokens},
          {QStringLiteral("total_tokens"), totalTokens}};
}

TChatResponse TChatResponse::fromJson(const QJsonObject& json) {
  TChatResponse response;
  const QJsonValue success = json.value(QStringLiteral("success"));
  // Strictly a JSON boolean: 1 or "true" is refused.
  if (!success.isBool()) chatModelFail("success", "is missing or not a boolean");
  response.success = success.toBool();
  response.message = chatText(json, "message");
  response.chatId = chatText(json, "chat_id");
  response.provider = chatText(json, "provider");
  response.timestamp = parseChatTime(json.value(QStringLiteral("timestamp")), "timestamp");
  response.error = chatOptionalText(json, "error");
  for (const QJsonObject& action : chatOptionalObjects(json, "app_actions").value_or(QList<QJsonObject>{}))
    response.appActions.append(TAppAction::fromJson(action));
  // Unlike the actions, where absent becomes an empty list, the calls keep the difference between
  // absent and empty, so toJson can write null for the one and [] for the other.
  if (const auto calls = chatOptionalObjects(json, "tool_calls")) {
    response.toolCalls = QList<TToolCall>{};
    for (const QJsonObject& call : *calls) response.toolCalls->append(TToolCall::fromJson(call));
  }
  response.toolResults = chatOptionalObjects(json, "tool_results");
  if (const auto usage = chatOptionalObject(json, "usage")) response.usage = TUsageInfo::fromJson(*usage);
  return response;
}

QJsonObject TChatResponse::toJson() const {
  QJsonArray actions;
  for (const TAppAction& action : appActions) actions.append(action.toJson());
  QJsonValue calls;
  if (toolCalls) {
    QJsonArray list;
    for (const TToolCall& call : *toolCalls) list.append(call.toJson());
    calls = list;
  }
  QJsonValue results;
  if (toolResults) {
    QJsonArray list;
    for (const QJsonObject& result : *toolResults) list.append(result);
    results = list;
  }
  return {{QStringLiteral("success"), success},
          {QStringLiteral("message"), message},
          {QStringLiteral("chat_id"), chatId},
          {QStringLiteral("app_actions"), actions},
          {QStringLiteral("tool_calls"), calls},
          {QStringLiteral("tool_results"), results},
          {QStringLiteral("usage"), usage ? QJsonValue(usage->toJson()) : QJsonValue()},
          {QStringLiteral("provider"), provider},
          {QStringLiteral("timestamp"), chatTimeText(timestamp)},
          {QStringLiteral("error"), chatOrNull(error)}};
}

// One call with the chart tool's name is enough, whatever its arguments or the other calls are. An
// absent and an empty list both give false.
bool TChatResponse::asksForChartData() const {
  if (!toolCalls) return false;
  for (const TToolCall& call : *toolCalls) {
    if (call.function.name == QLatin1String(kChartDataToolName)) return true;
  }
  return false;
}

QJsonObject buildChartPayload(const THoroscopeConfiguration& configuration, const TChartData& chartData,
                              const TAspectData& aspectData, const std::optional<TChartData>& transitChartData,
                              const std::optional<TAspectData>& transitAspectData) {
  // The transit chart alone decides the shape; transit aspects passed without it are ignored.
  if (!transitChartData) {
    return {{QStringLiteral("chart"), chartData.toJson({.settings = &configuration, .chartType = TChartType::natal})},
            {QStringLiteral("aspects"), aspectData.toJson({.settings = &configuration, .chartType = TChartType::natal})}};
  }
  // The same aspectData parameter goes out as "natal_transit_aspects" here, so a caller that
  // passes a transit chart must pass the aspects between natal and transit chart in it. Without
  // transitAspectData the last key stays, with null.
  return {{QStringLiteral("natal_chart"), chartData.toJson({.settings = &configuration, .chartType = TChartType::natal})},
          {QStringLiteral("transit_chart"),
           transitChartData->toJson({.baseChartDataForTransits = &chartData, .settings = &configuration, .chartType = TChartType::transit})},
          {QStringLiteral("natal_transit_aspects"), aspectData.toJsonList(TChartType::transit, &configuration)},
          {QStringLiteral("transit_transit_aspects"),
           transitAspectData ? QJsonValue(transitAspectData->toJsonList(TChartType::transit, &configuration)) : QJsonValue()}};
}
