// What a stranger can make the server store or send: answers kept for retried calls, mails to one address, the
// sender's address in a feedback's subject; and the place list, which loads at start without holding requests.
#include "backend_probe/probe_fixture.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

TBackendReply keysCall(const TBackendProcess& backend, const QString& function, const QJsonObject& body, const QByteArray& key,
                       const QString& token = {}) {
  QMap<QByteArray, QByteArray> headers;
  if (!key.isEmpty()) headers.insert("Idempotency-Key", key);
  return backend.request("POST", QStringLiteral("/functions/v1/") + function, json(body), token, headers);
}

int keysKeptReplies(const TBackendProcess& backend) {
  return backend.queryValue(QStringLiteral("SELECT count(*) FROM function_replies")).toInt();
}

QList<QJsonObject> keysMails(const TBackendProcess& backend, const QString& kind, const QString& to = {}) {
  QList<QJsonObject> out;
  for (const QJsonObject& mail : backend.mails()) {
    if (mail.value(QStringLiteral("kind")).toString() == kind && (to.isEmpty() || mail.value(QStringLiteral("to")).toString() == to)) {
      out << mail;
    }
  }
  return out;
}

QJsonObject keysFeedback(const QString& sender) {
  return {{QStringLiteral("email"), sender}, {QStringLiteral("feedbackText"), QStringLiteral("Nice")},
          {QStringLiteral("language"), QStringLiteral("en")}, {QStringLiteral("screenshot"), QString()}};
}

QJsonObject keysPlaceSearch(const QString& input) {
  return {{QStringLiteral("baseURL"), QStringLiteral("https://places.googleapis.com/v1/places:autocomplete")},
          {QStringLiteral("method"), QStringLiteral("POST")},
          {QStringLiteral("body"), QJsonObject{{QStringLiteral("input"), input}}}};
}

QJsonObject keysShare() {
  return {{QStringLiteral("input"), QJsonObject{{QStringLiteral("name"), QStringLiteral("A")}}},
          {QStringLiteral("options"), QJsonObject{{QStringLiteral("ttlDays"), 7}}}};
}

using ProbeKeysAndMails = WithBackend<::testing::Test>;

}  // namespace

// A retry key is a short token: a longer one is refused before the call runs and stores nothing (PostgreSQL used to
// fail on its index with 500 and grow the table all the same). Pure reads keep no answer; a call that changes
// something keeps its first one.
TEST_F(ProbeKeysAndMails, RetryKeysAreShortTokensAndOnlyChangesKeepTheirAnswers) {
  const int kept = keysKeptReplies(*backend);
  const qsizetype mails = keysMails(*backend, QStringLiteral("feedback")).size();
  const auto tableBytes = [&] {
    return TBackendProcess::usesPostgres() ? backend->queryValue(QStringLiteral("SELECT pg_total_relation_size('function_replies')")) : QString();
  };
  const QString bytes = tableBytes();
  const QByteArray refused[] = {QByteArray(37, 'k'), QByteArray(60 * 1024, 'k'), "two words", "caf\xc3\xa9"};
  for (const QByteArray& key : refused) {
    const TBackendReply reply = keysCall(*backend, QStringLiteral("feedback-send-feedback"), keysFeedback(QStringLiteral("Anonymous")), key);
    EXPECT_EQ(reply.status, 400) << key.left(40).toStdString() << ": " << reply.body.toStdString();
    EXPECT_TRUE(reply.body.contains("Idempotency-Key")) << reply.body.toStdString();
  }
  EXPECT_EQ(keysMails(*backend, QStringLiteral("feedback")).size(), mails) << "a refused call ran";
  EXPECT_EQ(keysKeptReplies(*backend), kept);
  EXPECT_EQ(tableBytes(), bytes);

  const QByteArray searchKey = newId().toLatin1();
  for (int i = 0; i < 2; ++i) {
    const TBackendReply search = keysCall(*backend, QStringLiteral("utils-get-data-from-url"), keysPlaceSearch(QStringLiteral("Berlin")), searchKey);
    ASSERT_EQ(search.status, 200) << search.body.toStdString();
    EXPECT_TRUE(search.body.contains("Berlin"));
    EXPECT_FALSE(search.headers.contains("idempotent-replayed"));
  }
  keysCall(*backend, QStringLiteral("get_public_event_date_range"), {}, newId().toLatin1());
  EXPECT_EQ(keysKeptReplies(*backend), kept) << "a pure read kept its answer";

  const QByteArray key = newId().toLatin1();  // what the program sends
  const TBackendReply first = keysCall(*backend, QStringLiteral("feedback-send-feedback"), keysFeedback(QStringLiteral("Anonymous")), key);
  const TBackendReply again = keysCall(*backend, QStringLiteral("feedback-send-feedback"), keysFeedback(QStringLiteral("Anonymous")), key);
  EXPECT_EQ(first.status, 200) << first.body.toStdString();
  EXPECT_EQ(again.headers.value("idempotent-replayed"), "true");
  EXPECT_EQ(keysMails(*backend, QStringLiteral("feedback")).size(), mails + 1);
  EXPECT_EQ(keysKeptReplies(*backend), kept + 1);
}

