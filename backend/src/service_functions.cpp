// Feedback, the users' encryption keys and the place-lookup proxy.
#include "backend.h"
#include "crypto.h"

#include <QDateTime>
#include <QUrl>
#include <algorithm>

namespace {

constexpr int userKeyBytes = 32;
constexpr qsizetype maxScreenshotBytes = 10 * 1024 * 1024;
const QString placesService = QStringLiteral("https://places.googleapis.com/");

QJsonObject autocompleteAnswer(const TGazetteer& gazetteer, const QString& input) {
  QJsonArray suggestions;
  for (const auto& place : gazetteer.search(input)) {
    suggestions.append(QJsonObject{
        {QStringLiteral("placePrediction"),
         QJsonObject{{QStringLiteral("placeId"), place.id},
                     {QStringLiteral("text"), QJsonObject{{QStringLiteral("text"), place.name}}}}}});
  }
  QJsonObject data;
  if (!suggestions.isEmpty()) data.insert(QStringLiteral("suggestions"), suggestions);
  return data;
}

}  // namespace

void registerServiceFunctions(TBackend& backend, std::map<QString, TFunctionDef>& functions) {
  TBackend* b = &backend;

  // The sender is the signed-in user when there is one; the body's address only speaks for anonymous callers.
  functions[QStringLiteral("feedback-send-feedback")] = {false, [b](TFunctionCall& call) {
    const QString feedback = call.body.value(QStringLiteral("feedbackText")).toString();
    const QString sent = call.body.value(QStringLiteral("email")).toString();
    if (feedback.size() > TBackend::maxTextChars || sent.size() > TBackend::maxEmailChars) {
      return functionError(400, QStringLiteral("The feedback text is too long"));
    }
    const QString claimed = sent.trimmed();
    // The claimed address goes into the mail's subject: a line break there would start headers of its own.
    const bool control = std::any_of(claimed.begin(), claimed.end(), [](QChar c) {
      return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || c.category() == QChar::Separator_Line ||
             c.category() == QChar::Separator_Paragraph;
    });
    if (control) return functionError(400, QStringLiteral("The sender's address must not contain control characters"));
    const QString encoded = call.body.value(QStringLiteral("screenshot")).toString();
    const auto screenshot = QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!screenshot) return functionError(400, QStringLiteral("The screenshot is not valid Base64"));
    if (screenshot.decoded.size() > maxScreenshotBytes) return functionError(400, QStringLiteral("The screenshot is too large"));
    if (feedback.trimmed().isEmpty() && screenshot.decoded.isEmpty()) {
      return functionError(400, QStringLiteral("Feedback text or a screenshot is required"));
    }
    if (!b->takeFeedbackAllowance(call.caller.isUser() ? call.caller.userId : QStringLiteral("client:") + call.request.peer)) {
      return functionError(429, QStringLiteral("Too much feedback today; please try again tomorrow"));
    }
    // Only a signed-in user's address is known to be theirs. An anonymous caller's address is shown as what it
    // is, a claim, and never becomes the address answers go to.
    QString sender = call.caller.isUser() ? call.caller.email
                     : claimed.isEmpty()  ? QStringLiteral("Anonymous")
                                          : QStringLiteral("Anonymous (claims to be %1, not verified)").arg(claimed);
    TMail mail{QStringLiteral("feedback"), b->settings().feedbackAddress,
               QStringLiteral("Feedback from ") + sender,
               QStringLiteral("From: %1\nSigned in: %2\nLanguage: %3\n\n%4")
                   .arg(sender, call.caller.isUser() ? QStringLiteral("yes") : QStringLiteral("no"), call.language, feedback),
               {}, call.language, call.caller.isUser() ? call.caller.email : QString(), *screenshot,
               QStringLiteral("screenshot.png")};
    b->outbox().write(mail);
    return TReply::json(QJsonObject{{QStringLiteral("success"), true}});
  }};

  // A random key per user, made on the first request and kept sealed; every version is handed out.
  functions[QStringLiteral("encryption-get-key")] = {true, [b](TFunctionCall& call) {
    const QString& userId = call.caller.userId;
    const QByteArray& wrapping = b->settings().keyWrappingKey;
    auto rows = b->db().query(QStringLiteral("SELECT version, sealed_key FROM user_keys WHERE user_id = ? ORDER BY version"), {userId});
    if (rows.isEmpty()) {
      const QByteArray key = TCrypto::randomBytes(userKeyBytes);
      b->db().query(QStringLiteral("INSERT INTO user_keys (user_id, version, sealed_key, created_at) VALUES (?, 1, ?, ?) "
                                       "ON CONFLICT DO NOTHING"),
                    {userId, TCrypto::seal(key, wrapping, TCrypto::userKeyContext(userId, 1)), nowIso()});
      rows = b->db().query(QStringLiteral("SELECT version, sealed_key FROM user_keys WHERE user_id = ? ORDER BY version"), {userId});
    }
    QJsonArray keys;
    qint64 current = 0;
    for (const auto& row : rows) {
      const qint64 version = row.value(QStringLiteral("version")).toLongLong();
      const auto key = TCrypto::open(row.value(QStringLiteral("sealed_key")).toByteArray(), wrapping, TCrypto::userKeyContext(userId, version));
      if (!key) throw std::runtime_error("a stored user key does not open with this server's wrapping key");
      keys.append(QJsonObject{{QStringLiteral("version"), version}, {QStringLiteral("key"), QString::fromLatin1(key->toBase64())}});
      current = std::max(current, version);
    }
    return TReply::json(QJsonObject{{QStringLiteral("success"), true},
                                    {QStringLiteral("keys"), keys},
                                    {QStringLiteral("current_version"), current}});
  }};

  // The place service proxy, answered from the offline place list. Only the place service's autocomplete
  // and details requests pass; any other address is refused, so the proxy cannot fetch arbitrary URLs.
  functions[QStringLiteral("utils-get-data-from-url")] = {false, {}, [b](TFunctionCall& call, TReplyDone done) {
    const QString baseUrl = call.body.value(QStringLiteral("baseURL")).toString();
    const QString method = call.body.value(QStringLiteral("method")).toString(QStringLiteral("GET")).toUpper();
    const QUrl url(baseUrl);
    const QString path = url.path(QUrl::FullyDecoded);
    if (!baseUrl.startsWith(placesService) || !url.isValid() || url.hasQuery() || url.hasFragment()) {
      return done(functionError(400, QStringLiteral("This address is not allowed")));
    }
    if (path == QLatin1String("/v1/places:autocomplete") && method == QLatin1String("POST")) {
      const QString input = call.body.value(QStringLiteral("body")).toObject().value(QStringLiteral("input")).toString();
      // Checked before it is folded: no place name is longer.
      if (input.size() > TGazetteer::maxQueryChars) {
        return done(functionError(400, QStringLiteral("The place search is longer than %1 characters").arg(TGazetteer::maxQueryChars)));
      }
      return b->whenPlacesReady([b, input, done] {
        done(TReply::json(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("data"), autocompleteAnswer(b->gazetteer(), input)}}));
      });
    }
    static const QString detailsPrefix = QStringLiteral("/v1/places/");
    if (path.startsWith(detailsPrefix) && method == QLatin1String("GET") && !path.mid(detailsPrefix.size()).contains(QLatin1Char('/'))) {
      return b->whenPlacesReady([b, id = path.mid(detailsPrefix.size()), done] {
        const std::optional<TPlace> place = b->gazetteer().find(id);
        if (!place) return done(functionError(400, QStringLiteral("Place not found")));
        QJsonObject details{{QStringLiteral("id"), place->id},
                            {QStringLiteral("displayName"), QJsonObject{{QStringLiteral("text"), place->name}}},
                            {QStringLiteral("location"), QJsonObject{{QStringLiteral("latitude"), place->latitude},
                                                                     {QStringLiteral("longitude"), place->longitude}}}};
        // The place's own zone, as the place service's timeZone field gives it.
        if (!place->zone.isEmpty()) details.insert(QStringLiteral("timeZone"), QJsonObject{{QStringLiteral("id"), place->zone}});
        done(TReply::json(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("data"), details}}));
      });
    }
    return done(functionError(400, QStringLiteral("This address is not allowed")));
  }};

  // The first and last moment of the public events, as one row; an empty table gives no row.
  functions[QStringLiteral("get_public_event_date_range")] = {false, [b](TFunctionCall&) {
    const auto rows = b->db().query(QStringLiteral(
        "SELECT MIN(time_stamp) AS min_time, MAX(time_stamp) AS max_time, COUNT(*) AS n FROM public_events"));
    QJsonArray answer;
    if (!rows.isEmpty() && rows.first().value(QStringLiteral("n")).toLongLong() > 0) {
      answer.append(QJsonObject{{QStringLiteral("min_time"), rows.first().value(QStringLiteral("min_time")).toString()},
                                {QStringLiteral("max_time"), rows.first().value(QStringLiteral("max_time")).toString()}});
    }
    return TReply::json(answer);
  }};
}
