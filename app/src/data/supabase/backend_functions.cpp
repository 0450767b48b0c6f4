/*
 * Turns account, assistant and feedback requests into calls of named server functions through the
 * backend client. The methods build a JSON body inside guarded, so that an exception thrown on the
 * way, such as the one for a missing client, reaches the caller as a failed future. Account and
 * feedback calls report only success or failure, while the chat calls return the answer's JSON
 * object. Completing an account deletion or an e-mail change also brings the local session into
 * line with the server.
 */
#include "data/supabase/backend_functions.h"

#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "data/data_providers.h"

#include <stdexcept>

// A null client is accepted here; the refusal comes with the first call.
TBackendFunctions::TBackendFunctions(std::shared_ptr<TSupabaseDataSource> client) : m_client(std::move(client)) {}

TSupabaseDataSource& TBackendFunctions::client() const {
  // The methods must reach the client through here and not through m_client, since this is where a
  // null pointer becomes an error the caller can handle.
  if (!m_client) throw TUnsupportedOperation("No backend client: account operations are not available");
  return *m_client;
}

QFuture<void> TBackendFunctions::requestAccountDeletion() {
  return guarded<void>([&]() -> QFuture<void> {
    // The body names no account, so the call has to rest on the session; the last argument is true
    // for that reason.
    return client().callForNothing(QStringLiteral("Account Deletion"), QStringLiteral("account-request-account-deletion"),
                          {{QStringLiteral("language"), client().languageCode()}}, true);
  });
}

QFuture<void> TBackendFunctions::completeAccountDeletion(const QString& token) {
  return guarded<void>([&]() -> QFuture<void> {
    // The token in the body stands for the request here, so the call is made without relying on a
    // session on this device.
    QFuture<void> deleted =
        client().callForNothing(QStringLiteral("Account Deletion"), QStringLiteral("account-complete-account-deletion"),
                                {{QStringLiteral("token"), token}, {QStringLiteral("language"), client().languageCode()}}, false);
    // When the account was this device's own, the device forgets it as it does an account deleted elsewhere.
    TSupabaseAuth* auth = &client().auth();
    // Runs only after the server confirmed the deletion. A session of some other account stays,
    // because endIfAccountDeleted ends it only when the server no longer knows its user. Whether a
    // session was ended is dropped, as the deletion succeeded either way.
    return continueWhileAlive(deleted, auth, [auth] { return auth->endIfAccountDeleted().then([](bool) {}); }).unwrap();
  });
}

QFuture<void> TBackendFunctions::requestPasswordReset(const std::optional<QString>& email) {
  return guarded<void>([&]() -> QFuture<void> {
    QString address;
    // A given address is used as it stands, even when empty; only nullopt falls back to the
    // address of the session.
    if (email) {
      address = *email;
    } else {
      const auto& session = client().auth().currentSession();
      // Fails before anything is sent, since without an address the server could not tell whose
      // password is meant.
      if (!session || session->user.email.isEmpty()) {
        return failedFuture<void>(std::runtime_error("No signed-in user or user has no email."));
      }
      address = session->user.email;
    }
    return client().callForNothing(QStringLiteral("Password Reset"), QStringLiteral("account-request-password-reset"),
                          {{QStringLiteral("email"), address}, {QStringLiteral("language"), client().languageCode()}}, false);
  });
}

QFuture<void> TBackendFunctions::resetPassword(const QString& token, const QString& newPassword) {
  return guarded<void>([&]() -> QFuture<void> {
    // Only emptiness is checked here, which spares a call that could not succeed.
    if (token.isEmpty() || newPassword.isEmpty()) {
      return failedFuture<void>(std::runtime_error("Token and new password are required"));
    }
    return client().callForNothing(
        QStringLiteral("Password Reset"), QStringLiteral("account-complete-password-reset"),
        {{QStringLiteral("token"), token}, {QStringLiteral("newPassword"), newPassword}, {QStringLiteral("language"), client().languageCode()}}, false);
  });
}

// First of three steps: this request carries no new address, requestEmailChangeVerification sends
// it along with a token, and completeEmailChange finishes with a token.
QFuture<void> TBackendFunctions::requestEmailChange() {
  return guarded<void>([&]() -> QFuture<void> {
    return client().callForNothing(QStringLiteral("Email Change"), QStringLiteral("account-request-email-change"),
                          {{QStringLiteral("language"), client().languageCode()}}, true);
  });
}

