// Input that one database took and the other did not, or that two processes raced on: ids, times and index keys
// of any length, one address signed up on two processes at once, one mailbox written in several forms.
#include "backend_probe/probe_fixture.h"
#include "support/postgres_cluster.h"

#include <QRandomGenerator>
#include <memory>

namespace {

// A text that no compression makes short: PostgreSQL's indexes refused such a value past about 2,700 bytes.
QString inputsLongText(int chars = 9000) {
  QString text;
  QRandomGenerator random(79);
  while (text.size() < chars) text += QString::number(random.generate64(), 36);
  return text.left(chars);
}

QList<int> inputsStatuses(const QList<TBackendReply>& replies) {
  QList<int> out;
  for (const TBackendReply& reply : replies) out << reply.status;
  return out;
}

class ProbeInputs : public WithBackend<::testing::Test> {
 protected:
  static void SetUpTestSuite() {
    WithBackend::SetUpTestSuite();
    user = probeAccount(*backend, QStringLiteral("inputs-user@example.com"), {});
    staff = probeAccount(*backend, QStringLiteral("inputs-staff@example.com"), QStringLiteral("admin"));
  }
  static TBackendReply rest(const QByteArray& method, const QString& pathAndQuery, const QString& token, const QJsonObject& body = {}) {
    return backend->request(method, QStringLiteral("/rest/v1/") + pathAndQuery, body.isEmpty() ? QByteArray() : json(body), token,
                            {{"Prefer", "return=representation"}});
  }
  static inline TProbeAccount user;
  static inline TProbeAccount staff;
};

}  // namespace

// Ids, record times and the other keys of the databases' indexes are checked before either database sees them:
// a 9,000-character id or time answered 500 on PostgreSQL (and logged the statement) where SQLite stored it.
// Ids are UUID texts as the program makes them, times ISO-8601; reads by such values find nothing.
TEST_F(ProbeInputs, IdsTimesAndIndexKeysKeepTheirFormsOnEitherDatabase) {
  const QString longText = inputsLongText();
  const QString kept = newId();
  ASSERT_EQ(rest("POST", QStringLiteral("horoscopes"), user.token, {{QStringLiteral("id"), kept}}).status, 201);
  const QString chat = newId();
  ASSERT_EQ(rest("POST", QStringLiteral("chats"), user.token, {{QStringLiteral("id"), chat}}).status, 201);
  const auto named = [](const char* column, const QJsonValue& value) { return QJsonObject{{QString::fromLatin1(column), value}}; };
  const QJsonObject event{{QStringLiteral("planet_1"), QStringLiteral("sun")}, {QStringLiteral("type"), QStringLiteral("aspect")},
                          {QStringLiteral("value"), QStringLiteral("trine")}, {QStringLiteral("time_stamp"), QStringLiteral("2030-01-01T00:00:00Z")}};
  const auto eventWith = [&](const char* column, const QString& value) {
    QJsonObject row = event;
    row.insert(QString::fromLatin1(column), value);
    return row;
  };
  const struct {
    const char* what;
    QByteArray method;
    QString path;
    bool byStaff;
    QJsonObject body;
    int status;
  } cases[] = {
      {"a long horoscope id", "POST", QStringLiteral("horoscopes"), false, named("id", longText), 400},
      {"a long event id", "POST", QStringLiteral("events"), false, named("id", longText), 400},
      {"a long chat id", "POST", QStringLiteral("chats"), false, named("id", longText), 400},
      {"an id the program never makes", "POST", QStringLiteral("horoscopes"), false, named("id", QStringLiteral("h1")), 400},
      {"a number for an id", "POST", QStringLiteral("horoscopes"), false, named("id", 7), 400},
      {"a long created_at", "POST", QStringLiteral("horoscopes"), false, named("created_at", longText), 400},
      {"a long updated_at", "POST", QStringLiteral("events"), false, named("updated_at", longText), 400},
      {"a time in words", "POST", QStringLiteral("horoscopes"), false, named("created_at", QStringLiteral("yesterday")), 400},
      {"a long fraction of a second", "POST", QStringLiteral("horoscopes"), false,
       named("created_at", QStringLiteral("2024-01-02T03:04:05.") + QString(9000, QLatin1Char('0')) + QLatin1Char('Z')), 400},
      {"a long id as a change", "PATCH", QStringLiteral("horoscopes?id=eq.") + kept, false, named("id", longText), 400},
      {"a long time as a change", "PATCH", QStringLiteral("horoscopes?id=eq.") + kept, false, named("created_at", longText), 400},
      {"a message of a long chat id", "POST", QStringLiteral("messages"), false, named("chat_id", longText), 400},
      {"a role of a long user id", "POST", QStringLiteral("user_roles"), true, named("user_id", longText), 400},
      {"a public event of a long value", "POST", QStringLiteral("public_events"), true, eventWith("value", longText), 400},
      {"a public event of a long first body", "POST", QStringLiteral("public_events"), true, eventWith("planet_1", longText), 400},
      {"a public event of a long moment", "POST", QStringLiteral("public_events"), true, eventWith("time_stamp", longText), 400},
      {"the program's times", "POST", QStringLiteral("horoscopes"), false,
       {{QStringLiteral("created_at"), QStringLiteral("2024-01-31T10:00:00.000")},
        {QStringLiteral("updated_at"), QStringLiteral("2024-01-31T10:00:00.123456+02:00")}},
       201},
      {"a message of the chat", "POST", QStringLiteral("messages"), false, named("chat_id", chat), 201},
      {"a public event", "POST", QStringLiteral("public_events"), true, event, 201},
  };
  for (const auto& c : cases) {
    const TBackendReply reply = rest(c.method, c.path, c.byStaff ? staff.token : user.token, c.body);
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body.left(300).toStdString();
  }
  // Reads are no writes: a long id finds nothing; a long time is no moment to compare with.
  const TBackendReply byId = rest("GET", QStringLiteral("horoscopes?id=eq.") + longText, user.token);
  EXPECT_EQ(byId.status, 200) << byId.body.left(300).toStdString();
  EXPECT_EQ(byId.json().array().size(), 0);
  EXPECT_EQ(rest("GET", QStringLiteral("horoscopes?created_at=eq.") + longText, user.token).status, 400);
  EXPECT_EQ(rest("GET", QStringLiteral("horoscopes?select=id&id=eq.") + kept, user.token).json().array().size(), 1);
  EXPECT_FALSE(backend->log().contains("failed")) << backend->log().right(2000).toStdString();
}

