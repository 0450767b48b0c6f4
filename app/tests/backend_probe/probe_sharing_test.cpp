// What one account can plant in or learn of another's through ids it names (settings under a shared
// configuration or theme, assistant chats, rows written under a taken id), through announcements meant for
// others, or through a sign-up of an address that is not its own.
#include "backend_probe/probe_fixture.h"
#include "shell/domain/remote_message/remote_message.notifier.h"

namespace {

using TSharingAccount = TProbeAccount;

// Runs a live server process and drives it over HTTP as four accounts, comparing what one account
// gets with what another stored. The fixture's tests share that process and its rows, so each
// takes new ids for what it writes and passes them by hand from the writing account to the reading
// one. Writes come first, reads under other tokens after, and several checks depend on that order,
// since an id can be claimed before its row exists. The announcements test also follows a sync
// stream; the sign-up test at the end starts a server of its own with a setting changed.
class ProbeSharing : public ::testing::Test {
 protected:
  // Runs once for the suite. The roles matter later: the owner's "tester" is what role audiences
  // select, and staff's "admin" is what lets it write announcements and read their audiences
  // whole. The other two have no role, so what they may do rests on their ids alone.
  static void SetUpTestSuite() {
    backend = new TBackendProcess();
    ASSERT_TRUE(backend->isRunning()) << backend->error().toStdString();
    owner = account(QStringLiteral("sharing-owner@example.com"), QStringLiteral("tester"));
    other = account(QStringLiteral("sharing-other@example.com"), {});
    importer = account(QStringLiteral("sharing-importer@example.com"), {});
    staff = account(QStringLiteral("sharing-staff@example.com"), QStringLiteral("admin"));
  }
  static void TearDownTestSuite() { delete backend; }

  static TSharingAccount account(const QString& email, const QString& role) { return probeAccount(*backend, email, role); }
  // Sends a table request under the account's own token. A GET goes out with an empty body
  // whatever was passed. The Prefer header makes a write answer with the stored rows, which is how
  // the announcements test learns the ids the server gave.
  static TBackendReply rest(const QByteArray& method, const QString& path, const TSharingAccount& who, const QJsonObject& body = {}) {
    return backend->request(method, QStringLiteral("/rest/v1/") + path, method == "GET" ? QByteArray() : json(body), who.token,
                            {{"Prefer", "return=representation"}});
  }

