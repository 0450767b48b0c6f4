// What one account can plant in or learn of another's through ids it names (settings under a shared
// configuration or theme, assistant chats) or through a sign-up of an address that is not its own.
#include "backend_probe/probe_fixture.h"

namespace {

using TSharingAccount = TProbeAccount;

class ProbeSharing : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    backend = new TBackendProcess();
    ASSERT_TRUE(backend->isRunning()) << backend->error().toStdString();
    owner = account(QStringLiteral("sharing-owner@example.com"), QStringLiteral("tester"));
    other = account(QStringLiteral("sharing-other@example.com"), {});
    importer = account(QStringLiteral("sharing-importer@example.com"), {});
  }
  static void TearDownTestSuite() { delete backend; }

  static TSharingAccount account(const QString& email, const QString& role) { return probeAccount(*backend, email, role); }
  static TBackendReply rest(const QByteArray& method, const QString& path, const TSharingAccount& who, const QJsonObject& body = {}) {
    return backend->request(method, QStringLiteral("/rest/v1/") + path, method == "GET" ? QByteArray() : json(body), who.token,
                            {{"Prefer", "return=representation"}});
  }

  static inline TBackendProcess* backend = nullptr;
  static inline TSharingAccount owner, other, importer;
};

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
    const auto setting = [&](const TSharingAccount& who, const QString& value) {
      return rest("POST", settings, who,
                  {{QStringLiteral("user_id"), who.id}, {QLatin1String(c.key), parentId},
                   {QStringLiteral("setting_key"), QStringLiteral("orb")}, {QStringLiteral("setting_value"), value}});
    };
    // Planted before the owner's row arrives: it stays the planter's and never reaches an importer.
    ASSERT_EQ(setting(other, QStringLiteral("planted-early")).status, 201);
    ASSERT_EQ(rest("POST", QLatin1String(c.parent), owner, {{QStringLiteral("id"), parentId}, {QStringLiteral("name"), QStringLiteral("Mine")}}).status, 201);
    ASSERT_EQ(setting(owner, QStringLiteral("own")).status, 201);
    // Planted under the owner's row: refused.
    EXPECT_EQ(setting(other, QStringLiteral("planted-late")).status, 403);

    const TBackendReply imported = rest("GET", settings + QStringLiteral("?%1=eq.%2").arg(QLatin1String(c.key), parentId), importer);
    ASSERT_EQ(imported.status, 200);
    EXPECT_TRUE(imported.body.contains("\"own\"")) << imported.body.toStdString();
    EXPECT_FALSE(imported.body.contains("planted")) << imported.body.toStdString();
    // Nor does the link tell whose they are, except to their owner.
    const TBackendReply header = rest("GET", QStringLiteral("%1?id=eq.%2").arg(QLatin1String(c.parent), parentId), importer);
    ASSERT_EQ(header.json().array().size(), 1) << header.body.toStdString();
    for (const TBackendReply& read : {header, imported}) {
      EXPECT_FALSE(read.body.contains(owner.id.toUtf8())) << read.body.toStdString();
      EXPECT_TRUE(read.json().array().first().toObject().value(QStringLiteral("user_id")).isNull()) << read.body.toStdString();
    }
    EXPECT_TRUE(rest("GET", QStringLiteral("%1?id=eq.%2").arg(QLatin1String(c.parent), parentId), owner).body.contains(owner.id.toUtf8()));
  }
}

