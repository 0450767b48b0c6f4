// The backend stand-in serves the four filter tables to their owners only, over raw HTTP.
#include <QJsonArray>
#include <QJsonDocument>

#include "support/backend_process.h"

namespace {

// Bodies are sent without whitespace, and a row given as a braced list converts to QJsonObject
// here, as in the PATCH below.
QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }
// With this header a write answers with the rows it touched, so POST yields the new id and PATCH
// shows how many rows it reached.
const QMap<QByteArray, QByteArray> kRepresentation{{"Prefer", "return=representation"}};

}  // namespace

TEST(FilterBackendTables, EachUserReadsAndChangesOnlyTheirOwnFilterRows) {
  TBackendProcess backend;
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const QString alice = backend.createUser("alice@example.com").value("access_token").toString();
  const QString bob = backend.createUser("bob@example.com").value("access_token").toString();
  const QString bobId = backend.request("GET", "/auth/v1/user", {}, bob).object().value("id").toString();
  const auto rest = [&](const QByteArray& method, const QString& path, const QString& token,
                        const QByteArray& body = {}) {
    return backend.request(method, "/rest/v1/" + path, body, token, kRepresentation);
  };

  const QJsonObject data{{"includeType", "include"}, {"whatType", "any_of_x"}, {"whereType", "any_of_x_places"},
                         {"whatValues", QJsonArray{"sun"}}, {"whereValues", QJsonArray{"aries"}},
                         {"toValues", QJsonArray{}}};
  const struct {
    const char* table;
    QJsonObject row;
  } tables[] = {
      {"horoscope_filters", {{"enabled", true}, {"data", data}}},
      {"event_filters", {{"enabled", true}, {"data", data}}},
      {"horoscope_filter_groups", {{"internal_operator", "or"}, {"operator_before", "and"}, {"position", 0}}},
      {"event_filter_groups", {{"internal_operator", "or"}, {"operator_before", "and"}, {"position", 0}}},
  };
  for (const auto& t : tables) {
    SCOPED_TRACE(t.table);
    const QString table = QString::fromLatin1(t.table);
    const TBackendReply created = rest("POST", table, alice, compact(t.row));
    ASSERT_EQ(created.status, 201) << created.body.toStdString();
    const QString id = created.json().array().first().toObject().value("id").toString();
    const QString byId = table + "?id=eq." + id;

    // A row of someone else is not an error but an empty list, so these checks count rows instead
    // of reading a status. The second read sends no token at all.
    EXPECT_EQ(rest("GET", byId, bob).json().array().size(), 0);
    EXPECT_EQ(rest("GET", byId, {}).json().array().size(), 0);
    EXPECT_EQ(rest("PATCH", byId, bob, compact({{"position", 7}})).json().array().size(), 0);
    // The reply is left unread, since the owner's read below shows whether the row survived.
    rest("DELETE", byId, bob);
    // Alice's token with Bob's id as owner must be refused outright, unlike the silent empty
    // answers above.
    QJsonObject inBobsName = t.row;
    inBobsName.insert("user_id", bobId);
    EXPECT_EQ(rest("POST", table, alice, compact(inBobsName)).status, 403);

    // One row means Bob's DELETE had no effect. In the group tables position must still be 0, not
    // the 7 he sent.
    const QJsonArray mine = rest("GET", byId, alice).json().array();
    ASSERT_EQ(mine.size(), 1);
    if (t.row.contains("data")) {
      EXPECT_EQ(mine.first().toObject().value("data").toObject(), data);  // stored as a JSON object
    } else {
      EXPECT_EQ(mine.first().toObject().value("position").toInt(), 0);
    }
  }
}
