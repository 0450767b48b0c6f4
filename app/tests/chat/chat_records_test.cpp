// The chat's records: the request body, the reading of the assistant's reply and of stored rows, and the
// two forms of the chart payload.
#include <QJsonDocument>

#include "chat/chat_fixture.h"

namespace {

// A complete, valid reply in which each entry of changes replaces the value under the same key or
// adds a new one, so a test names only what differs.
QJsonObject chatReply(QJsonObject changes = {}) {
  QJsonObject reply{{"success", true}, {"message", "Hello"}, {"chat_id", "c1"}, {"provider", "p"}, {"timestamp", "2026-01-02T03:04:05.000Z"}};
  for (auto it = changes.begin(); it != changes.end(); ++it) reply.insert(it.key(), it.value());
  return reply;
}

TEST(ChatRecords, RequestCarriesDataOnlyWhenGiven) {
  const TChatRequest request{"What about my Sun?", "c1", "fast", std::nullopt};
  // QJsonObject returns its keys sorted, so the expected list is alphabetical; comparing the whole
  // list also proves that no empty "data" key is written.
  EXPECT_EQ(request.toJson().keys(), QStringList({"chat_id", "message", "model"}));
  const QJsonObject withData = request.copyWith(QJsonObject{{"chart", 1}}).toJson();
  EXPECT_EQ(withData.value("data"), QJsonValue(QJsonObject{{"chart", 1}}));
  EXPECT_EQ(withData.value("message"), "What about my Sun?");
}

TEST(ChatRecords, ReplyReadsOptionalPartsAndTheInstantInUtc) {
  // 05:04:05 at +02:00 is 03:04:05 in UTC.
  const TChatResponse plain = TChatResponse::fromJson(chatReply({{"timestamp", "2026-01-02T05:04:05+02:00"}}));
  EXPECT_TRUE(plain.appActions.isEmpty());
  EXPECT_FALSE(plain.toolCalls.has_value());
  EXPECT_FALSE(plain.usage.has_value());
  EXPECT_EQ(plain.timestamp, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
  // QDateTime equality compares instants whatever their time spec, so the comparison above would
  // also pass for a time kept with its offset; this check pins the spec itself.
  EXPECT_EQ(plain.timestamp.timeSpec(), Qt::UTC);

  // The call for chart data comes second, after one to another function, so a reader that looked
  // only at the first tool call would fail here.
  const TChatResponse asking = TChatResponse::fromJson(chatReply(
      {{"tool_calls", QJsonArray{QJsonObject{{"id", "x"}, {"type", "function"}, {"function", QJsonObject{{"name", "other"}, {"arguments", "{}"}}}},
                                 QJsonObject{{"id", "y"}, {"type", "function"},
                                             {"function", QJsonObject{{"name", "get_current_horoscope_data"}, {"arguments", "{}"}}}}}},
       {"usage", QJsonObject{{"prompt_tokens", 1}, {"completion_tokens", 2}, {"total_tokens", 3}}},
       {"app_actions", QJsonArray{QJsonObject{{"type", "open"}}}}}));
  EXPECT_TRUE(asking.asksForChartData());
  EXPECT_EQ(asking.usage->totalTokens, 3);
  EXPECT_EQ(asking.appActions.size(), 1);
  // The written form reads back as the same record.
  EXPECT_EQ(TChatResponse::fromJson(asking.toJson()), asking);
}

TEST(ChatRecords, AReplyWithAKeyOfTheWrongKindIsUnreadable) {
  // Each entry spoils one key of a valid reply: text for a boolean, null for text, a date that
  // does not parse, a number among the actions, an object for the tool call array, text for a
  // token count, and a tool call without its function.
  const QList<QJsonObject> broken{
      chatReply({{"success", "true"}}),  chatReply({{"message", QJsonValue()}}), chatReply({{"timestamp", "yesterday"}}),
      chatReply({{"app_actions", QJsonArray{1}}}), chatReply({{"tool_calls", QJsonObject()}}),
      chatReply({{"usage", QJsonObject{{"prompt_tokens", "1"}}}}),
      chatReply({{"tool_calls", QJsonArray{QJsonObject{{"id", "x"}, {"type", "function"}}}}}),
  };
  for (const QJsonObject& reply : broken) {
    EXPECT_THROW(TChatResponse::fromJson(reply), std::invalid_argument) << QJsonDocument(reply).toJson().toStdString();
  }
}

TEST(ChatRecords, MessageRowsReadDataAndContentLeniently) {
  const QJsonObject row{{"id", "m1"}, {"chat_id", "c1"}, {"role", "system"}, {"created_at", "2026-01-02T03:04:05.000"}};
  struct Case {
    QJsonValue data;
    std::optional<QJsonObject> expected;
  };
  // Data may come as JSON text or as an object already parsed. Only an object is kept; an array,
  // text that does not parse and null all read as no data, without an exception, so one bad value
  // does not make the message unreadable.
  const QList<Case> cases{{QJsonValue("{\"horoscope_id\":\"h\"}"), QJsonObject{{"horoscope_id", "h"}}},
                          {QJsonValue("[1,2]"), std::nullopt},
                          {QJsonValue("not json"), std::nullopt},
                          {QJsonValue("{broken"), std::nullopt},
                          {QJsonValue(QJsonObject{{"k", 1}}), QJsonObject{{"k", 1}}},
                          {QJsonValue(), std::nullopt}};
  for (const Case& c : cases) {
    QJsonObject withData = row;
    withData.insert("data", c.data);
    const TChatMessage message = TChatMessage::fromJson(withData);
    EXPECT_EQ(message.data, c.expected) << QJsonDocument(QJsonArray{c.data}).toJson().toStdString();
    EXPECT_EQ(message.content, QString());  // a content that did not open reads as empty
  }
  // The role is read strictly, unlike data and content: an unknown one throws.
  QJsonObject unknownRole = row;
  unknownRole.insert("role", "narrator");
  EXPECT_THROW(TChatMessage::fromJson(unknownRole), std::invalid_argument);

  const TChatMessage stored{"m2", "c1", "hi", TChatMessageRole::tool, QDateTime::currentDateTimeUtc(), QJsonObject{{"a", 1}}, std::nullopt};
  // The caller passes the sealed texts, and the row carries them under the "_enc" keys only. The
  // plain "hi" and its data must not appear beside them, or they would be stored readable.
  const QVariantMap out = stored.toJson("sealed", "sealed data");
  EXPECT_FALSE(out.contains("content"));
  EXPECT_FALSE(out.contains("data"));
  EXPECT_EQ(out.value("content_enc"), "sealed");
  EXPECT_EQ(out.value("data_enc"), "sealed data");
  EXPECT_EQ(out.value("role"), "tool");
  EXPECT_EQ(stored.dataText(), "{\"a\":1}");
}

TEST(ChatRecords, ChatRowsReadTheTemporaryFlagAndNeedATitle) {
  const QJsonObject row{{"id", "c1"}, {"user_id", "u"}, {"initial_horoscope_id", "h"}, {"initial_horoscope_type", "natal"},
                        {"title", ""}, {"last_active_at", "2026-01-02T03:04:05.000Z"}, {"created_at", "2026-01-02T03:04:05.000Z"}};
  // The flag is read from a number as well as from a boolean. The null entry stands for a row
  // without the key, since the loop then inserts nothing, and such a chat is not temporary.
  for (const auto& [value, temporary] : QList<std::pair<QJsonValue, bool>>{{1, true}, {0, false}, {QJsonValue(), false}, {true, true}}) {
    QJsonObject r = row;
    if (!value.isNull()) r.insert("is_temporary", value);
    EXPECT_EQ(TChat::fromJson(r).isTemporary, temporary);
  }
  // The title in this row is empty and still reads; only a row with no title key is refused.
  const TChat chat = TChat::fromJson(row);
  EXPECT_EQ(TChat::fromJson(chat.toJson()), chat);
  QJsonObject untitled = row;
  untitled.remove("title");
  EXPECT_THROW(TChat::fromJson(untitled), std::invalid_argument);
}

TEST(ChatRecords, ChartPayloadHasTheFormOfTheShownChart) {
  const TChatChart single = sampleChatChart("h");
  const QJsonObject natal = buildChartPayload(single.configuration, single.chartData, single.aspectData, std::nullopt, std::nullopt);
  EXPECT_EQ(natal.keys(), QStringList({"aspects", "chart"}));
  EXPECT_TRUE(natal["aspects"].isObject());
  // An aspect is written as a triple of names, first planet, second planet and aspect, without the
  // 0.9 given in the sample.
  EXPECT_EQ(natal["aspects"]["aspects"].toArray().first(), QJsonValue(QJsonArray{"Sun", "Moon", "Trine"}));
  EXPECT_TRUE(natal["chart"]["planets"].toObject().contains("Sun"));

  const TChatChart both = sampleChatChart("h", true);
  // Giving a transit chart changes the whole form: the natal chart moves to a key of its own and
  // both aspect lists become plain arrays, where the single chart has an object around its list.
  const QJsonObject transit =
      buildChartPayload(both.configuration, both.chartData, both.aspectData, both.transitChartData, both.transitAspectData);
  EXPECT_EQ(transit.keys(), QStringList({"natal_chart", "natal_transit_aspects", "transit_chart", "transit_transit_aspects"}));
  EXPECT_TRUE(transit["natal_transit_aspects"].isArray());
  EXPECT_TRUE(transit["transit_transit_aspects"].isArray());
  // The sample's transit chart has planets but no houses, and the key is then left out.
  EXPECT_FALSE(transit["transit_chart"].toObject().contains("houses"));
  const QJsonObject withoutTransitAspects =
      buildChartPayload(both.configuration, both.chartData, both.aspectData, both.transitChartData, std::nullopt);
  // isNull is false for a missing key, which reads as undefined, so the key has to be present with
  // an explicit null.
  EXPECT_TRUE(withoutTransitAspects["transit_transit_aspects"].isNull());
}

}  // namespace