// A record time is a moment PostgreSQL's time stamps take and the one stored form (UTC, years 1 to 9999) holds,
// in a write and in a filter alike: impossible dates, offsets and years were stored as written and sorted as text.
TEST_F(ProbeInputs, RecordTimesAreRealMomentsOfTheStoredYears) {
  const struct {
    const char* written;
    const char* stored;  // as read back; none: refused
  } cases[] = {
      {"2024-02-30T00:00:00Z", nullptr},
      {"0000-01-01T00:00:00Z", nullptr},
      {"2024-01-01T00:00:00+99:99", nullptr},
      {"10000-01-01T00:00:00Z", nullptr},
      {"2024-01-01T00:00:00+16:00", nullptr},
      {"0001-01-01T00:30:00+01:00", nullptr},  // year 0 in UTC
      {"9999-12-31T23:30:00-01:00", nullptr},  // year 10000 in UTC
      {"-0044-03-15T12:00:00Z", nullptr},
      {"2024-01-01T24:00:00.001Z", nullptr},
      {"9999-12-31T24:00:00Z", nullptr},
      {"2024-01-01T24:00:00Z", "2024-01-02T00:00:00.000Z"},
      {"2024-01-01T24:00:00+02:00", "2024-01-01T22:00:00.000Z"},
      {"2024-01-01T10:00:00+15:59", "2023-12-31T18:01:00.000Z"},
      {"2024-01-31T10:00:00.123456+02:00", "2024-01-31T08:00:00.123Z"},
      {"2024-01-31T10:00:00.000Z", "2024-01-31T10:00:00.000Z"},
  };
  for (const char* column : {"created_at", "updated_at"}) {
    for (const auto& c : cases) {
      const QString id = newId();
      const QString what = QStringLiteral("%1 %2").arg(QLatin1String(column), QLatin1String(c.written));
      const TBackendReply written =
          rest("POST", QStringLiteral("horoscopes"), user.token, {{QStringLiteral("id"), id}, {QLatin1String(column), QLatin1String(c.written)}});
      EXPECT_EQ(written.status, c.stored ? 201 : 400) << what.toStdString() << ": " << written.body.left(300).toStdString();
      if (!c.stored) {
        EXPECT_EQ(written.object().value(QStringLiteral("code")).toString(), QStringLiteral("22P02")) << what.toStdString();
        const TBackendReply changed = rest("PATCH", QStringLiteral("horoscopes?id=eq.") + id, user.token, {{QLatin1String(column), QLatin1String(c.written)}});
        EXPECT_EQ(changed.status, 400) << what.toStdString() << " as a change";
      } else {
        EXPECT_EQ(written.json().array().at(0).toObject().value(QLatin1String(column)).toString(), QLatin1String(c.stored)) << what.toStdString();
      }
      // As a filter's operand, alone, in a list and in a logic tree.
      const QString operand = QString::fromLatin1(QUrl::toPercentEncoding(QLatin1String(c.written)));
      for (const QString& query : {QStringLiteral("%1=gte.%2").arg(QLatin1String(column), operand),
                                   QStringLiteral("%1=in.(2024-01-01,%2)").arg(QLatin1String(column), operand),
                                   QStringLiteral("or=(name.eq.x,%1.lt.%2)").arg(QLatin1String(column), operand)}) {
        const TBackendReply read = rest("GET", QStringLiteral("horoscopes?select=id&") + query, user.token);
        EXPECT_EQ(read.status, c.stored ? 200 : 400) << query.toStdString() << ": " << read.body.left(300).toStdString();
      }
      if (c.stored) {
        const TBackendReply found = rest("GET", QStringLiteral("horoscopes?select=id&%1=eq.%2").arg(QLatin1String(column), operand), user.token);
        EXPECT_TRUE(found.body.contains(id.toUtf8())) << what.toStdString() << ": " << found.body.left(300).toStdString();
      }
    }
  }
  // The events list bounds a range before year 1 in PostgreSQL's form of such a moment.
  const QString bound = QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("0044-03-15 12:30:05+00 BC")));
  EXPECT_EQ(rest("GET", QStringLiteral("public_events?time_stamp=gte.%1&time_stamp=lte.2024-01-01T00:00:00.000").arg(bound), user.token).status, 200);
  EXPECT_EQ(rest("GET", QStringLiteral("public_events?time_stamp=gte.") +
                            QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("0044-02-30 12:30:05+00 BC"))), user.token).status,
            400);
}

