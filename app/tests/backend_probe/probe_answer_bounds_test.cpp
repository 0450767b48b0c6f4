// One account's rows against the server's memory: a read answers at most 1,000 rows and at most some 4 million
// characters past its first row, its Content-Range telling whether more follow; a write that would take the
// account past its storage allowance answers 413 and stores nothing.
#include "backend_probe/probe_fixture.h"

namespace {

// The limits as the README states them.
constexpr int kBoundsRowsPerAnswer = 1000;
constexpr qint64 kBoundsAnswerChars = 4 * 1024 * 1024;

QJsonArray boundsRows(int count, const QString& name) {
  QJsonArray rows;
  for (int i = 0; i < count; ++i) rows.append(QJsonObject{{QStringLiteral("id"), newId()}, {QStringLiteral("name"), name}});
  return rows;
}

// Every id a read of the path answers, page after page as each answer's Content-Range leads; the ranges seen.
QStringList boundsReadAll(const TBackendProcess& backend, const QString& token, const QString& path, QStringList* ranges) {
  QStringList ids;
  qint64 offset = 0;
  for (int page = 0; page < 100; ++page) {
    const TBackendReply reply = backend.request("GET", path + QStringLiteral("&offset=%1").arg(offset), {}, token);
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    const QString range = QString::fromLatin1(reply.headers.value("content-range"));
    ranges->append(range);
    for (const QJsonValue& row : reply.json().array()) ids.append(row.toObject().value(QStringLiteral("id")).toString());
    if (!range.endsWith(QLatin1String("/*"))) break;
    offset = range.section(QLatin1Char('/'), 0, 0).section(QLatin1Char('-'), 1).toLongLong() + 1;
  }
  return ids;
}

class ProbeAnswerBounds : public WithBackend<::testing::Test> {
 protected:
  static TBackendReply post(const QString& table, const QString& token, const QJsonArray& rows) {
    return backend->request("POST", QStringLiteral("/rest/v1/") + table, json(rows), token);
  }
};

TEST_F(ProbeAnswerBounds, AReadAnswersAThousandRowsAndTheRangeTellsMoreFollow) {
  const TProbeAccount user = probeAccount(*backend, QStringLiteral("bounds-rows@example.com"), {});
  QStringList written;
  for (int i = 0; i < 12; ++i) {
    const QJsonArray rows = boundsRows(100, QStringLiteral("row"));
    for (const QJsonValue& row : rows) written.append(row.toObject().value(QStringLiteral("id")).toString());
    ASSERT_EQ(post(QStringLiteral("events"), user.token, rows).status, 201);
  }
  const struct {
    const char* query;
    qsizetype rows;
    const char* range;
  } cases[] = {
      {"", kBoundsRowsPerAnswer, "0-999/*"},
      {"?limit=5000", kBoundsRowsPerAnswer, "0-999/*"},
      {"?order=id&offset=1000", 200, "1000-1199/1200"},
      {"?limit=10&offset=1195", 5, "1195-1199/1200"},
      {"?limit=10&offset=5", 10, "5-14/*"},
      {"?offset=5000", 0, "*/*"},
  };
  for (const auto& c : cases) {
    const TBackendReply reply = backend->request("GET", QStringLiteral("/rest/v1/events") + QLatin1String(c.query), {}, user.token);
    EXPECT_EQ(reply.status, 200) << c.query;
    EXPECT_EQ(reply.json().array().size(), c.rows) << c.query;
    EXPECT_EQ(reply.headers.value("content-range"), QByteArray(c.range)) << c.query;
  }
  // Pages in an order with equal keys (every name is the same) neither repeat nor miss a row.
  QStringList ranges;
  QStringList read = boundsReadAll(*backend, user.token, QStringLiteral("/rest/v1/events?select=id&order=name"), &ranges);
  EXPECT_EQ(ranges, (QStringList{QStringLiteral("0-999/*"), QStringLiteral("1000-1199/1200")}));
  read.sort();
  written.sort();
  EXPECT_EQ(read, written);
}

// A Range header ("first-last", as PostgREST takes it) narrows the rows that offset and limit ask for; one that
// names no rows is refused. It was ignored: every such read answered the first 1,000 rows.
TEST_F(ProbeAnswerBounds, ARangeHeaderAnswersTheRowsItNames) {
  const TProbeAccount user = probeAccount(*backend, QStringLiteral("bounds-range@example.com"), {});
  for (int i = 0; i < 3; ++i) ASSERT_EQ(post(QStringLiteral("events"), user.token, boundsRows(100, QStringLiteral("row"))).status, 201);
  const QString path = QStringLiteral("/rest/v1/events?select=id&order=id");
  const auto ids = [](const TBackendReply& reply) {
    QStringList out;
    for (const QJsonValue& row : reply.json().array()) out.append(row.toObject().value(QStringLiteral("id")).toString());
    return out;
  };
  const QStringList all = ids(backend->request("GET", path, {}, user.token));
  ASSERT_EQ(all.size(), 300);
  const struct {
    QByteArray range;
    const char* query;
    int status;
    qsizetype first;
    qsizetype rows;
    const char* contentRange;
  } cases[] = {
      {"100-199", "", 200, 100, 100, "100-199/*"},
      {"250-", "", 200, 250, 50, "250-299/300"},
      {"100-199", "&limit=150", 200, 100, 50, "100-149/*"},
      {"100-199", "&offset=150", 200, 150, 50, "150-199/*"},
      {"0-0", "", 200, 0, 1, "0-0/*"},
      {"200-100", "", 416, 0, 0, nullptr},
      {"rows=1-2", "", 416, 0, 0, nullptr},
      {"-5", "", 416, 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    const TBackendReply reply = backend->request("GET", path + QLatin1String(c.query), {}, user.token, {{"Range", c.range}});
    ASSERT_EQ(reply.status, c.status) << c.range.toStdString() << c.query << ": " << reply.body.toStdString();
    if (c.status != 200) continue;
    const QStringList answered = ids(reply);
    EXPECT_TRUE(answered == all.mid(c.first, c.rows))
        << c.range.toStdString() << c.query << ": " << answered.size() << " rows, the first at "
        << all.indexOf(answered.value(0));
    EXPECT_EQ(reply.headers.value("content-range"), QByteArray(c.contentRange)) << c.range.toStdString() << c.query;
  }
}

// Rows of about 60,000 characters: 69 of them come to just under the bound, so the 70th is the last of a page.
TEST_F(ProbeAnswerBounds, LargeRowsComeInPagesOfBoundedCharacters) {
  const TProbeAccount user = probeAccount(*backend, QStringLiteral("bounds-chars@example.com"), {});
  QStringList written;
  for (int i = 0; i < 8; ++i) {
    QJsonArray rows;
    for (int j = 0; j < 10; ++j) {
      written.append(newId());
      rows.append(QJsonObject{{QStringLiteral("id"), written.last()}, {QStringLiteral("name"), QString(30000, QLatin1Char('n'))},
                              {QStringLiteral("description"), QString(30000, QChar(0x00e9))}});
    }
    ASSERT_EQ(post(QStringLiteral("horoscopes"), user.token, rows).status, 201);
  }
  ASSERT_LT(69 * 60000, kBoundsAnswerChars);
  ASSERT_GT(71 * 60000, kBoundsAnswerChars);
  QStringList ranges;
  QStringList read = boundsReadAll(*backend, user.token, QStringLiteral("/rest/v1/horoscopes?select=id,name,description&order=created_at"), &ranges);
  EXPECT_EQ(ranges, (QStringList{QStringLiteral("0-69/*"), QStringLiteral("70-79/80")}));
  read.sort();
  written.sort();
  EXPECT_EQ(read, written);
  // Only the columns answered count.
  ranges.clear();
  EXPECT_EQ(boundsReadAll(*backend, user.token, QStringLiteral("/rest/v1/horoscopes?select=id,name&order=created_at"), &ranges).size(), 80);
  EXPECT_EQ(ranges, QStringList{QStringLiteral("0-79/80")});
}

// An account's rows may hold 100,000 characters here: a write past that is refused whole, and what a deletion frees
// may be written again.
TEST(ProbeStorageAllowance, AWritePastTheAllowanceAnswers413AndStoresNothing) {
  TBackendProcess backend(TBackendOptions{.settings = {{QStringLiteral("account_storage_bytes"), 100000}}});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const TProbeAccount user = probeAccount(backend, QStringLiteral("allowance@example.com"), {});
  const QString rows = QStringLiteral("/rest/v1/horoscopes");
  const QString first = newId();
  const auto horoscope = [](const QString& id, int chars) {
    return json(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), QString(chars, QLatin1Char('x'))}});
  };
  const auto stored = [&] { return backend.request("GET", rows + QStringLiteral("?select=id,description"), {}, user.token).json().array(); };
  ASSERT_EQ(backend.request("POST", rows, horoscope(first, 60000), user.token).status, 201);

  const struct {
    const char* what;
    QByteArray method;
    QString path;
    QByteArray body;
  } refused[] = {
      {"a new row", "POST", rows, horoscope(newId(), 60000)},
      {"a row grown", "PATCH", rows + QStringLiteral("?id=eq.") + first,
       json(QJsonObject{{QStringLiteral("description"), QString(50000, QLatin1Char('d'))}})},
      {"a row merged", "POST", rows, json(QJsonObject{{QStringLiteral("id"), first}, {QStringLiteral("description"), QString(50000, QLatin1Char('d'))}})},
  };
  for (const auto& c : refused) {
    const TBackendReply reply =
        backend.request(c.method, c.path, c.body, user.token, {{"Prefer", "resolution=merge-duplicates"}});
    EXPECT_EQ(reply.status, 413) << c.what << ": " << reply.body.toStdString();
    EXPECT_EQ(reply.object().value(QStringLiteral("code")).toString(), QStringLiteral("53400")) << c.what;
    const QJsonArray after = stored();
    ASSERT_EQ(after.size(), 1) << c.what;
    EXPECT_TRUE(after.first().toObject().value(QStringLiteral("description")).isNull()) << c.what;
  }
  // Another account has an allowance of its own.
  const TProbeAccount other = probeAccount(backend, QStringLiteral("allowance-other@example.com"), {});
  EXPECT_EQ(backend.request("POST", rows, horoscope(newId(), 60000), other.token).status, 201);
  // A write that shrinks a row is never refused, and a deletion frees its rows' share.
  ASSERT_EQ(backend.request("PATCH", rows + QStringLiteral("?id=eq.") + first, horoscope(first, 10), user.token).status, 204);
  const QString second = newId();
  EXPECT_EQ(backend.request("POST", rows, horoscope(second, 60000), user.token).status, 201);
  EXPECT_EQ(backend.request("POST", rows, horoscope(newId(), 60000), user.token).status, 413);
  ASSERT_EQ(backend.request("DELETE", rows + QStringLiteral("?id=eq.") + second, {}, user.token).status, 204);
  EXPECT_EQ(backend.request("POST", rows, horoscope(newId(), 60000), user.token).status, 201);
  EXPECT_EQ(stored().size(), 2);
}

}  // namespace