// What one client makes the server keep for retries is limited; calls that were refused keep nothing and do not
// count, replays of kept answers still come, and a signed-in user counts apart.
TEST(ProbeKeptReplies, WhatOneClientKeepsIsLimited) {
  TBackendProcess backend(TBackendOptions{.settings = {{QStringLiteral("function_replies_per_client_hour"), 3}}});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const QString token = backend.createUser(QStringLiteral("keeper@example.com")).value(QStringLiteral("access_token")).toString();
  const QString share = QStringLiteral("share-create");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(keysCall(backend, share, {{QStringLiteral("input"), QStringLiteral("none")}}, newId().toLatin1()).status, 400);
  }
  const QByteArray firstKey = newId().toLatin1();
  ASSERT_EQ(keysCall(backend, share, keysShare(), firstKey).status, 200);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(keysCall(backend, share, keysShare(), newId().toLatin1()).status, 200);
  const QString shares = backend.queryValue(QStringLiteral("SELECT count(*) FROM chart_shares"));
  const TBackendReply limited = keysCall(backend, share, keysShare(), newId().toLatin1());
  EXPECT_EQ(limited.status, 429) << limited.body.toStdString();
  EXPECT_TRUE(limited.headers.contains("retry-after"));
  EXPECT_EQ(backend.queryValue(QStringLiteral("SELECT count(*) FROM chart_shares")), shares) << "a refused call ran";
  EXPECT_EQ(keysKeptReplies(backend), 3);

  EXPECT_EQ(keysCall(backend, share, keysShare(), firstKey).headers.value("idempotent-replayed"), "true");
  EXPECT_EQ(keysCall(backend, share, keysShare(), {}).status, 200) << "a call without a key keeps nothing";
  EXPECT_EQ(keysCall(backend, share, keysShare(), newId().toLatin1(), token).status, 200) << "a signed-in user";
}

// Every mail to an address counts against its allowance: e-mail change links to the account's address, the
// confirmation of a new address (which a signed-in user may name freely), deletion links.
TEST(ProbeMailAllowance, EveryMailToAnAddressCountsAgainstIt) {
  TBackendProcess backend(TBackendOptions{.settings = {{QStringLiteral("mails_per_address_hour"), 3}}});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const QString victim = QStringLiteral("victim@example.com");
  QStringList changeTokens;
  for (const QString& attacker : {QStringLiteral("flooder-1@example.com"), QStringLiteral("flooder-2@example.com")}) {
    const QString token = backend.createUser(attacker).value(QStringLiteral("access_token")).toString();  // one mail
    QList<int> statuses;
    for (int i = 0; i < 4; ++i) statuses << keysCall(backend, QStringLiteral("account-request-email-change"), {}, {}, token).status;
    EXPECT_EQ(statuses, (QList<int>{200, 200, 429, 429})) << attacker.toStdString();
    for (const QJsonObject& mail : keysMails(backend, QStringLiteral("email_change_request"), attacker)) {
      changeTokens << QUrlQuery(QUrl(mail.value(QStringLiteral("link")).toString())).queryItemValue(QStringLiteral("token"));
    }
  }
  ASSERT_EQ(changeTokens.size(), 4);
  QList<int> statuses;
  for (const QString& link : changeTokens) {
    statuses << keysCall(backend, QStringLiteral("account-verify-email-change"),
                         {{QStringLiteral("token"), link}, {QStringLiteral("newEmail"), victim}}, {}).status;
  }
  EXPECT_EQ(statuses, (QList<int>{200, 200, 200, 429}));
  EXPECT_EQ(keysMails(backend, QStringLiteral("email_change"), victim).size(), 3);
  // A link that does not hold spends nothing of the named address's allowance.
  const QString other = QStringLiteral("other-victim@example.com");
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(keysCall(backend, QStringLiteral("account-verify-email-change"),
                       {{QStringLiteral("token"), QStringLiteral("guess")}, {QStringLiteral("newEmail"), other}}, {}).status,
              400);
  }
  EXPECT_EQ(keysCall(backend, QStringLiteral("account-request-password-reset"), {{QStringLiteral("email"), other}}, {}).status, 200);

  const QString leaving = QStringLiteral("leaving@example.com");
  const QString token = backend.createUser(leaving).value(QStringLiteral("access_token")).toString();
  statuses.clear();
  for (int i = 0; i < 4; ++i) statuses << keysCall(backend, QStringLiteral("account-request-account-deletion"), {}, {}, token).status;
  EXPECT_EQ(statuses, (QList<int>{200, 200, 429, 429}));
  EXPECT_EQ(keysMails(backend, QStringLiteral("deletion"), leaving).size(), 2);
}

