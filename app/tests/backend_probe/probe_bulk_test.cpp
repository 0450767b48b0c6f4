// One user's bulk writes against everybody else: a write touches at most the server's row limit (more is refused
// whole, before any of it is written), and a write that waits for a lock another process holds keeps no other
// user's reads waiting; once its time is up it answers 503 and has stored nothing.
#include "backend_probe/probe_fixture.h"
#include "support/postgres_cluster.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <QProcess>
#include <sqlite3.h>

namespace {

// The most rows one write may touch (the limits paragraph of the README).
constexpr int kBulkRowLimit = 100;
// The rows of one table an account's deletion takes at a time.
constexpr int kDeleteSliceRows = 500;

QJsonArray bulkRows(int count, const QString& name, QStringList* ids = nullptr) {
  QJsonArray rows;
  for (int i = 0; i < count; ++i) {
    const QString id = newId();
    if (ids) ids->append(id);
    rows.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}});
  }
  return rows;
}

// How many of the caller's horoscopes have the name (and the description, when one is given).
qsizetype bulkCount(const TBackendProcess& backend, const QString& token, const QString& name, const QString& description = {}) {
  QString path = QStringLiteral("/rest/v1/horoscopes?select=id&name=eq.") + name;
  if (!description.isEmpty()) path += QStringLiteral("&description=eq.") + description;
  return backend.request("GET", path, {}, token).json().array().size();
}

