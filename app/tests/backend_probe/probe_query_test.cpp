// The table interface's query syntax under hostile input: nestings past their limits, overlong lists, and a few
// thousand generated requests (filters, logic trees, negations, selects, orders, JSON bodies), none of which may
// bring a server error or the server down.
#include "backend_probe/probe_fixture.h"

#include <QRandomGenerator>

namespace {

// The server's limits, as its refusals name them.
constexpr int kQueryLogicNesting = 60;
constexpr int kQueryFilters = 800;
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
      {"a logic tree one level too deep", QStringLiteral("app_urls?or=(%1)").arg(deepTree), {}, false, "60"},
      {"a logic tree 5,000 levels deep",
       QStringLiteral("app_urls?and=(") + queryRepeated(QStringLiteral("not.and("), 5000) + QStringLiteral("key.eq.x") + queryRepeated(QStringLiteral(")"), 5001),
       {}, false, "60"},
      {"one term too many", QStringLiteral("app_urls?and=(") + QStringList(kQueryFilters, QStringLiteral("key.eq.x")).join(QLatin1Char(',')) + QLatin1Char(')'),
       {}, false, "800"},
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
// the SQL a tree becomes where each nested part follows another, as in the worst tree here).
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

// Generated requests of the whole query syntax, from a fixed seed: filters of every operator on columns of every
// type, logic trees and negations of random depth, selects (embedded ones too), orders, limits, and JSON bodies of
// inserts and changes, valid and not, some past each limit. Every answer is one of the client's (4xx) or a
// success, and the server still answers afterwards.
class TQueryGenerator {
 public:
  explicit TQueryGenerator(quint32 seed) : m_random(seed) {}

  struct TRequestPlan {
    QByteArray method;
    QString pathAndQuery;
    QByteArray body;
    bool signedIn = false;
    bool single = false;
  };

  // The next request, within the server's limit on a request's head (a longer one is not the query syntax's test).
  TRequestPlan next() {
    for (;;) {
      // Most requests are valid, so that they reach the database; the others are wrong in any part.
      m_sloppy = chance(30);
      // At most one part of a request is far past its limit, so that the request stays within the head's.
      m_big = m_sloppy && chance(30) ? TBig(1 + below(int(TBig::count) - 1)) : TBig::none;
      TRequestPlan plan = anyNext();
      if (plan.pathAndQuery.size() < 60000) return plan;
    }
  }

  void setSharedId(const QString& id) { m_sharedId = id; }

 private:
  struct TTable {
    QString name;
    QStringList columns;  // "name:type", type one of t (text), i (integer), r (real), b (boolean), s (moment), j (JSON)
    bool owned;           // the signed-in user's rows
  };

  int below(int n) { return n <= 0 ? 0 : int(m_random.bounded(n)); }
  bool chance(int percent) { return below(100) < percent; }
  enum class TBig { none, text, negations, values, terms, select, order, filters, depth, count };
  // Whether this is where the request goes far past a limit: once per request.
  bool once(TBig part) {
    if (m_big != part) return false;
    m_big = TBig::none;
    return true;
  }
  // Something wrong, in a sloppy request only.
  bool wrong(int percent) { return m_sloppy && chance(percent); }
  template <class T>
  const T& pick(const QList<T>& list) { return list[below(int(list.size()))]; }

