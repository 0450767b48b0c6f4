// The table interface's query syntax under hostile input: nestings past their limits and overlong lists, none of
// which may bring a server error or the server down.
#include "backend_probe/probe_fixture.h"

namespace {

// The server's limits, as its refusals name them.
constexpr int kQueryLogicNesting = 16;
constexpr int kQueryFilters = 100;
constexpr int kQuerySelectColumns = 64;
constexpr int kQueryOrderTerms = 16;
constexpr int kQueryJsonDepth = 64;

QString queryRepeated(const QString& text, int times) { return text.repeated(times); }

// "[[…]]" nested that deep, around a number.
QString queryNestedArray(int depth) { return queryRepeated(QStringLiteral("["), depth) + QLatin1Char('1') + queryRepeated(QStringLiteral("]"), depth); }

class ProbeQuery : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    backend = new TBackendProcess();
    ASSERT_TRUE(backend->isRunning()) << backend->error().toStdString();
    user = probeAccount(*backend, QStringLiteral("query-user@example.com"), {});
    configuration = newId();
    ASSERT_EQ(rest("POST", QStringLiteral("horoscope_configurations"), user.token,
                   json(QJsonObject{{QStringLiteral("id"), configuration}, {QStringLiteral("name"), QStringLiteral("shared")}})).status,
              201);
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(rest("POST", QStringLiteral("horoscopes"), user.token,
                     json(QJsonObject{{QStringLiteral("name"), QStringLiteral("h%1").arg(i)}, {QStringLiteral("latitude"), i * 10.5},
                                      {QStringLiteral("time_unknown"), i % 2 == 0}})).status,
                201);
    }
  }
  static void TearDownTestSuite() {
    delete backend;
    backend = nullptr;
  }
  static TBackendReply rest(const QByteArray& method, const QString& pathAndQuery, const QString& token = {}, const QByteArray& body = {}) {
    return backend->request(method, QStringLiteral("/rest/v1/") + pathAndQuery, body, token, {{"Prefer", "return=representation"}});
  }
  static QString message(const TBackendReply& reply) { return reply.object().value(QStringLiteral("message")).toString(); }

  static inline TBackendProcess* backend = nullptr;
  static inline TProbeAccount user;
  static inline QString configuration;
};

// Each nesting is refused by its depth before any work on it: a chain of negations used to recurse once each
// until the process crashed (12,000), and from 50 on gave SQL the database could not parse.
TEST_F(ProbeQuery, NestingPastItsLimitIsRefusedBeforeAnyWork) {
  const QString deepTree = queryRepeated(QStringLiteral("or(key.eq.a,"), kQueryLogicNesting) + QStringLiteral("key.eq.b") +
                           queryRepeated(QStringLiteral(")"), kQueryLogicNesting);
  const struct {
    const char* what;
    QString path;
    QByteArray body;
    bool signedIn;
    const char* named;  // in the refusal's message
  } cases[] = {
      {"12,000 negations", QStringLiteral("app_urls?key=") + queryRepeated(QStringLiteral("not."), 12000) + QStringLiteral("eq.x"), {}, false, "not."},
      {"15,000 negations", QStringLiteral("horoscopes?name=") + queryRepeated(QStringLiteral("not."), 15000) + QStringLiteral("eq.x"), {}, false, "not."},
      {"50 negations", QStringLiteral("app_urls?key=") + queryRepeated(QStringLiteral("not."), 50) + QStringLiteral("eq.x"), {}, false, "not."},
      {"two negations", QStringLiteral("app_urls?key=not.not.eq.x"), {}, false, "not."},
      {"negations in a logic tree", QStringLiteral("app_urls?or=(key.") + queryRepeated(QStringLiteral("not."), 5000) + QStringLiteral("eq.x)"), {}, false, "not."},
      {"a logic tree one level too deep", QStringLiteral("app_urls?or=(%1)").arg(deepTree), {}, false, "16"},
      {"a logic tree 5,000 levels deep",
       QStringLiteral("app_urls?and=(") + queryRepeated(QStringLiteral("not.and("), 5000) + QStringLiteral("key.eq.x") + queryRepeated(QStringLiteral(")"), 5001),
       {}, false, "16"},
      {"a JSON body one level too deep", QStringLiteral("horoscope_filters"),
       "{\"data\":" + queryNestedArray(kQueryJsonDepth).toUtf8() + "}", true, "64"},
      {"a JSON body 100,000 levels deep", QStringLiteral("horoscope_filters"), queryNestedArray(100000).toUtf8(), true, "64"},
  };
  for (const auto& c : cases) {
    const TBackendReply reply = rest(c.body.isEmpty() ? "GET" : "POST", c.path, c.signedIn ? user.token : QString(), c.body);
    EXPECT_EQ(reply.status, 400) << c.what << ": " << reply.body.left(300).toStdString();
    EXPECT_TRUE(message(reply).contains(QLatin1String(c.named))) << c.what << ": " << message(reply).left(300).toStdString();
    ASSERT_TRUE(backend->isAlive()) << c.what;
  }
  EXPECT_EQ(rest("GET", QStringLiteral("horoscope_filters?select=id"), user.token).json().array().size(), 0);
}

