// Limits on how often a caller may do something: at most a number of marks per key within a time window. The
// marks live in the database, so every server process over it counts the same ones; their keys are stored as
// keyed hashes, never an address in the clear.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>

class TDatabase;

struct TRequestLimit {
  const char* scope;
  qint64 milliseconds;
  int count;
};

class TRequestLimits {
 public:
  // Failed sign-ins: 5 for one account from one client address in 15 minutes and 20 from one client address in a
  // minute refuse; 20 for one account from anywhere in 15 minutes only delay the answers (signInDelaySeconds), so
  // that nobody can lock an owner out. An attempt counts as failed from its start (so parallel guesses cannot
  // slip past the limit) until it succeeds.
  static constexpr TRequestLimit signInPerAccountAndClient{"sign-in-account-client", 15 * 60 * 1000, 5};
  static constexpr TRequestLimit signInPerAccount{"sign-in-account", 15 * 60 * 1000, 20};
  static constexpr TRequestLimit signInPerClient{"sign-in-client", 60 * 1000, 20};
  static constexpr qint64 signInDelaySeconds = 2;
  // Sign-ups and chart shares per client address, and mails to one address, in an hour; the counts are the
  // server's settings (these are the defaults).
  static constexpr TRequestLimit signUpPerClient{"sign-up-client", 3600 * 1000, 10};
  static constexpr TRequestLimit sharesPerClient{"share-client", 3600 * 1000, 60};
  static constexpr TRequestLimit mailsPerAddress{"mail-address", 3600 * 1000, 5};
  // Server function calls whose answers are kept for retries, per signed-in user or client address.
  static constexpr TRequestLimit functionRepliesPerClient{"function-reply-client", 3600 * 1000, 300};
  // Feedback: 20 per caller a day.
  static constexpr TRequestLimit feedbackPerCaller{"feedback", 24 * 3600 * 1000, 20};

  struct TUse {
    const TRequestLimit* limit;
    QString key;
  };

  // secret: keys the stored hashes; every process over the database must use the same one.
  explicit TRequestLimits(QByteArray secret);
  // Seconds until a request under all the limits (each with its key) may be made; 0: it may, and it is counted
  // under each of them as one attempt, named in *attempt. On db, a database thread's own connection (any thread).
  qint64 take(TDatabase& db, const QList<TUse>& uses, qint64* attempt = nullptr);
  // The attempt no longer counts.
  void drop(TDatabase& db, qint64 attempt);

 private:
  qint64 count(TDatabase& db, const QList<TUse>& uses, qint64* attempt);
  QByteArray hashedKey(const TRequestLimit& limit, const QString& key) const;
  void sweep(TDatabase& db, qint64 now);
  QByteArray m_secret;
  std::atomic<qint64> m_nextSweep = 0;
};