  const TTable& table() {
    static const QList<TTable> tables{
        {QStringLiteral("horoscopes"),
         {QStringLiteral("id:t"), QStringLiteral("user_id:t"), QStringLiteral("name:t"), QStringLiteral("time_stamp:t"),
          QStringLiteral("time_unknown:b"), QStringLiteral("latitude:r"), QStringLiteral("longitude:r"), QStringLiteral("created_at:t")},
         true},
        {QStringLiteral("horoscope_filters"),
         {QStringLiteral("id:t"), QStringLiteral("user_id:t"), QStringLiteral("enabled:b"), QStringLiteral("data:j"), QStringLiteral("updated_at:t")},
         true},
        {QStringLiteral("horoscope_filter_groups"),
         {QStringLiteral("id:t"), QStringLiteral("internal_operator:t"), QStringLiteral("position:i"), QStringLiteral("created_at:t")},
         true},
        {QStringLiteral("horoscope_configurations"),
         {QStringLiteral("id:t"), QStringLiteral("user_id:t"), QStringLiteral("name:t"), QStringLiteral("updated_at:t")},
         true},
        {QStringLiteral("public_events"),
         {QStringLiteral("id:t"), QStringLiteral("planet_1:t"), QStringLiteral("planet_2:t"), QStringLiteral("type:t"),
          QStringLiteral("value:t"), QStringLiteral("time_stamp:s")},
         false},
        {QStringLiteral("app_urls"), {QStringLiteral("id:t"), QStringLiteral("key:t"), QStringLiteral("is_active:b")}, false},
        {QStringLiteral("remote_messages"),
         {QStringLiteral("id:t"), QStringLiteral("priority:i"), QStringLiteral("start_at:t"), QStringLiteral("blocking:b")},
         false},
    };
    return pick(tables);
  }

  QString column(const TTable& t) {
    if (wrong(5)) {
      return pick(QList<QString>{QStringLiteral("nope"), QStringLiteral("*"), QString(), QStringLiteral("name\""), QStringLiteral("a(b)"),
                                 QStringLiteral("audience"), QStringLiteral("user_id"), randomText(12)});
    }
    return pick(t.columns).section(QLatin1Char(':'), 0, 0);
  }
  QChar typeOf(const TTable& t, const QString& name) {
    for (const QString& c : t.columns)
      if (c.section(QLatin1Char(':'), 0, 0) == name) return c.section(QLatin1Char(':'), 1)[0];
    return QLatin1Char('t');
  }

  QString randomText(int longest) {
    static const QString alphabet = QStringLiteral("abcxyz019 .,:()\"\\'%*&=+-_éß€😀\t");
    QString out;
    const int length = below(longest + 1);
    for (int i = 0; i < length; ++i) out += alphabet.mid(below(int(alphabet.size())), 1);
    return out;
  }

  // An operand as a column of that type takes it (or not, in a sloppy request).
  QString value(QChar type) {
    if (type == QLatin1Char('t') || wrong(8)) return chance(50) ? QStringLiteral("h%1").arg(below(4)) : randomText(once(TBig::text) ? 3000 : 20);
    switch (type.unicode()) {
      case 'i':
        if (wrong(30)) return pick(QList<QString>{QStringLiteral("99999999999999999999"), QStringLiteral("1.5"), QStringLiteral("0x10")});
        return pick(QList<QString>{QString::number(below(2000) - 1000), QStringLiteral("9223372036854775807"), QStringLiteral("-9223372036854775808")});
      case 'r':
        if (wrong(30)) return pick(QList<QString>{QStringLiteral("1e999"), QStringLiteral("1,5")});
        return pick(QList<QString>{QString::number(below(20000) / 100.0 - 100), QStringLiteral("1e308"), QStringLiteral("-1e-308"),
                                   QStringLiteral("nan"), QStringLiteral("inf"), QStringLiteral("-inf")});
      case 'b':
        if (wrong(30)) return QStringLiteral("2");
        return pick(QList<QString>{QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("t"), QStringLiteral("0"), QStringLiteral("1")});
      case 's':
        return pick(QList<QString>{QStringLiteral("2024-01-11T11:57:00Z"), QStringLiteral("0044-03-15 12:30:05+00 BC"),
                                   QStringLiteral("2024-02-30"), QStringLiteral("9999-12-31T23:59:59.999+14:00"), QStringLiteral("0001-01-01"),
                                   randomText(10)});
      default:
        return pick(QList<QString>{QStringLiteral("{}"), QStringLiteral("[1,2]"), QStringLiteral("{\"a\":[]}"), QStringLiteral("null")});
    }
  }