// Integer columns hold 64-bit values, as PostgreSQL's bigint does, whatever form the number takes in the body: the
// largest value was refused while one past the smallest was stored as the smallest.
TEST_F(ProbeInputs, IntegerColumnsTakeExactlyTheRangeOf64Bits) {
  const struct {
    const char* number;
    int status;
    const char* stored;  // as read back
  } cases[] = {
      {"9223372036854775807", 201, "9223372036854775807"},
      {"-9223372036854775808", 201, "-9223372036854775808"},
      {"1e3", 201, "1000"},
      {"\"-9223372036854775808\"", 201, "-9223372036854775808"},
      {"9223372036854775808", 400, nullptr},
      {"-9223372036854775809", 400, nullptr},
      {"1e19", 400, nullptr},
      {"1.5", 400, nullptr},
      {"\"9223372036854775808\"", 400, nullptr},
  };
  for (const auto& c : cases) {
    const QString id = newId();
    const QByteArray body = QStringLiteral("{\"id\":\"%1\",\"position\":%2}").arg(id, QLatin1String(c.number)).toUtf8();
    const TBackendReply reply = backend->request("POST", QStringLiteral("/rest/v1/horoscope_filter_groups"), body, user.token);
    EXPECT_EQ(reply.status, c.status) << c.number << ": " << reply.body.toStdString();
    const TBackendReply read = backend->request("GET", QStringLiteral("/rest/v1/horoscope_filter_groups?select=position&id=eq.") + id, {}, user.token);
    if (!c.stored) {
      EXPECT_EQ(read.body, "[]") << c.number;
      continue;
    }
    EXPECT_EQ(read.body, QByteArray("[{\"position\":") + c.stored + "}]") << c.number;
    const TBackendReply found =
        backend->request("GET", QStringLiteral("/rest/v1/horoscope_filter_groups?select=id&position=eq.%1").arg(QLatin1String(c.stored)), {}, user.token);
    EXPECT_TRUE(found.body.contains(id.toUtf8())) << c.number << ": " << found.body.toStdString();
  }
}

