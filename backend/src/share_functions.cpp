// Web links to a chart: "share-create" stores the chart's data for a chosen time and answers the page's path;
// "share-open" answers the app link of a stored chart.
#include "backend.h"

#include <QDateTime>
#include <QUuid>
#include <cmath>

namespace {

// Without a signed-in session a link lives at most a month; with one, at most ten years.
constexpr qint64 guestShareDays = 30;
constexpr qint64 maxShareDays = 3650;
constexpr qsizetype maxShareInputBytes = 64 * 1024;

QByteArray compactShareJson(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

}  // namespace

void registerShareFunctions(TBackend& backend, std::map<QString, TFunctionDef>& functions) {
  TBackend* b = &backend;

  functions[QStringLiteral("share-create")] = {false, [b](TFunctionCall& call) {
    // The whole request counts, options included: what is stored can be no larger.
    if (call.request.body.size() > maxShareInputBytes) return functionError(400, QStringLiteral("The chart data is too large"));
    const QJsonValue input = call.body.value(QStringLiteral("input"));
    if (!input.isObject() || input.toObject().isEmpty()) {
      return functionError(400, QStringLiteral("The chart data is missing"));
    }
    const QByteArray inputJson = compactShareJson(input.toObject());
    for (const auto& [name, bound] : {std::pair{"latitude", 90.0}, std::pair{"longitude", 180.0}}) {
      const QJsonValue value = input.toObject().value(QLatin1String(name));
      if (!value.isUndefined() && !value.isNull() && (!value.isDouble() || std::abs(value.toDouble()) > bound)) {
        return functionError(400, QStringLiteral("The %1 must be a number from -%2 to %2").arg(QLatin1String(name)).arg(bound));
      }
    }
    const QJsonObject options = call.body.value(QStringLiteral("options")).toObject();
    const QJsonValue ttl = options.value(QStringLiteral("ttlDays"));
    const double days = ttl.toDouble(-1);
    if (!ttl.isDouble() || days != std::floor(days) || days < 1 || days > maxShareDays) {
      return functionError(400, QStringLiteral("The link lifetime must be a whole number of days from 1 to %1").arg(maxShareDays));
    }
    // The client tells a refused lifetime by the field's name in this text.
    if (!call.caller.isUser() && days > guestShareDays) {
      return functionError(401, QStringLiteral("ttlDays above %1 needs a signed-in session").arg(guestShareDays));
    }
    if (const qint64 wait = b->takeLimit(b->shareLimit(), call.request.peer)) {
      return functionError(429, QStringLiteral("Too many share links; try again later")).retryAfter(wait);
    }
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString created = now.toString(Qt::ISODateWithMs);
    const QString expires = now.addDays(qint64(days)).toString(Qt::ISODateWithMs);
    b->db().query(QStringLiteral("INSERT INTO chart_shares (id, user_id, status, expires_at, created_at, updated_at, input, options) "
                                 "VALUES (?, ?, 'ready', ?, ?, ?, ?, ?)"),
                  {id, call.caller.isUser() ? QVariant(call.caller.userId) : QVariant(), expires, created, created,
                   QString::fromUtf8(inputJson), QString::fromUtf8(compactShareJson(options))});
    if (call.caller.isUser()) b->announce(QStringLiteral("chart_shares"), {call.caller.userId});
    return TReply::json(QJsonObject{{QStringLiteral("success"), true},
                                    {QStringLiteral("shareUrl"), QStringLiteral("/share/") + id},
                                    {QStringLiteral("expiresAt"), expires}});
  }};

  // Open to anyone with the link, as its web page is.
  functions[QStringLiteral("share-open")] = {false, [b](TFunctionCall& call) {
    return shareAppLink(*b, call.body.value(QStringLiteral("id")).toString());
  }};
}
