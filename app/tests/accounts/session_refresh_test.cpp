// The backend client ends a session only when the service refuses its refresh token.
#include <QJsonDocument>

#include "data/supabase/supabase.auth.h"
#include "data/supabase/supabase.client.h"
#include "core/errors/supabase.exceptions.h"
#include "support/scripted_server.h"
#include "support/test_support.h"

// Restores a saved session into a client and refreshes it twice against a server that answers 503
// and then 400, so that both calls fail for the caller but only the second removes the session.
TEST(SessionRefresh, AServerFailureKeepsTheSessionAndARefusalEndsIt) {
  TScriptedServer server({{503, R"({"message":"Service Unavailable"})"},
                          {400, R"({"error_code":"session_not_found","msg":"Invalid Refresh Token: Refresh Token Not Found"})"}});
  TSession session;
  session.accessToken = QStringLiteral("access");
  session.refreshToken = QStringLiteral("refresh");
  // One hour ahead, so the session is not already expired when initialize() loads it.
  session.expiresAt = QDateTime::currentSecsSinceEpoch() + 3600;
  session.user = {QStringLiteral("7d2a4c1e-0000-4000-8000-000000000001"), QStringLiteral("ada@example.com")};
  auto store = std::make_shared<TMemorySessionStore>();
  await(store->save(QString::fromUtf8(QJsonDocument(session.toJson()).toJson())));
  TSupabaseClient client(server.url(), QStringLiteral("public-key"), store);
  // Switched off before initialize(), so that the two scripted answers are left for the explicit
  // refreshes below.
  client.auth().setAutoRefresh(false);
  await(client.auth().initialize());
  ASSERT_TRUE(client.auth().currentSession());

  EXPECT_FALSE(failureOf(client.auth().refreshSession()).isEmpty());
  ASSERT_TRUE(client.auth().currentSession());
  // The old refresh token is still there for another try.
  EXPECT_EQ(client.auth().currentSession()->refreshToken, "refresh");

  EXPECT_FALSE(failureOf(client.auth().refreshSession()).isEmpty());
  EXPECT_FALSE(client.auth().currentSession());
}