// Another process's transaction on the server's database, holding its locks until it ends: on PostgreSQL the
// statements run as the superuser in a transaction left open, on SQLite it holds the database's write lock.
class TLockElsewhere {
 public:
  TLockElsewhere(const TBackendProcess& backend, const QString& statements) : m_backend(backend) {
    if (backend.databaseUrl().isEmpty()) {
      const QByteArray file = QDir(backend.dataDir()).filePath(QStringLiteral("backend.db")).toUtf8();
      m_held = sqlite3_open_v2(file.constData(), &m_sqlite, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
               sqlite3_exec(m_sqlite, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
      return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGAPPNAME"), QStringLiteral("lock-elsewhere"));
    m_psql.setProcessEnvironment(environment);
    m_psql.start(TThrowawayCluster::binDir() + QStringLiteral("/psql"),
                 {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"),
                  TThrowawayCluster::superuserUrl(backend.databaseUrl())});
    m_psql.write(QStringLiteral("BEGIN;\n%1;\nSELECT 'lock held';\n").arg(statements).toUtf8());
    // Its last statement done, the session idles in its transaction.
    m_held = waitUntil([this] {
      return m_psql.state() == QProcess::NotRunning ||
             m_backend.queryValue(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'lock-elsewhere' "
                                                 "AND state = 'idle in transaction' AND query LIKE '%lock held%'")) == QLatin1String("1");
    }, "the lock held elsewhere") && m_psql.state() == QProcess::Running;
  }
  ~TLockElsewhere() { release(); }
  bool held() const { return m_held; }
  // How many statements of the server wait for a lock (PostgreSQL).
  int waiting() const {
    return m_backend.queryValue(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                                               "AND datname = current_database() AND application_name <> 'lock-elsewhere'")).toInt();
  }
  void release() {
    if (m_sqlite) {
      sqlite3_exec(m_sqlite, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(m_sqlite);
      m_sqlite = nullptr;
    }
    if (m_psql.state() != QProcess::NotRunning) {
      m_psql.write("ROLLBACK;\n\\q\n");
      m_psql.closeWriteChannel();
      waitUntil([this] { return m_psql.state() == QProcess::NotRunning; }, "the lock's session to end");
    }
  }

 private:
  const TBackendProcess& m_backend;
  sqlite3* m_sqlite = nullptr;
  QProcess m_psql;
  bool m_held = false;
};

// Requests under way together, each on a connection of its own.
class TBulkRequests {
 public:
  explicit TBulkRequests(const TBackendProcess& backend) : m_backend(backend) {}
  ~TBulkRequests() {
    for (QNetworkReply* reply : m_replies) reply->deleteLater();
  }
  // Starts the request; its place in the answers.
  int send(const QByteArray& method, const QString& path, const QByteArray& body, const QString& token, bool held = false,
           const QByteArray& key = {}) {
    QNetworkRequest request(m_backend.url().resolved(QUrl(path)));
    request.setRawHeader("apikey", m_backend.anonKey().toLatin1());
    // Held on the server's database thread while its test switch says so (--test-hold-table-work).
    if (held) request.setRawHeader("X-Test-Hold", "1");
    if (!key.isEmpty()) request.setRawHeader("Idempotency-Key", key);
    if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    m_replies << m_network.sendCustomRequest(request, method, body);
    return int(m_replies.size() - 1);
  }
  bool answered(int i) const { return m_replies[i]->isFinished(); }
  bool waitFor(const QList<int>& requests, const char* what) {
    return waitUntil([&] { return std::all_of(requests.begin(), requests.end(), [this](int i) { return answered(i); }); }, what);
  }
  int status(int i) const { return m_replies[i]->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }
  QByteArray header(int i, const QByteArray& name) const { return m_replies[i]->rawHeader(name); }

 private:
  const TBackendProcess& m_backend;
  QNetworkAccessManager m_network;
  QList<QNetworkReply*> m_replies;
};

}  // namespace

using ProbeBulk = WithBackend<::testing::Test>;

// An insert of more objects than the limit, and a change or deletion whose filter matches more rows, are refused
// whole with the limit in the answer; as many rows as the limit are written, answered, changed and deleted.
TEST_F(ProbeBulk, AWriteOfMoreRowsThanTheLimitIsRefusedWhole) {
  const TProbeAccount user = probeAccount(*backend, QStringLiteral("bulk-limit@example.com"), {});
  const auto refusedWhole = [](const TBackendReply& reply) {
    EXPECT_EQ(reply.status, 413) << reply.body.toStdString();
    EXPECT_TRUE(reply.object().value(QStringLiteral("message")).toString().contains(QString::number(kBulkRowLimit))) << reply.body.toStdString();
  };
  refusedWhole(backend->request("POST", QStringLiteral("/rest/v1/horoscopes"), json(bulkRows(kBulkRowLimit + 1, QStringLiteral("over"))), user.token));
  EXPECT_EQ(bulkCount(*backend, user.token, QStringLiteral("over")), 0);

  // The largest insert answers its rows as stored, in the order sent.
  QStringList ids;
  const TBackendReply inserted = backend->request("POST", QStringLiteral("/rest/v1/horoscopes?select=id,name"),
                                                  json(bulkRows(kBulkRowLimit, QStringLiteral("bulk"), &ids)), user.token,
                                                  {{"Prefer", "return=representation"}});
  ASSERT_EQ(inserted.status, 201) << inserted.body.left(300).toStdString();
  QStringList answered;
  for (const QJsonValue& row : inserted.json().array()) answered << row.toObject().value(QStringLiteral("id")).toString();
  EXPECT_EQ(answered, ids);

  QStringList extra;
  ASSERT_EQ(backend->request("POST", QStringLiteral("/rest/v1/horoscopes"), json(bulkRows(1, QStringLiteral("bulk"), &extra)), user.token).status, 201);
  const QByteArray change = json(QJsonObject{{QStringLiteral("description"), QStringLiteral("changed")}});
  refusedWhole(backend->request("PATCH", QStringLiteral("/rest/v1/horoscopes?name=eq.bulk"), change, user.token));
  refusedWhole(backend->request("DELETE", QStringLiteral("/rest/v1/horoscopes?name=eq.bulk"), {}, user.token));
  EXPECT_EQ(bulkCount(*backend, user.token, QStringLiteral("bulk"), QStringLiteral("changed")), 0);
  EXPECT_EQ(bulkCount(*backend, user.token, QStringLiteral("bulk")), kBulkRowLimit + 1);

  ASSERT_EQ(backend->request("DELETE", QStringLiteral("/rest/v1/horoscopes?id=eq.") + extra.first(), {}, user.token).status, 204);
  EXPECT_EQ(backend->request("PATCH", QStringLiteral("/rest/v1/horoscopes?name=eq.bulk"), change, user.token).status, 204);
  EXPECT_EQ(bulkCount(*backend, user.token, QStringLiteral("bulk"), QStringLiteral("changed")), kBulkRowLimit);
  const TBackendReply removed = backend->request("DELETE", QStringLiteral("/rest/v1/horoscopes?name=eq.bulk"), {}, user.token,
                                                 {{"Prefer", "return=representation"}});
  EXPECT_EQ(removed.status, 200);
  EXPECT_EQ(removed.json().array().size(), kBulkRowLimit);
  EXPECT_EQ(bulkCount(*backend, user.token, QStringLiteral("bulk")), 0);
}

// A change of a chat touches that chat's rows alone, by its id: the clean-up after every chat change read every
// user's chats and wrote the assistant's records (on the event loop: 76 ms for an account of 50,000 chats, every
// other request waiting). With those records locked by another transaction, an account renames one of its chats
// again and again: the renames are answered and no clean-up waited for the lock (one failed after its 20 ms each
// time, logged as a failed change notice). Once the lock is gone, a deleted chat's conversation goes with it.
// PostgreSQL only: SQLite locks the whole database, the renames' included.
TEST_F(ProbeBulk, RenamingAChatLeavesTheAssistantsRecordsAlone) {
  if (backend->databaseUrl().isEmpty()) GTEST_SKIP() << "SQLite has no lock of one table";
  const TProbeAccount user = probeAccount(*backend, QStringLiteral("chat-renamer@example.com"), QStringLiteral("tester"));
  ASSERT_EQ(backend->request("POST", QStringLiteral("/functions/v1/encryption-get-key"), "{}", user.token).status, 200);
  const QString talked = newId();
  const QString renamed = newId();
  ASSERT_EQ(backend->request("POST", QStringLiteral("/rest/v1/chats"),
                             json(QJsonArray{QJsonObject{{QStringLiteral("id"), talked}}, QJsonObject{{QStringLiteral("id"), renamed}}}),
                             user.token).status,
            201);
  const QJsonObject question{{QStringLiteral("chat_id"), talked}, {QStringLiteral("message"), QStringLiteral("Why?")},
                             {QStringLiteral("model"), QStringLiteral("fast")},
                             {QStringLiteral("data"), QJsonObject{{QStringLiteral("chart"), QJsonObject{{QStringLiteral("planets"), QJsonObject{}}}}}}};
  ASSERT_EQ(backend->request("POST", QStringLiteral("/functions/v1/chat-call-agent"), json(question), user.token).status, 200);
  const auto kept = [&] {
    return backend->queryValue(QStringLiteral("SELECT count(*) FROM assistant_turns WHERE chat_id = '%1'").arg(talked)).toInt();
  };
  ASSERT_GT(kept(), 0);
  {
    TLockElsewhere lock(*backend, QStringLiteral("LOCK TABLE assistant_chats, assistant_turns IN EXCLUSIVE MODE"));
    ASSERT_TRUE(lock.held());
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(backend->request("PATCH", QStringLiteral("/rest/v1/chats?id=eq.") + renamed,
                                 json(QJsonObject{{QStringLiteral("title"), QStringLiteral("Renamed %1").arg(i)}}), user.token).status,
                204);
    }
  }
  EXPECT_FALSE(backend->log().contains("A change notice of chats failed")) << backend->log().right(2000).toStdString();
  EXPECT_GT(kept(), 0);
  ASSERT_EQ(backend->request("DELETE", QStringLiteral("/rest/v1/chats?id=eq.") + talked, {}, user.token).status, 204);
  EXPECT_EQ(kept(), 0);
  EXPECT_EQ(backend->queryValue(QStringLiteral("SELECT count(*) FROM assistant_chats WHERE chat_id = '%1'").arg(talked)), QStringLiteral("0"));
}