// An anonymous sender's address goes into the feedback mail's subject: a line break or another control character
// in it is refused, not passed on.
TEST_F(ProbeKeysAndMails, AFeedbackSendersAddressWithControlCharactersIsRefused) {
  const qsizetype mails = keysMails(*backend, QStringLiteral("feedback")).size();
  const QString refused[] = {QStringLiteral("a@b.c\r\nBcc: all@example.com"), QStringLiteral("a@b.c\nX-Priority: 1"),
                             QStringLiteral("a@b.c\rX"), QStringLiteral("a\tb@c.d"), QString::fromUtf16(u"a\u0085b@c.d"),
                             QString::fromUtf16(u"a\u2028b@c.d"), QString::fromUtf16(u"a\u202eb@c.d")};
  for (const QString& sender : refused) {
    const TBackendReply reply = keysCall(*backend, QStringLiteral("feedback-send-feedback"), keysFeedback(sender), {});
    EXPECT_EQ(reply.status, 400) << sender.toStdString() << ": " << reply.body.toStdString();
  }
  EXPECT_EQ(keysMails(*backend, QStringLiteral("feedback")).size(), mails);
  for (const QString& sender : {QStringLiteral("Anonymous"), QStringLiteral("someone@example.com")}) {
    EXPECT_EQ(keysCall(*backend, QStringLiteral("feedback-send-feedback"), keysFeedback(sender), {}).status, 200) << sender.toStdString();
  }
  const auto sent = keysMails(*backend, QStringLiteral("feedback"));
  ASSERT_EQ(sent.size(), mails + 2);
  EXPECT_TRUE(sent.last().value(QStringLiteral("subject")).toString().contains(QStringLiteral("someone@example.com")));
}

// The place list loads at start beside the event loop: searches that come before it is there wait for it while
// every other request is answered (the first search used to unpack it on the loop and hold everything), and each
// of them is answered once it has loaded (only the last one waiting used to be).
TEST(ProbePlaceList, RequestsAreAnsweredWhileThePlaceListLoads) {
  QTemporaryDir folder;
  const QString release = folder.filePath(QStringLiteral("release"));
  TBackendProcess backend(TBackendOptions{.arguments = {QStringLiteral("--test-hold-place-list"), release}, .testBuild = true});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const auto call = [&](const QJsonObject& request) {
    const QByteArray body = json(request);
    return "POST /functions/v1/utils-get-data-from-url HTTP/1.1\r\nHost: x\r\napikey: " + backend.anonKey().toLatin1() +
           "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
  };
  // What each asks, and a text its answer holds.
  const QList<std::pair<QJsonObject, QByteArray>> asked = {
      {keysPlaceSearch(QStringLiteral("Berlin")), "Berlin, Germany"},
      {keysPlaceSearch(QStringLiteral("Paris")), "Paris, France"},
      {keysPlaceSearch(QStringLiteral("Zürich")), "Switzerland"},
      {keysPlaceSearch(QStringLiteral("Berlin")), "Berlin, Germany"},
      {keysPlaceSearch(QStringLiteral("Nowhere at all")), "{\"data\":{}"},
      {{{QStringLiteral("baseURL"), QStringLiteral("https://places.googleapis.com/v1/places/p0")}}, "\"location\""}};
  std::vector<std::unique_ptr<TRawConnection>> searches;
  for (const auto& [request, _] : asked) {
    searches.push_back(std::make_unique<TRawConnection>(backend.url()));
    searches.back()->send(call(request));
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(backend.request("GET", QStringLiteral("/rest/v1/app_urls?limit=1")).status, 200);
  for (const auto& search : searches) {
    search->received += search->socket.readAll();
    EXPECT_TRUE(search->received.isEmpty()) << "answered before the place list was there";
  }

  QFile released(release);
  ASSERT_TRUE(released.open(QIODevice::WriteOnly));
  released.close();
  for (qsizetype i = 0; i < asked.size(); ++i) {
    TRawConnection& search = *searches[size_t(i)];
    EXPECT_EQ(search.firstStatus(), 200) << "request " << i;
    EXPECT_TRUE(waitUntil([&] {
      search.received += search.socket.readAll();
      return search.received.contains(asked[i].second);
    }, "the places found")) << "request " << i << ": " << search.received.toStdString();
  }
}