// One new address signed up on two processes at the same moment: both read that it had no account, and the one
// that wrote second used to answer 500 (a duplicate key) and log the address. It answers as a second sign-up of
// the address does, and no log line names an address. On PostgreSQL a new account's row takes a second to write
// here (a trigger of the test's), so that the second process reads before the first has written; on SQLite one
// process takes both.
TEST(ProbeSignUpRace, OneAddressOnTwoProcessesAtOnceAnswersAsASecondSignUp) {
  TBackendProcess first;
  ASSERT_TRUE(first.isRunning()) << first.error().toStdString();
  const std::unique_ptr<TBackendProcess> second = secondProcessOf(first);
  if (second) {
    ASSERT_TRUE(second->isRunning());
    ASSERT_TRUE(TThrowawayCluster::instance().run(first.databaseUrl(), QStringLiteral(R"(
      CREATE FUNCTION probe_slow_account() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN PERFORM pg_sleep(1); RETURN NEW; END $$;
      CREATE TRIGGER probe_slow_account BEFORE INSERT ON auth_users FOR EACH ROW EXECUTE FUNCTION probe_slow_account())")));
  }
  const TBackendProcess& other = second ? *second : first;
  QNetworkAccessManager network;
  const auto post = [&](const TBackendProcess& to, const QString& email) {
    QNetworkRequest request(to.url().resolved(QUrl(QStringLiteral("/auth/v1/signup"))));
    request.setRawHeader("apikey", to.anonKey().toLatin1());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return network.post(request, credentials(email, QStringLiteral("password1")));
  };
  const QStringList addresses{QStringLiteral("race-1@example.com"), QStringLiteral("race-2@example.com")};
  for (const QString& email : addresses) {
    const QList<QNetworkReply*> replies{post(first, email), post(other, email)};
    waitUntil([&] { return std::all_of(replies.begin(), replies.end(), [](QNetworkReply* r) { return r->isFinished(); }); });
    QList<int> statuses;
    for (QNetworkReply* reply : replies) {
      statuses << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      reply->deleteLater();
    }
    EXPECT_EQ(statuses, (QList<int>{200, 200})) << email.toStdString();
  }
  EXPECT_EQ(first.queryValue(QStringLiteral("SELECT count(*) FROM auth_users")).toInt(), addresses.size());
  // Each sign-up mailed its link, for the one account of the address.
  EXPECT_EQ(first.mails().size(), 2 * addresses.size());
  EXPECT_FALSE(first.linkToken(QStringLiteral("signup"), addresses.first()).isEmpty());
  for (TBackendProcess* process : {&first, second.get()}) {
    if (!process) continue;
    const QByteArray log = process->log();
    EXPECT_FALSE(log.contains("@example.com")) << log.right(2000).toStdString();
    EXPECT_FALSE(log.contains("failed")) << log.right(2000).toStdString();
  }
}

// A mailbox has one allowance of mails an hour, however its address is written: a quoted local part names the
// same mailbox ("mailer"@example.com had an allowance of its own), a trailing dot is refused (it answered 200 and
// sent nothing). Another mailbox, with a tag, keeps its own.
TEST(ProbeMailAllowance, AMailboxHasOneAllowanceWhateverItsAddressForm) {
  TBackendProcess backend(TBackendOptions{
      .settings = {{QStringLiteral("mails_per_address_hour"), 2}, {QStringLiteral("sign_ups_per_client_hour"), 100}}});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const auto signUp = [&](const QString& email) {
    return backend.request("POST", QStringLiteral("/auth/v1/signup"), credentials(email, QStringLiteral("password1")));
  };
  const auto reset = [&](const QString& email) {
    return backend.request("POST", QStringLiteral("/functions/v1/account-request-password-reset"),
                           json(QJsonObject{{QStringLiteral("email"), email}}));
  };
  const struct {
    const char* what;
    QList<TBackendReply> replies;
    QList<int> statuses;
  } cases[] = {
      {"the plain address", {signUp(QStringLiteral("mailer@example.com")), signUp(QStringLiteral("mailer@example.com"))}, {200, 200}},
      {"its local part quoted",
       {signUp(QStringLiteral("\"mailer\"@example.com")), reset(QStringLiteral("\"mailer\"@example.com")),
        signUp(QStringLiteral("\"mail\\er\"@example.com")), signUp(QStringLiteral("\"mai\"ler@example.com"))},
       {429, 429, 429, 429}},
      {"in capitals", {signUp(QStringLiteral("MAILER@EXAMPLE.COM"))}, {429}},
      {"a trailing dot", {signUp(QStringLiteral("mailer@example.com.")), reset(QStringLiteral("mailer@example.com."))}, {400, 400}},
      {"an empty domain label", {signUp(QStringLiteral("mailer@example..com"))}, {400}},
      {"another mailbox", {signUp(QStringLiteral("mailer+1@example.com")), signUp(QStringLiteral("\"mailer+1\"@example.com"))}, {200, 200}},
  };
  for (const auto& c : cases) EXPECT_EQ(inputsStatuses(c.replies), c.statuses) << c.what;
  int mailerMails = 0;
  for (const QJsonObject& mail : backend.mails()) {
    const QString to = mail.value(QStringLiteral("to")).toString().toLower().remove(QLatin1Char('"')).remove(QLatin1Char('\\'));
    if (to == QLatin1String("mailer@example.com")) ++mailerMails;
  }
  EXPECT_EQ(mailerMails, 2);
}