// The largest insert, change and deletion of one user, each waiting for a lock another process holds on one of its
// rows: another user's reads of the same table and of another are answered meanwhile (on PostgreSQL while the
// writes still wait, beside the event loop). Their time up, the writes answer 503 and have stored nothing; with
// the lock gone, the same writes go through.
TEST_F(ProbeBulk, WritesWaitingForALockHeldElsewhereKeepNoOtherUserWaiting) {
  const TProbeAccount writer = probeAccount(*backend, QStringLiteral("bulk-writer@example.com"), {});
  const TProbeAccount reader = probeAccount(*backend, QStringLiteral("bulk-reader@example.com"), {});
  ASSERT_EQ(backend->request("POST", QStringLiteral("/rest/v1/horoscopes"), json(bulkRows(1, QStringLiteral("mine"))), reader.token).status, 201);
  QStringList changed;
  QStringList deleted;
  ASSERT_EQ(backend->request("POST", QStringLiteral("/rest/v1/horoscopes"), json(bulkRows(kBulkRowLimit, QStringLiteral("to-change"), &changed)), writer.token).status, 201);
  ASSERT_EQ(backend->request("POST", QStringLiteral("/rest/v1/horoscopes"), json(bulkRows(kBulkRowLimit, QStringLiteral("to-delete"), &deleted)), writer.token).status, 201);
  QStringList inserted;
  const QByteArray insert = json(bulkRows(kBulkRowLimit, QStringLiteral("new"), &inserted));

  const auto writeAll = [&](TBulkRequests& requests) {
    return QList<int>{requests.send("POST", QStringLiteral("/rest/v1/horoscopes"), insert, writer.token),
                      requests.send("PATCH", QStringLiteral("/rest/v1/horoscopes?name=eq.to-change"),
                                    json(QJsonObject{{QStringLiteral("description"), QStringLiteral("changed")}}), writer.token),
                      requests.send("DELETE", QStringLiteral("/rest/v1/horoscopes?name=eq.to-delete"), {}, writer.token)};
  };
  {
    // A row of each write locked: one being changed, one being deleted, and one of the new ids inserted uncommitted.
    TLockElsewhere lock(*backend, QStringLiteral("SELECT 1 FROM horoscopes WHERE id IN ('%1', '%2') FOR UPDATE; "
                                                 "INSERT INTO horoscopes (id, user_id, name) VALUES ('%3', '%4', 'elsewhere')")
                                      .arg(changed.first(), deleted.first(), inserted.last(), writer.id));
    ASSERT_TRUE(lock.held());
    TBulkRequests requests(*backend);
    const QList<int> writes = writeAll(requests);
    const bool postgres = !backend->databaseUrl().isEmpty();
    // As many as one account's work may run at once (two database threads); the third waits for one of them.
    if (postgres) ASSERT_TRUE(waitUntil([&] { return lock.waiting() >= 2; }, "the writes to wait for the lock"));
    const QList<int> reads{requests.send("GET", QStringLiteral("/rest/v1/horoscopes?select=id,name"), {}, reader.token),
                           requests.send("GET", QStringLiteral("/rest/v1/events?select=id"), {}, reader.token)};
    ASSERT_TRUE(requests.waitFor(reads, "the other user's reads"));
    for (int read : reads) EXPECT_EQ(requests.status(read), 200);
    if (postgres) {
      for (int write : writes) EXPECT_FALSE(requests.answered(write)) << "write " << write << " did not wait for the lock";
    }
    ASSERT_TRUE(requests.waitFor(writes, "the writes to run out of time"));
    for (int write : writes) EXPECT_EQ(requests.status(write), 503) << "write " << write;
    EXPECT_EQ(bulkCount(*backend, writer.token, QStringLiteral("to-change"), QStringLiteral("changed")), 0);
    EXPECT_EQ(bulkCount(*backend, writer.token, QStringLiteral("to-delete")), kBulkRowLimit);
    EXPECT_EQ(bulkCount(*backend, writer.token, QStringLiteral("new")), 0);
  }
  TBulkRequests again(*backend);
  const QList<int> writes = writeAll(again);
  ASSERT_TRUE(again.waitFor(writes, "the writes without the lock"));
  EXPECT_EQ(again.status(writes[0]), 201);
  EXPECT_EQ(again.status(writes[1]), 204);
  EXPECT_EQ(again.status(writes[2]), 204);
  EXPECT_EQ(bulkCount(*backend, writer.token, QStringLiteral("new")), kBulkRowLimit);
  EXPECT_EQ(bulkCount(*backend, writer.token, QStringLiteral("to-change"), QStringLiteral("changed")), kBulkRowLimit);
  EXPECT_EQ(bulkCount(*backend, writer.token, QStringLiteral("to-delete")), 0);
}

