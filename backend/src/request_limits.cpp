#include "request_limits.h"

#include "crypto.h"
#include "database.h"

#include <QDateTime>
#include <QtEndian>
#include <algorithm>

namespace {

const TRequestLimit* const allLimits[] = {&TRequestLimits::signInPerAccountAndClient, &TRequestLimits::signInPerAccount,
                                          &TRequestLimits::signInPerClient,           &TRequestLimits::signUpPerClient,
                                          &TRequestLimits::sharesPerClient,           &TRequestLimits::mailsPerAddress,
                                          &TRequestLimits::functionRepliesPerClient,  &TRequestLimits::feedbackPerCaller};
constexpr qint64 sweepEveryMs = 60 * 1000;

}  // namespace

TRequestLimits::TRequestLimits(QByteArray secret) : m_secret(std::move(secret)) {}

QByteArray TRequestLimits::hashedKey(const TRequestLimit& limit, const QString& key) const {
  return TCrypto::keyedHash(m_secret, QByteArray("request-limit|") + limit.scope + '|' + key.toUtf8());
}

qint64 TRequestLimits::take(TDatabase& db, const QList<TUse>& uses, qint64* attempt) {
  // A server function runs in a transaction under the caller's role, which has no rights on the marks.
  return db.asServer([&] { return count(db, uses, attempt); });
}

qint64 TRequestLimits::count(TDatabase& db, const QList<TUse>& uses, qint64* attempt) {
  // Wall-clock time: every process reads the same clock.
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // One thread sweeps; the others count meanwhile.
  qint64 due = m_nextSweep.load();
  if (now >= due && m_nextSweep.compare_exchange_strong(due, now + sweepEveryMs)) sweep(db, now);
  QList<QByteArray> hashes;
  QList<qint64> locks;
  for (const TUse& use : uses) {
    hashes.append(hashedKey(*use.limit, use.key));
    locks.append(qFromBigEndian<qint64>(hashes.last().constData()));
  }
  // Always locked in the same order, so two requests sharing keys cannot wait on each other.
  std::sort(locks.begin(), locks.end());
  const qint64 id = qFromBigEndian<qint64>(TCrypto::randomBytes(8).constData());
  const qint64 wait = db.transaction([&]() -> qint64 {
    // Other processes counting the same keys wait until this count and its mark are committed (SQLite's
    // immediate transaction already holds the only writer's lock).
    if (db.isPostgres()) {
      for (const qint64 lock : locks) db.query(QStringLiteral("SELECT pg_advisory_xact_lock(CAST(? AS BIGINT))"), {lock});
    }
    qint64 longest = 0;
    for (qsizetype i = 0; i < uses.size(); ++i) {
      const TRequestLimit& limit = *uses[i].limit;
      const auto rows = db.query(QStringLiteral("SELECT count(*) AS n, min(at) AS oldest FROM request_marks "
                                                  "WHERE scope = ? AND key = ? AND at > ?"),
                                   {QString::fromLatin1(limit.scope), QString::fromLatin1(hashes[i].toHex()), now - limit.milliseconds});
      if (rows.first().value(QStringLiteral("n")).toLongLong() < limit.count) continue;
      const qint64 oldest = rows.first().value(QStringLiteral("oldest")).toLongLong();
      longest = std::max(longest, (oldest + limit.milliseconds - now + 999) / 1000);
    }
    if (longest > 0) return longest;
    for (qsizetype i = 0; i < uses.size(); ++i) {
      db.query(QStringLiteral("INSERT INTO request_marks (scope, key, at, attempt) VALUES (?, ?, ?, ?)"),
                 {QString::fromLatin1(uses[i].limit->scope), QString::fromLatin1(hashes[i].toHex()), now, id});
    }
    return 0;
  });
  if (wait == 0 && attempt) *attempt = id;
  return wait;
}

void TRequestLimits::drop(TDatabase& db, qint64 attempt) {
  db.asServer([&] { db.query(QStringLiteral("DELETE FROM request_marks WHERE attempt = ?"), {attempt}); });
}

void TRequestLimits::sweep(TDatabase& db, qint64 now) {
  // Marks of keys nobody uses again would stay for ever otherwise.
  for (const TRequestLimit* limit : allLimits) {
    db.query(QStringLiteral("DELETE FROM request_marks WHERE scope = ? AND at <= ?"),
               {QString::fromLatin1(limit->scope), now - limit->milliseconds});
  }
}