QFuture<void> TBackendFunctions::requestEmailChangeVerification(const QString& token, const QString& newEmail) {
  return guarded<void>([&]() -> QFuture<void> {
    return client().callForNothing(
        QStringLiteral("Email Change"), QStringLiteral("account-verify-email-change"),
        {{QStringLiteral("token"), token}, {QStringLiteral("newEmail"), newEmail}, {QStringLiteral("language"), client().languageCode()}}, false);
  });
}

QFuture<void> TBackendFunctions::completeEmailChange(const QString& token) {
  return guarded<void>([&]() -> QFuture<void> {
    QFuture<void> changed =
        client().callForNothing(QStringLiteral("Email Change"), QStringLiteral("account-complete-email-change"),
                                {{QStringLiteral("token"), token}, {QStringLiteral("language"), client().languageCode()}}, false);
    // The session names the account's address: refreshed, it shows the new one here at once when the change was
    // this device's own account's. The change itself is done either way.
    TSupabaseAuth* auth = &client().auth();
    return continueWhileAlive(changed, auth, [auth]() -> QFuture<void> {
             // The change may be completed on a device where nobody is signed in. There is nothing
             // to refresh then, and refreshSession would fail for want of a session.
             if (!auth->currentSession()) return readyFuture();
             // The handler swallows a failed refresh, so the caller still sees the change as done.
             // Without an answer the session keeps the old address until a later refresh; a
             // refused refresh may have ended it.
             return onFailure(auth->refreshSession().then([](const TAuthResponse&) {}), [] {
               logger().data().w(QStringLiteral("Session refresh after the e-mail change failed: ") +
                                 errorText(std::current_exception()));
             });
           })
        .unwrap();
  });
}

QFuture<void> TBackendFunctions::sendFeedback(const QString& feedbackText, const QByteArray& screenshot) {
  return guarded<void>([&]() -> QFuture<void> {
    const auto& session = client().auth().currentSession();
    // A missing session and a session without an address both give "Anonymous".
    const QString email = session && !session->user.email.isEmpty() ? session->user.email : QStringLiteral("Anonymous");
    // JSON cannot carry raw bytes, so the screenshot goes as Base64 and grows by a third: 3000
    // bytes become 4000 characters. An empty screenshot is sent as an empty string.
    return client().callForNothing(QStringLiteral("Feedback"), QStringLiteral("feedback-send-feedback"),
                          {{QStringLiteral("email"), email},
                           {QStringLiteral("language"), client().languageCode()},
                           {QStringLiteral("feedbackText"), feedbackText},
                           {QStringLiteral("screenshot"), QString::fromLatin1(screenshot.toBase64())}},
                          // The session vouches for the sender; the address in the body names nobody else.
                          true);
  });
}

QFuture<QJsonObject> TBackendFunctions::generateChatTitle(const QString& chatId) {
  return guarded<QJsonObject>([&]() -> QFuture<QJsonObject> {
    // An answer that is not a JSON object becomes an empty object here and not an error, so the
    // caller must check for the fields it needs.
    return client().callEdgeFunction(QStringLiteral("Generate Chat Title"), QStringLiteral("chat-generate-title"),
                            QJsonObject{{QStringLiteral("chat_id"), chatId}}, client().sessionAuthorization(), 30000)
        .then([](const TFunctionResponse& r) { return r.data.toObject(); });
  });
}

QFuture<QJsonObject> TBackendFunctions::callChatAgent(const QJsonObject& request) {
  return guarded<QJsonObject>([&]() -> QFuture<QJsonObject> {
    QJsonObject body = request;
    // Overwrites a language the caller may have put into the request; the other fields go out
    // unchanged.
    body.insert(QStringLiteral("language"), client().languageCode());
    return client().callEdgeFunction(QStringLiteral("AI Chat"), QStringLiteral("chat-call-agent"), body, client().sessionAuthorization(), 90000)
        .then([](const TFunctionResponse& r) {
          // Without this check toObject would turn such an answer into an empty object, and the
          // failure would look like a reply.
          if (!r.data.isObject()) throw std::runtime_error("The assistant's answer is not a JSON object");
          return r.data.toObject();
        });
  });
}

// The functions object shares ownership of the client, so the client lives at least as long as the
// object does.
const TProvider<TBackendFunctions> backendFunctionsProvider{
    "backendFunctionsProvider",
    [](TServiceContainer& c) {
      // A guest's container has no backend client: its functions refuse.
      return std::make_shared<TBackendFunctions>(c.has(supabaseDataSourceProvider) ? c.readShared(supabaseDataSourceProvider)
                                                                                   : nullptr);
    }};