// The deepest and longest queries and bodies within the limits are answered, on either database: nothing the
// checks let through may reach a limit of the database's own (SQLite's parser stack holds about 30 levels of
// the SQL a tree becomes).
TEST_F(ProbeQuery, TheDeepestQueriesWithinTheLimitsAreAnswered) {
  // Every level negated, the deeper branch last beside a branch of its own: the hardest shape for a parser.
  const auto worstTree = [](int levels) {
    QString tree = QStringLiteral("name.not.is.null");
    for (int level = 1; level < levels; ++level) {
      tree = QStringLiteral("and(name.neq.x,not.latitude.gt.99),not.%1(%2)").arg(level % 2 ? QStringLiteral("and") : QStringLiteral("or"), tree);
    }
    return tree;
  };
  const QString worst = worstTree(kQueryLogicNesting);
  QString valueListAtTheBottom = QStringLiteral("name.not.in.(h0,h1,\"a,b\")");
  for (int level = 2; level < kQueryLogicNesting; ++level) valueListAtTheBottom = QStringLiteral("not.or(name.eq.x,%1)").arg(valueListAtTheBottom);
  QString manyFilters = QStringLiteral("horoscopes?select=id&and=(");
  for (int i = 0; i < kQueryFilters - 2; ++i) manyFilters += QStringLiteral("name.neq.x%1,").arg(i);
  manyFilters += QStringLiteral("name.not.eq.y)");
  QStringList columns;
  for (int i = 0; i < kQuerySelectColumns; ++i) columns << (i % 2 ? QStringLiteral("name") : QStringLiteral("id"));
  QStringList orders;
  for (int i = 0; i < kQueryOrderTerms; ++i) orders << (i % 2 ? QStringLiteral("name.desc.nullslast") : QStringLiteral("latitude"));

  const struct {
    const char* what;
    QString query;
    int rows;
  } reads[] = {
      {"the worst logic tree", QStringLiteral("horoscopes?select=name&or=(%1)").arg(worst), 3},
      {"a negated one", QStringLiteral("horoscopes?select=name&and=(not.or(%1))").arg(worstTree(kQueryLogicNesting - 1)), 0},
      {"a value list at the deepest level", QStringLiteral("horoscopes?select=name&or=(%1)").arg(valueListAtTheBottom), 1},
      {"every filter there may be", manyFilters, 3},
      {"every column there may be", QStringLiteral("horoscopes?select=%1").arg(columns.join(QLatin1Char(','))), 3},
      {"every order term there may be", QStringLiteral("horoscopes?order=%1").arg(orders.join(QLatin1Char(','))), 3},
  };
  for (const auto& r : reads) {
    const TBackendReply reply = rest("GET", r.query, user.token);
    EXPECT_EQ(reply.status, 200) << r.what << ": " << reply.body.left(300).toStdString();
    EXPECT_EQ(reply.json().array().size(), r.rows) << r.what << ": " << reply.body.left(300).toStdString();
  }
  // The same tree chooses what a change touches.
  EXPECT_EQ(rest("PATCH", QStringLiteral("horoscopes?or=(%1)").arg(worst), user.token, json(QJsonObject{{QStringLiteral("description"), QStringLiteral("deep")}}))
                .json().array().size(),
            3);

  // The deepest body there may be, stored and read back as it was.
  const QJsonValue deepest = QJsonDocument::fromJson(queryNestedArray(kQueryJsonDepth - 1).toUtf8()).array();
  const TBackendReply stored = rest("POST", QStringLiteral("horoscope_filters"), user.token, json(QJsonObject{{QStringLiteral("data"), deepest}}));
  ASSERT_EQ(stored.status, 201) << stored.body.left(300).toStdString();
  const QString id = stored.json().array().first()[QStringLiteral("id")].toString();
  EXPECT_EQ(rest("GET", QStringLiteral("horoscope_filters?id=eq.") + id, user.token).json().array().first()[QStringLiteral("data")], deepest);
  EXPECT_EQ(rest("DELETE", QStringLiteral("horoscope_filters?id=eq.") + id, user.token).status, 200);
}

// Thousands of selected columns or order terms are refused by their number, and what the server logs stays short
// (each of these used to answer 500 and write its whole SQL to the log).
TEST_F(ProbeQuery, OverlongSelectsAndOrdersAreRefusedWithoutFloodingTheLog) {
  const qsizetype logBefore = backend->log().size();
  const struct {
    QString query;
    int limit;
  } cases[] = {{QStringLiteral("app_urls?select=") + QStringList(5000, QStringLiteral("id")).join(QLatin1Char(',')), kQuerySelectColumns},
               {QStringLiteral("app_urls?order=") + QStringList(5000, QStringLiteral("id.asc")).join(QLatin1Char(',')), kQueryOrderTerms}};
  for (int i = 0; i < 10; ++i) {
    for (const auto& c : cases) {
      const TBackendReply reply = rest("GET", c.query);
      ASSERT_EQ(reply.status, 400) << reply.body.left(300).toStdString();
      EXPECT_TRUE(message(reply).contains(QStringLiteral("at most %1").arg(c.limit))) << message(reply).toStdString();
    }
  }
  EXPECT_LT(backend->log().size() - logBefore, 4000) << backend->log().mid(logBefore, 2000).toStdString();
}

}  // namespace
