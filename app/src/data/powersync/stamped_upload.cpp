#include "data/powersync/stamped_upload.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <memory>

#include "core/utils/async.h"
#include "data/database/row_stamps.h"
#include "data/supabase/supabase.client.h"

namespace {

const QString kStamp = QStringLiteral("updated_at");

// A filter on the stamp; the stamp is encoded, so that a "+" of an offset reaches the backend as it is.
QString stampFilter(const char* op, const QString& stamp) {
  return QLatin1String(op) + QLatin1Char('.') + QString::fromLatin1(QUrl::toPercentEncoding(stamp));
}

// Attempts to change a row that keeps changing at the backend between its read and its write.
constexpr int kStampedAttempts = 5;

struct TStampedRequest {
  TSupabaseClient* client;
  QString table, id;
  bool isNew;
  QVariantMap row;
  int timeoutMs;

  TRestRequest base(const QByteArray& method) const {
    TRestRequest request;
    request.method = method;
    request.table = table;
    request.timeoutMs = timeoutMs;
    return request;
  }
  // Inserts the row unless the backend has one with its id; true when it was inserted.
  QFuture<bool> insertIfMissing() const {
    TRestRequest request = base("POST");
    request.query.addQueryItem(QStringLiteral("select"), QStringLiteral("id"));
    request.prefer = {QStringLiteral("resolution=ignore-duplicates"), QStringLiteral("return=representation")};
    request.body = QJsonObject::fromVariantMap(row);
    return client->rest(request).then([](const QJsonValue& inserted) { return !inserted.toArray().isEmpty(); });
  }
  // Changes the row where the filter on its stamp holds; true when it did.
  QFuture<bool> updateWhere(const QString& stampFilter) const {
    TRestRequest request = base("PATCH");
    request.query.addQueryItem(QStringLiteral("id"), QStringLiteral("eq.") + id);
    request.query.addQueryItem(kStamp, stampFilter);
    request.query.addQueryItem(QStringLiteral("select"), QStringLiteral("id"));
    request.prefer = {QStringLiteral("return=representation")};
    QVariantMap values = row;
    values.remove(QStringLiteral("id"));
    request.body = QJsonObject::fromVariantMap(values);
    return client->rest(request).then([](const QJsonValue& changed) { return !changed.toArray().isEmpty(); });
  }
  QFuture<QVariantMap> backendRow() const {
    TRestRequest request = base("GET");
    request.query.addQueryItem(QStringLiteral("id"), QStringLiteral("eq.") + id);
    request.query.addQueryItem(QStringLiteral("select"), QStringLiteral("*"));
    return client->rest(request).then([](const QJsonValue& rows) { return rows.toArray().at(0).toObject().toVariantMap(); });
  }
};

// The backend's row read, then changed only if it is still the one read (its stamp), or inserted when missing.
// Answers none when it changed meanwhile.
QFuture<std::optional<TStampedUpload>> settleOnce(std::shared_ptr<const TStampedRequest> r) {
  return r->backendRow()
      .then(r->client, [r](const QVariantMap& stored) -> QFuture<std::optional<TStampedUpload>> {
        using Outcome = TStampedUpload::Outcome;
        const auto doneIf = [](Outcome outcome) {
          return [outcome](bool done) { return done ? std::optional(TStampedUpload{outcome, {}}) : std::nullopt; };
        };
        if (stored.isEmpty()) {
          if (!r->isNew) return readyFuture(std::optional(TStampedUpload{Outcome::gone, {}}));
          return r->insertIfMissing().then(doneIf(Outcome::written));
        }
        const QVariant storedStamp = stored.value(kStamp);
        if (!stampAdvances(storedStamp.toString(), r->row.value(kStamp).toString()))
          return readyFuture(std::optional(TStampedUpload{Outcome::newerKept, stored}));
        const QString unchanged = storedStamp.isNull() ? QStringLiteral("is.null") : stampFilter("eq", storedStamp.toString());
        return r->updateWhere(unchanged).then(doneIf(Outcome::written));
      })
      .unwrap();
}

}  // namespace

bool isStampedUpload(const QString& op, const QString& table, const QVariantMap& row) {
  static const QStringList tables{QStringLiteral("horoscope_configurations"), QStringLiteral("horoscope_themes")};
  return (op == QLatin1String("PUT") || op == QLatin1String("PATCH")) && tables.contains(table) &&
         !row.value(kStamp).toString().isEmpty();
}

QFuture<TStampedUpload> uploadStamped(TSupabaseClient& client, const QString& table, const QString& id, bool isNew,
                                      const QVariantMap& row, int timeoutMs) {
  auto r = std::make_shared<const TStampedRequest>(TStampedRequest{&client, table, id, isNew, row, timeoutMs});
  auto result = std::make_shared<std::optional<TStampedUpload>>();
  // One request as a rule: the backend compares the stamps as instants, whatever form another client gave the
  // stored one. Where it finds no older row, the backend's row is read and compared as readers compare.
  QFuture<bool> written = (isNew ? r->insertIfMissing() : readyFuture(false))
                              .then(&client, [r](bool inserted) {
                                return inserted ? readyFuture(true)
                                                : r->updateWhere(stampFilter("lt", r->row.value(kStamp).toString()));
                              })
                              .unwrap();
  QFuture<void> settled = written.then(&client, [r, result](bool done) {
    if (done) {
      *result = TStampedUpload{TStampedUpload::Outcome::written, {}};
      return readyFuture();
    }
    return repeatWhileAlive(r->client, [r, result](int attempt) -> QFuture<bool> {
      if (attempt >= kStampedAttempts) throw std::runtime_error("The row keeps changing at the backend; it is sent again later");
      return settleOnce(r).then([result](const std::optional<TStampedUpload>& once) {
        *result = once;
        return !once.has_value();
      });
    });
  }).unwrap();
  return settled.then(&client, [result] { return result->value(); });
}