TEST_F(ProbeSharing, AChatIdBelongsToWhoeverFirstUsedItWithTheAssistant) {
  const QString chatId = newId();
  const QJsonObject question{{QStringLiteral("chat_id"), chatId}, {QStringLiteral("message"), QStringLiteral("What about my Moon?")},
                             {QStringLiteral("model"), QStringLiteral("fast")},
                             {QStringLiteral("data"), QJsonObject{{QStringLiteral("chart"), QJsonObject{{QStringLiteral("planets"), QJsonObject{}}}}}}};
  // With a key of the owner's, the conversation is stored as messages of the chat.
  ASSERT_EQ(backend->request("POST", QStringLiteral("/functions/v1/encryption-get-key"), json(QJsonObject{}), owner.token).status, 200);
  ASSERT_EQ(backend->request("POST", QStringLiteral("/functions/v1/chat-call-agent"), json(question), owner.token).status, 200);

  // Before the owner's chat row arrives, another account names the id.
  EXPECT_EQ(rest("POST", QStringLiteral("chats"), other, {{QStringLiteral("id"), chatId}, {QStringLiteral("user_id"), other.id}}).status, 403);
  EXPECT_EQ(rest("GET", QStringLiteral("messages?chat_id=eq.") + chatId, other).json().array().size(), 0);

  ASSERT_EQ(rest("POST", QStringLiteral("chats"), owner, {{QStringLiteral("id"), chatId}, {QStringLiteral("user_id"), owner.id}}).status, 201);
  EXPECT_GT(rest("GET", QStringLiteral("messages?chat_id=eq.") + chatId, owner).json().array().size(), 0);
  EXPECT_EQ(backend->request("POST", QStringLiteral("/functions/v1/chat-generate-title"), json(QJsonObject{{QStringLiteral("chat_id"), chatId}}),
                             owner.token).status, 200);
}

// Whoever signs up an address its owner has not confirmed never ends up able to open it, whichever mail the
// owner follows: a link completes only with the code verifier kept on the device that made its sign-up.
TEST(ProbePendingSignUps, AConfirmationLinkCompletesOnlyOnTheDeviceThatMadeItsSignUp) {
  // Five sign-ups from one address: more than a client may make in an hour by default.
  TBackendProcess server(TBackendOptions{.settings = {{QStringLiteral("sign_ups_per_client_hour"), 100}}});
  ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
  TBackendProcess* backend = &server;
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
  for (const bool ownerSignsUp : {true, false}) {
    for (const bool ownerFirst : {true, false}) {
      if (!ownerSignsUp && !ownerFirst) continue;
      SCOPED_TRACE(ownerSignsUp ? (ownerFirst ? "owner first" : "owner second") : "stranger alone");
      const QString email = QStringLiteral("pending-%1-%2@example.com").arg(ownerSignsUp).arg(ownerFirst);
      QString ownerLink;
      QString otherLink;
      for (const bool owner : {ownerFirst, !ownerFirst}) {
        if (owner && !ownerSignsUp) continue;
        ASSERT_EQ(signUp(email, owner ? QStringLiteral("owners-pass") : QStringLiteral("takeover-pass"), owner ? ownersDevice : strangersDevice).status, 200);
        (owner ? ownerLink : otherLink) = backend->linkToken(QStringLiteral("signup"), email);
      }
      ASSERT_NE(ownerLink, otherLink);
      // The owner follows the stranger's mail on the owner's device (or without any sign-up of its own).
      EXPECT_EQ(confirm(otherLink, ownerSignsUp ? ownersDevice : QString()).status, 400);
      EXPECT_EQ(signIn(email, QStringLiteral("takeover-pass")).status, 400);
      if (!ownerSignsUp) continue;
      EXPECT_EQ(confirm(ownerLink, ownersDevice).status, 200);
      EXPECT_EQ(signIn(email, QStringLiteral("owners-pass")).status, 200);
      EXPECT_EQ(signIn(email, QStringLiteral("takeover-pass")).status, 400);
      EXPECT_EQ(confirm(otherLink, strangersDevice).status, 400);
    }
  }
  // A sign-up that brings no challenge makes no link.
  EXPECT_EQ(backend->request("POST", QStringLiteral("/auth/v1/signup"),
                             json(QJsonObject{{QStringLiteral("email"), QStringLiteral("bare@example.com")}, {QStringLiteral("password"), QStringLiteral("password1")}})).status,
            400);
}

}  // namespace