// A deleted account's rows go a slice at a time, each slice a transaction of its own with the event loop free
// between them (the whole account used to go in one transaction on the loop: 100,000 horoscopes held every other
// request about 10 s). Held after its first slice, the deletion leaves the rest to come while others are served.
// An account's requests, each meeting a lock another process holds on its rows (its account, its refresh tokens,
// the counts of sign-in attempts and other limits; on SQLite the whole database's write lock): a sign-in, a token
// refresh, a sign-up, a sign-out, an e-mail link's sign-in and a server function's call all wait for it beside the
// event loop, and another user's read is answered while they still wait; with the lock gone they go through.
TEST_F(ProbeBulk, AnAccountsRequestsWaitingForALockKeepNoOtherUserWaiting) {
  const QString email = QStringLiteral("locked-in@example.com");
  const QByteArray password = json(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), QStringLiteral("password1")}});
  backend->request("POST", QStringLiteral("/auth/v1/signup"), credentials(email, QStringLiteral("password1")));
  const QString linkSignIn = backend->request("POST", QStringLiteral("/functions/v1/account-complete-signup"),
                                              json(QJsonObject{{QStringLiteral("token"), backend->linkToken(QStringLiteral("signup"), email)},
                                                               {QStringLiteral("code_verifier"), TBackendProcess::signUpVerifier()}}))
                                     .object().value(QStringLiteral("signInToken")).toString();
  ASSERT_FALSE(linkSignIn.isEmpty());
  const QJsonObject session = backend->request("POST", QStringLiteral("/auth/v1/token?grant_type=password"), password).object();
  const QString userId = session.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString();
  const QString refreshToken = session.value(QStringLiteral("refresh_token")).toString();
  ASSERT_FALSE(refreshToken.isEmpty());
  const auto signIn = [&] {
    return backend->request("POST", QStringLiteral("/auth/v1/token?grant_type=password"), password).object().value(QStringLiteral("access_token")).toString();
  };
  const QString leaving = signIn();
  const QString calling = signIn();
  ASSERT_FALSE(leaving.isEmpty());
  ASSERT_FALSE(calling.isEmpty());
  const TProbeAccount reader = probeAccount(*backend, QStringLiteral("locked-reader@example.com"), {});
  ASSERT_EQ(backend->request("POST", QStringLiteral("/rest/v1/horoscopes"), json(bulkRows(1, QStringLiteral("mine"))), reader.token).status, 201);
  const bool postgres = !backend->databaseUrl().isEmpty();
  TBulkRequests requests(*backend);
  struct TWaiting {
    const char* what;
    int request;
    int status;
  };
  QList<TWaiting> waiting;
  {
    TLockElsewhere lock(*backend, QStringLiteral("SELECT 1 FROM auth_users WHERE id = '%1' FOR UPDATE; "
                                                 "SELECT 1 FROM auth_refresh_tokens t JOIN auth_sessions s ON s.id = t.session_id "
                                                 "WHERE s.user_id = '%1' FOR UPDATE OF t; LOCK TABLE request_marks IN EXCLUSIVE MODE")
                                      .arg(userId));
    ASSERT_TRUE(lock.held());
    waiting = {
        {"sign-in", requests.send("POST", QStringLiteral("/auth/v1/token?grant_type=password"), password, {}), 200},
        {"refresh", requests.send("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                                  json(QJsonObject{{QStringLiteral("refresh_token"), refreshToken}}), {}), 200},
        {"sign-up", requests.send("POST", QStringLiteral("/auth/v1/signup"), credentials(QStringLiteral("locked-out@example.com"), QStringLiteral("password1")), {}), 200},
        {"sign-out", requests.send("POST", QStringLiteral("/auth/v1/logout?scope=local"), {}, leaving), 204},
        {"e-mail link", requests.send("POST", QStringLiteral("/auth/v1/verify"),
                                      json(QJsonObject{{QStringLiteral("type"), QStringLiteral("magiclink")}, {QStringLiteral("token_hash"), linkSignIn}}), {}), 200},
        {"function", requests.send("POST", QStringLiteral("/functions/v1/feedback-send-feedback"),
                                   json(QJsonObject{{QStringLiteral("feedbackText"), QStringLiteral("waits")}}), calling, false, newId().toLatin1()), 200},
    };
    if (postgres) ASSERT_TRUE(waitUntil([&] { return lock.waiting() >= 4; }, "the requests to wait for the lock"));
    // On connections of its own: a client opens only so many to one server.
    TBulkRequests other(*backend);
    const int read = other.send("GET", QStringLiteral("/rest/v1/horoscopes?select=id,name"), {}, reader.token);
    ASSERT_TRUE(other.waitFor({read}, "the other user's read"));
    EXPECT_EQ(other.status(read), 200);
    for (const TWaiting& w : waiting) EXPECT_FALSE(requests.answered(w.request)) << "the " << w.what << " did not wait for the lock";
  }
  for (const TWaiting& w : waiting) {
    ASSERT_TRUE(requests.waitFor({w.request}, w.what));
    EXPECT_EQ(requests.status(w.request), w.status) << w.what;
  }
  const TBackendReply again = backend->request("POST", QStringLiteral("/auth/v1/token?grant_type=password"), password);
  EXPECT_EQ(again.status, 200) << again.body.toStdString();
}

TEST(ProbeBulkDeletion, ALargeAccountGoesInSlicesWhileOthersAreServed) {
  QTemporaryDir folder;
  const QString release = folder.filePath(QStringLiteral("release"));
  TBackendProcess backend(TBackendOptions{.arguments = {QStringLiteral("--test-hold-account-deletion"), release}, .testBuild = true});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const TProbeAccount staff = probeAccount(backend, QStringLiteral("staff-d@example.com"), QStringLiteral("admin"));
  const TProbeAccount doomed = probeAccount(backend, QStringLiteral("doomed-d@example.com"), {});
  const TProbeAccount other = probeAccount(backend, QStringLiteral("other-d@example.com"), {});
  constexpr int kHoroscopes = 12 * kBulkRowLimit;
  for (int write = 0; write < kHoroscopes / kBulkRowLimit; ++write) {
    ASSERT_EQ(backend.request("POST", QStringLiteral("/rest/v1/horoscopes"), json(bulkRows(kBulkRowLimit, QStringLiteral("doomed"))), doomed.token).status, 201);
  }
  // Rows owned through their parent go too.
  const QString chat = newId();
  ASSERT_EQ(backend.request("POST", QStringLiteral("/rest/v1/chats"), json(QJsonObject{{QStringLiteral("id"), chat}}), doomed.token).status, 201);
  for (const char* role : {"user", "assistant"}) {
    ASSERT_EQ(backend.request("POST", QStringLiteral("/rest/v1/messages"),
                              json(QJsonObject{{QStringLiteral("chat_id"), chat}, {QStringLiteral("role"), QString::fromLatin1(role)}}), doomed.token)
                  .status,
              201);
  }
  ASSERT_EQ(backend.request("POST", QStringLiteral("/rest/v1/horoscopes"), json(bulkRows(1, QStringLiteral("kept"))), other.token).status, 201);

  TBulkRequests requests(backend);
  const int deletion = requests.send("POST", QStringLiteral("/functions/v1/admin-delete-user"),
                                     json(QJsonObject{{QStringLiteral("userId"), doomed.id}}), staff.token);
  ASSERT_TRUE(waitUntil([&] { return bulkCount(backend, doomed.token, QStringLiteral("doomed")) == kHoroscopes - kDeleteSliceRows; },
                        "the first slice"));
  EXPECT_EQ(bulkCount(backend, other.token, QStringLiteral("kept")), 1);
  EXPECT_EQ(backend.request("POST", QStringLiteral("/rest/v1/horoscopes"), json(bulkRows(1, QStringLiteral("kept"))), other.token).status, 201);
  EXPECT_FALSE(requests.answered(deletion));

  QFile released(release);
  ASSERT_TRUE(released.open(QIODevice::WriteOnly));
  released.close();
  ASSERT_TRUE(requests.waitFor({deletion}, "the deletion"));
  EXPECT_EQ(requests.status(deletion), 200);
  EXPECT_EQ(backend.request("GET", QStringLiteral("/rest/v1/horoscopes"), {}, doomed.token).status, 401) << "the session ended with the account";
  for (const char* table : {"horoscopes", "chats", "messages"}) {
    EXPECT_EQ(backend.queryValue(QStringLiteral("SELECT count(*) FROM %1").arg(QString::fromLatin1(table))),
              QString::number(std::strcmp(table, "horoscopes") == 0 ? 2 : 0))
        << table;
  }
  EXPECT_EQ(bulkCount(backend, other.token, QStringLiteral("kept")), 2);
}

// One account's reads and writes run beside the event loop, each on a database thread of its own: held there
// (a read, a change and a deletion of all its rows), another user's read and write are answered meanwhile. The
// account's requests under way are bounded: one more is refused at once with 429 and Retry-After, nothing run,
// and once its work is done the account is served again.
TEST(ProbeBulkHeld, OneAccountsWorkUnderWayKeepsNobodyElseWaitingAndIsBounded) {
  QTemporaryDir folder;
  const QString release = folder.filePath(QStringLiteral("release"));
  constexpr int kInFlight = 3;
  TBackendProcess backend(TBackendOptions{.confirmEmail = true,
                                          .settings = QJsonObject{{QStringLiteral("requests_in_flight_per_account"), kInFlight}},
                                          .arguments = {QStringLiteral("--test-hold-table-work"), release},
                                          .testBuild = true});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const TProbeAccount busy = probeAccount(backend, QStringLiteral("busy-h@example.com"), {});
  const TProbeAccount other = probeAccount(backend, QStringLiteral("other-h@example.com"), {});
  ASSERT_EQ(backend.request("POST", QStringLiteral("/rest/v1/horoscopes"), json(bulkRows(kBulkRowLimit, QStringLiteral("busy"))), busy.token).status, 201);
  ASSERT_EQ(backend.request("POST", QStringLiteral("/rest/v1/horoscopes"), json(bulkRows(1, QStringLiteral("kept"))), other.token).status, 201);

  TBulkRequests requests(backend);
  const QList<int> held{
      requests.send("GET", QStringLiteral("/rest/v1/horoscopes?select=*&name=eq.busy"), {}, busy.token, true),
      requests.send("PATCH", QStringLiteral("/rest/v1/horoscopes?name=eq.busy"), json(QJsonObject{{QStringLiteral("description"), QStringLiteral("changed")}}),
                    busy.token, true),
      requests.send("DELETE", QStringLiteral("/rest/v1/horoscopes?name=eq.busy"), {}, busy.token, true)};
  const QList<int> others{requests.send("GET", QStringLiteral("/rest/v1/horoscopes?select=id,name"), {}, other.token),
                          requests.send("POST", QStringLiteral("/rest/v1/horoscopes"), json(bulkRows(1, QStringLiteral("kept"))), other.token)};
  ASSERT_TRUE(requests.waitFor(others, "the other user's requests"));
  EXPECT_EQ(requests.status(others[0]), 200);
  EXPECT_EQ(requests.status(others[1]), 201);
  // Once the held ones are all under way, the account's next request is refused (those before it found room).
  int refused = -1;
  ASSERT_TRUE(waitUntil([&] {
    if (refused >= 0 && !requests.answered(refused)) return false;
    if (refused >= 0 && requests.status(refused) == 429) return true;
    refused = requests.send("GET", QStringLiteral("/rest/v1/horoscopes?select=id&limit=1"), {}, busy.token);
    return false;
  }, "a request over the account's bound to be refused"));
  EXPECT_EQ(requests.header(refused, "Retry-After"), "1");
  // Refused before its query is looked at: a burst of the account costs the server little.
  const int unread = requests.send("GET", QStringLiteral("/rest/v1/horoscopes?select=id&name=unknown.x"), {}, busy.token);
  ASSERT_TRUE(requests.waitFor({unread}, "a request over the bound with a query never read"));
  EXPECT_EQ(requests.status(unread), 429);
  for (int request : held) EXPECT_FALSE(requests.answered(request)) << "request " << request << " was not held";
  EXPECT_EQ(bulkCount(backend, other.token, QStringLiteral("kept")), 2);

  QFile released(release);
  ASSERT_TRUE(released.open(QIODevice::WriteOnly));
  released.close();
  ASSERT_TRUE(requests.waitFor(held, "the held requests"));
  EXPECT_EQ(requests.status(held[0]), 200);
  EXPECT_EQ(requests.status(held[1]), 204);
  EXPECT_EQ(requests.status(held[2]), 204);
  EXPECT_EQ(bulkCount(backend, busy.token, QStringLiteral("busy")), 0);
  EXPECT_EQ(backend.request("GET", QStringLiteral("/rest/v1/horoscopes?select=id"), {}, busy.token).status, 200);
}

// One account's change-notice sockets are bounded: past the bound a socket is closed once it names its session,
// while another account's, and one of the first account's once another has closed, still subscribe.
TEST(ProbeBulkHeld, OneAccountsNoticeSocketsAreBounded) {
  constexpr int kSockets = 2;
  TBackendProcess backend(TBackendOptions{.settings = QJsonObject{{QStringLiteral("notice_sockets_per_account"), kSockets}}});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const TProbeAccount many = probeAccount(backend, QStringLiteral("many-n@example.com"), {});
  const TProbeAccount other = probeAccount(backend, QStringLiteral("other-n@example.com"), {});
  std::vector<std::unique_ptr<TBackendStream>> sockets;
  for (int i = 0; i < kSockets; ++i) {
    sockets.push_back(std::make_unique<TBackendStream>(backend, many.token, QStringLiteral("horoscopes")));
    ASSERT_TRUE(sockets.back()->waitReady()) << "socket " << i;
  }
  TBackendStream over(backend, many.token, QStringLiteral("horoscopes"));
  EXPECT_FALSE(over.waitReady());
  EXPECT_EQ(over.closeCode, 1008);
  EXPECT_TRUE(over.socket.closeReason().contains(QStringLiteral("Too many"))) << over.socket.closeReason().toStdString();
  TBackendStream others(backend, other.token, QStringLiteral("horoscopes"));
  EXPECT_TRUE(others.waitReady());
  // The sockets within the bound hear the account's changes.
  ASSERT_EQ(backend.request("POST", QStringLiteral("/rest/v1/horoscopes"), json(bulkRows(1, QStringLiteral("noticed"))), many.token).status, 201);
  for (const auto& socket : sockets) EXPECT_TRUE(waitUntil([&] { return socket->notices() > 0; }, "the change notice"));

  sockets.front()->socket.close();
  ASSERT_TRUE(waitUntil([&] { return sockets.front()->closed; }, "the socket to close"));
  // Its place comes free once the server has seen it go.
  bool subscribed = false;
  ASSERT_TRUE(waitUntil([&] {
    TBackendStream again(backend, many.token, QStringLiteral("horoscopes"));
    subscribed = again.waitReady();
    return subscribed;
  }, "a socket in the freed place"));
}