  // Owned by the suite: made in SetUpTestSuite and deleted in TearDownTestSuite, so no test may
  // delete or replace it.
  static inline TBackendProcess* backend = nullptr;
  static inline TSharingAccount owner, other, importer, staff;
};

// Goes through the same steps for both pairs of parent and settings tables: a stranger writes
// before the parent row exists, the owner creates it and adds a setting, the stranger tries again,
// and a third account that knows only the id reads the result.
TEST_F(ProbeSharing, SettingsStayUnderTheirOwnersConfigurationOrThemeAndTheLinkReadsTheOwnersAloneWithoutNamingThem) {
  struct TCase {
    const char* parent;
    const char* settings;
    const char* key;
  };
  for (const TCase& c : {TCase{"horoscope_configurations", "horoscope_configuration_settings", "configuration_id"},
                         TCase{"horoscope_themes", "horoscope_theme_settings", "theme_id"}}) {
    SCOPED_TRACE(c.settings);
    const QString settings = QLatin1String(c.settings);
    const QString parentId = newId();
    // Every writer sends its own user_id and the same key "orb", so the rows differ only in their
    // owner and value, and the value alone shows whose row a reader was given.
    const auto setting = [&](const TSharingAccount& who, const QString& value) {
      return rest("POST", settings, who,
                  {{QStringLiteral("user_id"), who.id}, {QLatin1String(c.key), parentId},
                   {QStringLiteral("setting_key"), QStringLiteral("orb")}, {QStringLiteral("setting_value"), value}});
    };
    // Planted before the owner's row arrives: it stays the planter's and never reaches an importer.
    ASSERT_EQ(setting(other, QStringLiteral("planted-early")).status, 201);
    // Must come after the early planting and before the late one: the same write by the same
    // account is answered 201 while the parent is missing and 403 once it belongs to somebody
    // else.
    ASSERT_EQ(rest("POST", QLatin1String(c.parent), owner, {{QStringLiteral("id"), parentId}, {QStringLiteral("name"), QStringLiteral("Mine")}}).status, 201);
    ASSERT_EQ(setting(owner, QStringLiteral("own")).status, 201);
    // Planted under the owner's row: refused.
    EXPECT_EQ(setting(other, QStringLiteral("planted-late")).status, 403);

    // The importer neither owns the parent nor wrote a setting, so whatever comes back is given
    // for knowing the id.
    const TBackendReply imported = rest("GET", settings + QStringLiteral("?%1=eq.%2").arg(QLatin1String(c.key), parentId), importer);
    ASSERT_EQ(imported.status, 200);
    // The quotes make this match the whole JSON value, not a part of a longer word.
    EXPECT_TRUE(imported.body.contains("\"own\"")) << imported.body.toStdString();
    // One word covers both attempts, "planted-early" and "planted-late".
    EXPECT_FALSE(imported.body.contains("planted")) << imported.body.toStdString();
    // Nor does the link tell whose they are, except to their owner.
    const TBackendReply header = rest("GET", QStringLiteral("%1?id=eq.%2").arg(QLatin1String(c.parent), parentId), importer);
    // Fatal, because the loop below looks at the first row, and an empty answer would hide the
    // owner's id trivially.
    ASSERT_EQ(header.json().array().size(), 1) << header.body.toStdString();
    for (const TBackendReply& read : {header, imported}) {
      EXPECT_FALSE(read.body.contains(owner.id.toUtf8())) << read.body.toStdString();
      // The column has to stay in the answer with a null in it: a missing key gives an undefined
      // QJsonValue, for which isNull() is false.
      EXPECT_TRUE(read.json().array().first().toObject().value(QStringLiteral("user_id")).isNull()) << read.body.toStdString();
    }
    // The same link read by the owner does carry the id, so the nulls above depend on who reads
    // and not on the row having lost its owner.
    EXPECT_TRUE(rest("GET", QStringLiteral("%1?id=eq.%2").arg(QLatin1String(c.parent), parentId), owner).body.contains(owner.id.toUtf8()));
  }
}

// Nor does a filter or an order on the owner's id tell it: with "gte" and one digit at a time, a link's reader
// used to rebuild the whole id in a few hundred requests.
TEST_F(ProbeSharing, ALinkReadCanNeitherFilterNorOrderByItsOwner) {
  // One configuration with one setting, so that each of the two links below yields exactly one
  // row, the number the last check of the loop expects.
  const QString configurationId = newId();
  ASSERT_EQ(rest("POST", QStringLiteral("horoscope_configurations"), owner,
                 {{QStringLiteral("id"), configurationId}, {QStringLiteral("name"), QStringLiteral("Linked")}}).status,
            201);
  ASSERT_EQ(rest("POST", QStringLiteral("horoscope_configuration_settings"), owner,
                 {{QStringLiteral("configuration_id"), configurationId}, {QStringLiteral("setting_key"), QStringLiteral("orb")},
                  {QStringLiteral("setting_value"), QStringLiteral("1")}}).status,
            201);
  for (const QString& link : {QStringLiteral("horoscope_configurations?id=eq.") + configurationId,
                              QStringLiteral("horoscope_configuration_settings?configuration_id=eq.") + configurationId}) {
    SCOPED_TRACE(link.toStdString());
    // Both parts are needed: 42501 is PostgreSQL's code for insufficient privilege, which tells
    // this refusal from a 403 given for another reason.
    const auto refused = [](const TBackendReply& reply) {
      return reply.status == 403 && reply.object().value(QStringLiteral("code")).toString() == QLatin1String("42501");
    };
    // The largest prefix that the owner's id still reaches or passes, one digit at a time.
    QString rebuilt;
    // At most 36 places, the length of an id written as hex digits and hyphens. When the server
    // refuses as it should, the first place already ends the search after 17 requests.
    for (int at = 0; at < 36; ++at) {
      QString next;
      // Goes from the largest digit down, so the first one that still finds the row is the right
      // one. For an id starting "7c", "f" to "8" would find nothing and "7" would find it; then
      // "7f", "7e" and "7d" nothing, and "7c" the row.
      for (const QChar digit : QStringLiteral("fedcba9876543210-")) {
        const TBackendReply probe = rest("GET", link + QStringLiteral("&user_id=gte.") + rebuilt + digit, importer);
        if (probe.status == 200 && !probe.json().array().isEmpty()) {
          next = digit;
          break;
        }
        // A 200 with no rows fails here too, for it would tell that the id is smaller than the
        // probe. Only an outright refusal says nothing about it.
        ASSERT_TRUE(refused(probe)) << probe.status << ' ' << probe.body.toStdString();
      }
      // No digit found the row, so there is no longer prefix to try.
      if (next.isEmpty()) break;
      rebuilt += next;
    }
    EXPECT_EQ(rebuilt, QString()) << "the owner is " << owner.id.toStdString();
    // The same column reached in other ways: by plain equality, inside an "or", negated inside an
    // "and", and by ordering alone. A check of top-level filters only would let the nested ones
    // through.
    for (const QString& query : {QStringLiteral("&user_id=eq.") + owner.id, QStringLiteral("&or=(user_id.is.null,user_id.lt.8)"),
                                 QStringLiteral("&and=(not.user_id.neq.") + owner.id + QLatin1Char(')'), QStringLiteral("&order=user_id.desc")}) {
      const TBackendReply reply = rest("GET", link + query, importer);
      EXPECT_TRUE(refused(reply)) << query.toStdString() << ": " << reply.status << ' ' << reply.body.toStdString();
    }
    // Other columns still filter and order as ever.
    EXPECT_EQ(rest("GET", link + QStringLiteral("&created_at=lt.9999-12-31&order=created_at"), importer).json().array().size(), 1);
  }
}

// The claim on the id comes from the assistant call and not from the chats row, which is written
// only later. The test therefore puts the other account's attempt between the two.
TEST_F(ProbeSharing, AChatIdBelongsToWhoeverFirstUsedItWithTheAssistant) {
  const QString chatId = newId();
  const QJsonObject question{{QStringLiteral("chat_id"), chatId}, {QStringLiteral("message"), QStringLiteral("What about my Moon?")},
                             {QStringLiteral("model"), QStringLiteral("fast")},
                             {QStringLiteral("data"), QJsonObject{{QStringLiteral("chart"), QJsonObject{{QStringLiteral("planets"), QJsonObject{}}}}}}};
  // With a key of the owner's, the conversation is stored as messages of the chat.
  ASSERT_EQ(backend->request("POST", QStringLiteral("/functions/v1/encryption-get-key"), json(QJsonObject{}), owner.token).status, 200);
  // From here on the id is the owner's, although no row in chats has it yet.
  ASSERT_EQ(backend->request("POST", QStringLiteral("/functions/v1/chat-call-agent"), json(question), owner.token).status, 200);

  // Before the owner's chat row arrives, another account names the id.
  EXPECT_EQ(rest("POST", QStringLiteral("chats"), other, {{QStringLiteral("id"), chatId}, {QStringLiteral("user_id"), other.id}}).status, 403);
  // Having named the id gives the other account none of the messages already stored under it.
  EXPECT_EQ(rest("GET", QStringLiteral("messages?chat_id=eq.") + chatId, other).json().array().size(), 0);

  // The refused attempt must not have taken the id: the owner's late row still goes in, and the
  // messages stored before it can be read under it.
  ASSERT_EQ(rest("POST", QStringLiteral("chats"), owner, {{QStringLiteral("id"), chatId}, {QStringLiteral("user_id"), owner.id}}).status, 201);
  EXPECT_GT(rest("GET", QStringLiteral("messages?chat_id=eq.") + chatId, owner).json().array().size(), 0);
  EXPECT_EQ(backend->request("POST", QStringLiteral("/functions/v1/chat-generate-title"), json(QJsonObject{{QStringLiteral("chat_id"), chatId}}),
                             owner.token).status, 200);
}

// The expected answer is not written down but measured: the owner inserts its own row twice, and
// the second reply is the pattern. The other account's replies must equal it in status and in
// every byte of the body, so that they do not tell a stranger's row from a row of one's own.
TEST_F(ProbeSharing, AWriteToAnotherUsersIdAnswersAsAPlainInsertOfATakenIdWhateverTheResolution) {
  const QString chat = newId();
  ASSERT_EQ(rest("POST", QStringLiteral("chats"), owner, {{QStringLiteral("id"), chat}}).status, 201);
  // The other account's message names a chat of its own, so the taken message id is the only thing
  // left to refuse.
  const QString othersChat = newId();
  ASSERT_EQ(rest("POST", QStringLiteral("chats"), other, {{QStringLiteral("id"), othersChat}}).status, 201);
  struct TCase {
    const char* table;
    QJsonObject owners;  // the owner's row; the other account writes the same id with `others`
    QJsonObject others;
  };
  const QString horoscope = newId(), message = newId();
  for (const TCase& c : {TCase{"horoscopes", {{QStringLiteral("id"), horoscope}, {QStringLiteral("name"), QStringLiteral("Mine")}},
                               {{QStringLiteral("id"), horoscope}, {QStringLiteral("name"), QStringLiteral("Theirs")}}},
                         TCase{"messages", {{QStringLiteral("id"), message}, {QStringLiteral("chat_id"), chat}, {QStringLiteral("role"), QStringLiteral("user")}},
                               {{QStringLiteral("id"), message}, {QStringLiteral("chat_id"), othersChat}, {QStringLiteral("role"), QStringLiteral("user")}}}}) {
    SCOPED_TRACE(c.table);
    const QString table = QLatin1String(c.table);
    // Separate from rest() because the Prefer header varies: an empty resolution sends
    // "return=representation" alone, another adds itself after a comma, as in
    // "return=representation,resolution=merge-duplicates".
    const auto post = [&](const TSharingAccount& who, const QJsonObject& body, const QByteArray& resolution) {
      return backend->request("POST", QStringLiteral("/rest/v1/") + table, json(body), who.token,
                              {{"Prefer", "return=representation" + (resolution.isEmpty() ? QByteArray() : "," + resolution)}});
    };
    ASSERT_EQ(post(owner, c.owners, {}).status, 201);
    const TBackendReply taken = post(owner, c.owners, {});
    ASSERT_EQ(taken.status, 409);
    // The empty entry is the plain insert; the other two ask the server to skip or to overwrite
    // the row that is already there.
    for (const QByteArray resolution : {QByteArray(), QByteArray("resolution=ignore-duplicates"), QByteArray("resolution=merge-duplicates")}) {
      const TBackendReply reply = post(other, c.others, resolution);
      EXPECT_EQ(reply.status, taken.status) << resolution.constData();
      EXPECT_EQ(reply.body, taken.body) << resolution.constData();
    }
    // The owner's own id under ignore-duplicates is passed over as before.
    const TBackendReply ignored = post(owner, c.owners, "resolution=ignore-duplicates");
    EXPECT_EQ(ignored.status, 201);
    // No row in the answer means that nothing was inserted, though the status is still 201.
    EXPECT_EQ(ignored.json().array().size(), 0);
    // Read after all the attempts, the merge included: the horoscope must still be named "Mine",
    // and the message must still be in the owner's chat.
    const QJsonArray stored = rest("GET", table + QStringLiteral("?id=eq.") + c.owners.value(QStringLiteral("id")).toString(), owner).json().array();
    ASSERT_EQ(stored.size(), 1);
    // Compares only the columns the owner sent, since the stored row may hold others that the
    // server filled in.
    for (auto it = c.owners.begin(); it != c.owners.end(); ++it) EXPECT_EQ(stored.first().toObject().value(it.key()), it.value()) << it.key().toStdString();
  }
}

TEST_F(ProbeSharing, AudiencesOfUserIdsStayWithStaffAndEachReaderGetsOnlyTheAnnouncementsMeantForIt) {
  // Builds the audience as JSON text, not as an object, because the column is written and read as
  // a string. Roles are never excluded here, only ids.
  const auto audience = [](const QStringList& roles, const QStringList& ids, const QStringList& excludedIds, const char* logic) {
    return QString::fromUtf8(json(QJsonObject{
        {QStringLiteral("include"), QJsonObject{{QStringLiteral("roles"), QJsonArray::fromStringList(roles)}, {QStringLiteral("userIds"), QJsonArray::fromStringList(ids)}}},
        {QStringLiteral("exclude"), QJsonObject{{QStringLiteral("roles"), QJsonArray()}, {QStringLiteral("userIds"), QJsonArray::fromStringList(excludedIds)}}},
        {QStringLiteral("logic"), QLatin1String(logic)}}));
  };
  // Each entry is a dedup key with its audience, and its place in the list becomes its priority.
  // For the account "other", four are meant: "everyone" has no audience, "by-ids" and
  // "testers-or-other" name its id, and "not-importer" excludes somebody else. "testing-owner"
  // asks for the role and the owner's id together, and "unreadable" is a string that does not
  // parse.
  const QList<std::pair<QString, QJsonValue>> announcements{
      {QStringLiteral("everyone"), QJsonValue()},
      {QStringLiteral("by-ids"), audience({}, {other.id, importer.id}, {}, "any")},
      {QStringLiteral("testers-or-other"), audience({QStringLiteral("tester")}, {other.id}, {}, "any")},
      {QStringLiteral("testing-owner"), audience({QStringLiteral("tester")}, {owner.id}, {}, "all")},
      {QStringLiteral("not-importer"), audience({}, {}, {importer.id}, "any")},
      {QStringLiteral("unreadable"), QStringLiteral("not json")},
  };
  QHash<QString, QString> ids;  // dedup key → id
  for (qsizetype i = 0; i < announcements.size(); ++i) {
    const TBackendReply created = rest("POST", QStringLiteral("remote_messages"), staff,
                                       {{QStringLiteral("dedup_key"), announcements[i].first}, {QStringLiteral("audience"), announcements[i].second},
                                        {QStringLiteral("priority"), i}, {QStringLiteral("is_active"), true}});
    ASSERT_EQ(created.status, 201) << created.body.toStdString();
    ids.insert(announcements[i].first, created.json().array().first().toObject().value(QStringLiteral("id")).toString());
  }
  // Staff read and write the whole audiences.
  const TBackendReply all = rest("GET", QStringLiteral("remote_messages?select=dedup_key,audience&order=audience"), staff);
  ASSERT_EQ(all.json().array().size(), announcements.size()) << all.body.toStdString();
  EXPECT_TRUE(all.body.contains(importer.id.toUtf8()));

  struct TReader {
    const char* name;
    QString token;
    TAudienceEvaluator evaluator;  // the device's rule, with the reader's own id and roles
  };
  // The evaluator has to agree with the account behind the token: the owner is a tester because
  // SetUpTestSuite gave it that role. The anonymous reader has an empty token and no user id.
  const QList<TReader> readers{{"anonymous", {}, {}},
                               {"owner", owner.token, {.isTester = true, .userId = owner.id}},
                               {"other", other.token, {.userId = other.id}},
                               {"importer", importer.token, {.userId = importer.id}}};
  const QStringList everyId{owner.id, other.id, importer.id, staff.id};
  for (const TReader& reader : readers) {
    SCOPED_TRACE(reader.name);
    const auto read = [&](const QString& query) {
      return backend->request("GET", QStringLiteral("/rest/v1/remote_messages?") + query, {}, reader.token);
    };
    // Ordered by priority, which is different for each announcement, so that the pages read
    // further down can be compared with this answer row by row.
    const TBackendReply got = read(QStringLiteral("select=id,dedup_key,audience&order=priority.asc"));
    ASSERT_EQ(got.status, 200);
    for (const QString& id : everyId) {
      // A reader may find its own id in what it gets, but nobody else's. For the anonymous reader
      // userId is empty and equals no id, so all four are checked.
      if (id != reader.evaluator.userId) EXPECT_FALSE(got.body.contains(id.toUtf8())) << got.body.toStdString();
    }
    // The device's rule over what it got decides as it would over the whole audience.
    QHash<QString, QJsonObject> received;
    for (const QJsonValue& row : got.json().array()) received.insert(row[QStringLiteral("dedup_key")].toString(), row.toObject());
    // "meant" applies the rule to the audience as staff wrote it, "shown" to the one the reader
    // received. Both are filled in the order of the announcements, so the lists can be compared
    // directly.
    QStringList shown, meant;
    for (const auto& [key, whole] : announcements) {
      // A null audience becomes nullopt, that is, no audience at all. Text that does not parse
      // becomes an empty object instead, which is why "unreadable" is left out of "meant" and has
      // a check of its own.
      const auto object = [](const QJsonValue& text) {
        return text.isString() ? std::optional(QJsonDocument::fromJson(text.toString().toUtf8()).object()) : std::nullopt;
      };
      if (key != QLatin1String("unreadable") && reader.evaluator.matches(object(whole))) meant << key;
      if (received.contains(key) && reader.evaluator.matches(object(received[key][QStringLiteral("audience")]))) shown << key;
    }
    EXPECT_EQ(shown, meant);
    EXPECT_FALSE(received.contains(QStringLiteral("unreadable")));
    // The lists above pass over a row that was received but does not match, so this asks that the
    // row itself is not sent. The test for an empty userId comes first because the next one
    // dereferences it.
    if (!reader.evaluator.userId || *reader.evaluator.userId == owner.id) EXPECT_FALSE(received.contains(QStringLiteral("by-ids")));
    // Pages count only what the reader gets; filters and orders cannot probe the audiences.
    QStringList paged;
    // Asks for one page more than there are rows: with four received, offsets 0 to 4, the last of
    // them empty. If hidden announcements took up places, some page before the end would be empty
    // or some row would be missing.
    for (qsizetype offset = 0; offset <= received.size(); ++offset) {
      for (const QJsonValue& row : read(QStringLiteral("select=dedup_key&order=priority.asc&limit=1&offset=%1").arg(offset)).json().array())
        paged << row[QStringLiteral("dedup_key")].toString();
    }
    QStringList inOrder;
    for (const QJsonValue& row : got.json().array()) inOrder << row[QStringLiteral("dedup_key")].toString();
    EXPECT_EQ(paged, inOrder);
    // The column is tried in a filter, in a filter nested in "or" and in an order; %7B is the
    // encoded opening brace with which the audience texts begin.
    for (const QString& query : {QStringLiteral("audience=gt.%7B"), QStringLiteral("or=(audience.lt.z,priority.eq.1)"), QStringLiteral("order=audience")}) {
      EXPECT_EQ(read(query).object().value(QStringLiteral("code")).toString(), QStringLiteral("42501")) << query.toStdString();
    }
  }

  // The sync stream sends the same, and takes back an announcement once its audience leaves the reader out.
  ASSERT_TRUE(backend->waitForChangesNumbered());
  TBackendStream stream(*backend, other.token);
  ASSERT_TRUE(stream.waitReady());
  // Gathers the changes to announcements from all batches received so far, afresh at each call, so
  // a later call also sees what has arrived in between.
  const auto changes = [&] {
    QList<QJsonObject> out;
    for (const QJsonObject& batch : stream.messages)
      for (const QJsonValue& change : batch[QStringLiteral("changes")].toArray())
        if (change[QStringLiteral("table")] == QStringLiteral("remote_messages")) out << change.toObject();
    return out;
  };
  QStringList streamed;
  for (const QJsonObject& change : changes()) {
    if (change[QStringLiteral("op")] == QStringLiteral("put")) streamed << change[QStringLiteral("data")][QStringLiteral("dedup_key")].toString();
    // The stream's own reader is left out of the list, because its id may stand in an audience
    // sent to it. Changes of every kind are checked, not only the puts.
    for (const QString& id : {owner.id, importer.id, staff.id})
      EXPECT_FALSE(QJsonDocument(change).toJson().contains(id.toUtf8()));
  }
  // The order of arrival is not part of the check; the expected keys are listed alphabetically.
  streamed.sort();
  EXPECT_EQ(streamed, QStringList({"by-ids", "everyone", "not-importer", "testers-or-other"}));
  const QString leftOut = ids.value(QStringLiteral("testers-or-other"));
  // The announcement reached this reader through its id. The new audience includes testers only
  // and excludes that id, so the row must now be withdrawn.
  ASSERT_EQ(rest("PATCH", QStringLiteral("remote_messages?id=eq.") + leftOut, staff,
                 {{QStringLiteral("audience"), audience({QStringLiteral("tester")}, {}, {other.id}, "any")}}).status, 200);
  EXPECT_TRUE(waitUntil([&] {
    // Kept in a variable because each call returns a new list, and begin() and end() must come
    // from the same one.
    const auto all = changes();
    return std::any_of(all.begin(), all.end(), [&](const QJsonObject& c) { return c[QStringLiteral("id")] == leftOut && c[QStringLiteral("op")] == QStringLiteral("delete"); });
  }, "the announcement taken back"));
}

// Whoever signs up an address its owner has not confirmed never ends up able to open it, whichever mail the
// owner follows: a link completes only with the code verifier kept on the device that made its sign-up.
TEST(ProbePendingSignUps, AConfirmationLinkCompletesOnlyOnTheDeviceThatMadeItsSignUp) {
  // Five sign-ups from one address: more than a client may make in an hour by default.
  TBackendProcess server(TBackendOptions{.settings = {{QStringLiteral("sign_ups_per_client_hour"), 100}}});
  ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
  TBackendProcess* backend = &server;
  // Sends only the challenge derived from the verifier. The verifier itself goes to the server
  // later, when the link is confirmed.
  const auto signUp = [&](const QString& email, const QString& password, const QString& verifier) {
    QJsonObject body = QJsonDocument::fromJson(credentials(email, password)).object();
    body.insert(QStringLiteral("code_challenge"), TBackendProcess::signUpChallenge(verifier));
    return backend->request("POST", QStringLiteral("/auth/v1/signup"), json(body));
  };
  const auto signIn = [&](const QString& email, const QString& password) {
    return backend->request("POST", QStringLiteral("/auth/v1/token?grant_type=password"), credentials(email, password));
  };
  const auto confirm = [&](const QString& token, const QString& verifier) {
    return backend->request("POST", QStringLiteral("/functions/v1/account-complete-signup"),
                            json(QJsonObject{{QStringLiteral("token"), token}, {QStringLiteral("code_verifier"), verifier}}));
  };
  const QString ownersDevice = QStringLiteral("owners-device-verifier-0123456789-abcdefghijklmn");
  const QString strangersDevice = QStringLiteral("strangers-device-verifier-0123456789-abcdefghij");
  // Three cases: the owner signs up before the stranger, after it, or not at all. Without a
  // sign-up of the owner's the order makes no difference, so the fourth combination is skipped.
  for (const bool ownerSignsUp : {true, false}) {
    for (const bool ownerFirst : {true, false}) {
      if (!ownerSignsUp && !ownerFirst) continue;
      SCOPED_TRACE(ownerSignsUp ? (ownerFirst ? "owner first" : "owner second") : "stranger alone");
      // Each case has an address of its own, so a password or link from one cannot affect the
      // next.
      const QString email = QStringLiteral("pending-%1-%2@example.com").arg(ownerSignsUp).arg(ownerFirst);
      QString ownerLink;
      QString otherLink;
      // Signs up in the order of the case and takes the link from the mail at once, before the
      // next sign-up for the same address sends another.
      for (const bool owner : {ownerFirst, !ownerFirst}) {
        if (owner && !ownerSignsUp) continue;
        // The second sign-up for a pending address is also answered 200, so the reply does not set
        // it apart from the first.
        ASSERT_EQ(signUp(email, owner ? QStringLiteral("owners-pass") : QStringLiteral("takeover-pass"), owner ? ownersDevice : strangersDevice).status, 200);
        (owner ? ownerLink : otherLink) = backend->linkToken(QStringLiteral("signup"), email);
      }
      // When the stranger is alone, ownerLink is still empty, and this shows that the stranger did
      // get a link. Otherwise it shows that each sign-up made its own.
      ASSERT_NE(ownerLink, otherLink);
      // The owner follows the stranger's mail on the owner's device (or without any sign-up of its own).
      EXPECT_EQ(confirm(otherLink, ownerSignsUp ? ownersDevice : QString()).status, 400);
      EXPECT_EQ(signIn(email, QStringLiteral("takeover-pass")).status, 400);
      if (!ownerSignsUp) continue;
      // The failed attempt with the stranger's link must not have used up the owner's sign-up.
      EXPECT_EQ(confirm(ownerLink, ownersDevice).status, 200);
      EXPECT_EQ(signIn(email, QStringLiteral("owners-pass")).status, 200);
      EXPECT_EQ(signIn(email, QStringLiteral("takeover-pass")).status, 400);
      // Even with the verifier that belongs to it, the stranger's link is dead once the owner has
      // confirmed; otherwise it could still put the stranger's password on the account.
      EXPECT_EQ(confirm(otherLink, strangersDevice).status, 400);
    }
  }
  // A sign-up that brings no challenge makes no link.
  EXPECT_EQ(backend->request("POST", QStringLiteral("/auth/v1/signup"),
                             json(QJsonObject{{QStringLiteral("email"), QStringLiteral("bare@example.com")}, {QStringLiteral("password"), QStringLiteral("password1")}})).status,
            400);
}

}  // namespace