  QString negations() {
    if (once(TBig::negations)) return queryRepeated(QStringLiteral("not."), 3000 + below(8000));
    if (wrong(10)) return queryRepeated(QStringLiteral("not."), 2 + below(60));
    return chance(25) ? QStringLiteral("not.") : QString();
  }

  // "operator.operand" of a filter on a column of that type; quoted where a logic tree needs it.
  QString operation(QChar type, bool inTree) {
    static const QList<QString> comparisons{QStringLiteral("eq"), QStringLiteral("neq"), QStringLiteral("gt"),
                                            QStringLiteral("gte"), QStringLiteral("lt"), QStringLiteral("lte")};
    if (wrong(8)) {
      return pick(QList<QString>{QStringLiteral("like"), QStringLiteral("ilike"), QStringLiteral("cs"), QStringLiteral("fts"), QString()}) +
             QLatin1Char('.') + operand(type, inTree);
    }
    const int kind = below(100);
    if (kind < 60) return pick(comparisons) + QLatin1Char('.') + operand(type, inTree);
    if (kind < 85) {
      QStringList items;
      const int count = once(TBig::values) ? 200 + below(1000) : below(6);
      for (int i = 0; i < count; ++i) items << operand(type, true);
      return QStringLiteral("in.(") + items.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    if (wrong(20)) return QStringLiteral("is.maybe");
    return QStringLiteral("is.") + pick(QList<QString>{QStringLiteral("null"), QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("NULL")});
  }
  // Texts in a logic tree or a value list are quoted, as the program's own client does.
  QString operand(QChar type, bool inList) {
    QString v = value(type);
    if (!inList || m_sloppy || type == QLatin1Char('i') || type == QLatin1Char('r') || type == QLatin1Char('b')) return v;
    v.remove(QLatin1Char('"')).remove(QLatin1Char('\\'));
    return QLatin1Char('"') + v + QLatin1Char('"');
  }

  QString filterTerm(const TTable& t) {
    const QString name = column(t);
    return name + QLatin1Char('.') + negations() + operation(typeOf(t, name), true);
  }

  // A logic tree of that depth, in parentheses.
  QString tree(const TTable& t, int depth) {
    if (depth > 100) {
      // Far past the limit: one chain, written at once.
      const QString term = column(t) + QStringLiteral(".eq.") + value(typeOf(t, column(t)));
      const QString step = (chance(50) ? QStringLiteral("not.and(") : QStringLiteral("or(")) + term + QLatin1Char(',');
      return QLatin1Char('(') + queryRepeated(step, depth - 1) + term + queryRepeated(QStringLiteral(")"), depth);
    }
    QStringList terms;
    const int count = once(TBig::terms) ? 20 + below(90) : 1 + below(4);
    // One branch goes all the way down, others a little way.
    const int deep = below(count);
    for (int i = 0; i < count; ++i) {
      const bool nested = depth > 1 && (i == deep || chance(15));
      terms << (chance(30) ? QStringLiteral("not.") : QString()) +
                   (nested ? (chance(50) ? QStringLiteral("and") : QStringLiteral("or")) + tree(t, i == deep ? depth - 1 : 1 + below(2))
                           : filterTerm(t));
    }
    QString out = QLatin1Char('(') + terms.join(QLatin1Char(',')) + QLatin1Char(')');
    if (wrong(5)) out.chop(1);  // unbalanced
    return out;
  }

  QString select(const TTable& t) {
    if (once(TBig::select) || wrong(5)) return QStringList(m_big == TBig::select ? 5000 : kQuerySelectColumns + below(3), column(t)).join(QLatin1Char(','));
    if (wrong(15)) {
      // Embedded selects, nested
      const int depth = chance(20) ? 2000 : 1 + below(30);
      return QStringLiteral("id,") + queryRepeated(QStringLiteral("other(id,"), depth) + QStringLiteral("id") + queryRepeated(QStringLiteral(")"), depth);
    }
    if (chance(20)) return QStringLiteral("*");
    QStringList columns;
    for (int i = 0, n = chance(10) ? kQuerySelectColumns - below(3) : 1 + below(6); i < n; ++i) columns << column(t);
    return columns.join(QLatin1Char(','));
  }

  QString order(const TTable& t) {
    static const QList<QString> modifiers{QString(), QStringLiteral(".asc"), QStringLiteral(".desc"), QStringLiteral(".nullsfirst"),
                                          QStringLiteral(".desc.nullslast")};
    const int count = once(TBig::order) ? 5000 : wrong(5) ? kQueryOrderTerms + below(3) : chance(10) ? kQueryOrderTerms - below(3) : 1 + below(3);
    QStringList terms;
    for (int i = 0; i < count; ++i) terms << column(t) + (wrong(5) ? QStringLiteral(".up") : pick(modifiers));
    return terms.join(QLatin1Char(','));
  }

  // A JSON value nested up to that depth.
  QJsonValue jsonValue(int depth) {
    if (depth <= 0 || chance(30)) {
      switch (below(5)) {
        case 0: return QJsonValue();
        case 1: return chance(50);
        case 2: return below(100000) / 7.0;
        default: return wrong(5) ? randomText(30) + QChar(0) : randomText(30);
      }
    }
    if (chance(50)) {
      QJsonArray a;
      for (int i = 0, n = 1 + below(3); i < n; ++i) a.append(jsonValue(i == 0 ? depth - 1 : below(3)));
      return a;
    }
    QJsonObject o;
    for (int i = 0, n = 1 + below(3); i < n; ++i) o.insert(randomText(6), jsonValue(i == 0 ? depth - 1 : below(3)));
    return o;
  }

  QJsonValue columnValue(const TTable& t, const QString& name) {
    const QChar type = typeOf(t, name);
    if (type == QLatin1Char('j') || wrong(10)) return jsonValue(below(kQueryJsonDepth + 2));
    if (type == QLatin1Char('b') && chance(70)) return chance(50);
    if ((type == QLatin1Char('r') || type == QLatin1Char('i')) && chance(70)) return below(1000) - 500;
    return value(type);
  }

  QByteArray body(const TTable& t) {
    if (wrong(10)) return queryNestedArray(chance(30) ? 50000 : kQueryJsonDepth - 2 + below(5)).toUtf8();
    if (wrong(10)) return QByteArray("{\"name\":").append(randomText(10).toUtf8());  // not JSON
    const auto row = [&] {
      QJsonObject o;
      for (int i = 0, n = below(5); i < n; ++i) {
        const QString name = column(t);
        // Rows of other users and taken ids are other tests' subjects.
        if (name != QLatin1String("user_id") && name != QLatin1String("id")) o.insert(name, columnValue(t, name));
      }
      return o;
    };
    if (chance(20)) {
      QJsonArray rows;
      for (int i = 0, n = below(4); i < n; ++i) rows.append(row());
      return json(rows);
    }
    return json(row());
  }

  TRequestPlan anyNext() {
    const TTable& t = table();
    TRequestPlan plan;
    const int kind = below(100);
    plan.method = !t.owned || kind < 70 ? "GET" : kind < 85 ? "POST" : kind < 95 ? "PATCH" : "DELETE";
    plan.signedIn = t.owned ? !wrong(30) : chance(50);
    plan.single = chance(5);
    QStringList items;
    const auto add = [&](const QString& key, const QString& value) {
      items << QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    if (plan.method == "GET" && chance(60)) add(QStringLiteral("select"), select(t));
    if (plan.method == "GET" && chance(40)) add(QStringLiteral("order"), order(t));
    if (plan.method == "GET" && chance(20)) {
      if (wrong(40)) {
        add(QStringLiteral("limit"), pick(QList<QString>{QStringLiteral("-5"), QStringLiteral("x"), QStringLiteral("99999999999999999999")}));
      } else {
        add(QStringLiteral("limit"), pick(QList<QString>{QString::number(below(5)), QStringLiteral("-1"), QStringLiteral("9223372036854775807")}));
        add(QStringLiteral("offset"), pick(QList<QString>{QString::number(below(5)), QStringLiteral("9223372036854775807")}));
      }
    }
    if (t.name == QLatin1String("horoscope_configurations") && chance(50)) add(QStringLiteral("id"), QStringLiteral("eq.") + m_sharedId);
    for (int i = 0, n = once(TBig::filters) ? 90 + below(20) : below(4); i < n; ++i) {
      const QString name = column(t);
      add(name, negations() + operation(typeOf(t, name), false));
    }
    if (chance(50)) {
      // Mostly within the nesting limit, in a sloppy request around it and sometimes far past it.
      const int depth = once(TBig::depth) ? 200 + below(5000) : 1 + below(m_sloppy ? kQueryLogicNesting + 4 : kQueryLogicNesting);
      add(chance(50) ? QStringLiteral("or") : QStringLiteral("and"), tree(t, depth));
    }
    if (plan.method == "POST" && wrong(20)) add(QStringLiteral("on_conflict"), column(t));
    if (plan.method == "POST" || plan.method == "PATCH") plan.body = body(t);
    plan.pathAndQuery = QStringLiteral("/rest/v1/") + t.name + (items.isEmpty() ? QString() : QLatin1Char('?') + items.join(QLatin1Char('&')));
    return plan;
  }

  QRandomGenerator m_random;
  bool m_sloppy = false;
  TBig m_big = TBig::none;
  QString m_sharedId;
};

TEST_F(ProbeQuery, GeneratedQueriesNeverMakeAServerError) {
  constexpr int count = 3000;
  constexpr int inFlight = 6;
  TQueryGenerator generator(20240611);
  generator.setSharedId(configuration);
  QNetworkAccessManager network;
  struct TSent {
    QNetworkReply* reply;
    QString what;
  };
  QList<TSent> sent;
  QStringList failures;
  int started = 0;
  int done = 0;
  const auto collect = [&] {
    for (qsizetype i = 0; i < sent.size();) {
      if (!sent[i].reply->isFinished()) {
        ++i;
        continue;
      }
      const int status = sent[i].reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      if (status < 200 || status >= 500) {
        failures << sent[i].what.left(400) + QStringLiteral(" → ") + QString::number(status) + QLatin1Char(' ') +
                        QString::fromUtf8(sent[i].reply->readAll().left(200));
      }
      sent[i].reply->deleteLater();
      sent.removeAt(i);
      ++done;
    }
  };
  while (done < count) {
    while (started < count && sent.size() < inFlight) {
      const TQueryGenerator::TRequestPlan plan = generator.next();
      QNetworkRequest request(backend->url().resolved(QUrl::fromEncoded(plan.pathAndQuery.toLatin1())));
      request.setRawHeader("apikey", backend->anonKey().toLatin1());
      request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
      request.setRawHeader("Prefer", "return=representation");
      if (plan.single) request.setRawHeader("Accept", "application/vnd.pgrst.object+json");
      if (plan.signedIn) request.setRawHeader("Authorization", "Bearer " + user.token.toLatin1());
      sent << TSent{network.sendCustomRequest(request, plan.method, plan.body), QString::fromLatin1(plan.method) + QLatin1Char(' ') + plan.pathAndQuery};
      ++started;
    }
    ASSERT_TRUE(waitUntil([&] {
      collect();
      return started < count ? sent.size() < inFlight : sent.isEmpty();
    }, "generated answers"));
    ASSERT_TRUE(backend->isAlive()) << "after " << started << " requests";
  }
  EXPECT_TRUE(failures.isEmpty()) << failures.size() << " server errors, the first: " << failures.mid(0, 5).join(QStringLiteral("\n")).toStdString();
  EXPECT_EQ(rest("GET", QStringLiteral("app_urls?limit=1")).status, 200);
  EXPECT_EQ(rest("GET", QStringLiteral("horoscopes?select=name&limit=1"), user.token).status, 200);
}

}  // namespace
