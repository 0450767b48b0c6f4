// Database work beside the event loop: a few threads, each with a connection of its own to the server's
// database, run it, and what it made is taken up on the event loop. One account's work takes at most its share
// of the threads at a time (its reads a smaller one: each holds its answer's rows in memory), so that another
// account's finds one free. The threads go to the accounts with work waiting in turn: a free thread takes the next
// work of the account that has had the least of their time, counted on one clock (the time of the account last
// given a thread): an account that comes again goes on from where it left off, one back after a pause from now
// (never with credit for its pause, so behind those waiting since before), and none is counted further ahead of
// that clock than one quick work's time, so a burst of long work costs its account a turn, not seconds. A quarter of the threads are kept
// for quick work: long work (a large read or write, or work of a kind the account has lately found long) runs on
// the others only, so quick work waits behind none of it, while long work still has its turn however much quick
// work comes. Work of a kind not seen yet counts as quick. An account's own work goes in the order it came. A
// large read holds much memory while it makes its answer: only so many of them run at once.
#pragma once

#include "database.h"
#include "recent_values.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class TDatabaseWorkers : public QObject {
 public:
  // target: as TDatabase takes it. A thread opens its database when it first has work, then runs opened on it
  // there (its session settings).
  TDatabaseWorkers(const QString& target, int threads, int perAccount, int readsPerAccount, int largeReadsAtOnce,
                   std::function<void(TDatabase&)> opened, QObject* parent = nullptr);
  ~TDatabaseWorkers() override;

  using TWork = std::function<void(TDatabase& db)>;
  // Queues the account's work (account: a user id, or a client address); it runs on a thread with that thread's
  // database, then `then` runs on the event loop with the failure of the work, or of opening the database, if
  // any. large: the work is known to be long (a large body to write, a read that may answer much), and never takes
  // the threads kept for quick work; a large read waits while largeReadsAtOnce others run. Its cost is learnt
  // apart from the account's other work of the same kind.
  void run(const QString& account, bool reads, TWork work, std::function<void(std::exception_ptr failure)> then, bool large = false);
  // The first threads open their databases now, beside the event loop, so that the first requests need not wait
  // for a connection (as many as one account may take at a time).
  void openAhead();
  // The account's work queued or running.
  int inFlight(const QString& account) const {
    const auto it = m_accounts.constFind(account);
    return it == m_accounts.cend() ? 0 : int(it->queue.size()) + it->running;
  }

 private:
  struct TWorker;
  struct TJob {
    bool reads = false;
    bool large = false;
    TWork work;
    std::function<void(std::exception_ptr)> then;
  };
  // An account with work queued or running.
  struct TAccount {
    QList<TJob> queue;
    int running = 0;
    int reading = 0;  // of them, reads
    // Thread time it has had, in nanoseconds on the clock shared by the accounts (each work counted at the
    // account's usual cost when it starts, then at what it took).
    qint64 served = 0;
    quint64 since = 0;  // when it was counted so: of equal times, the earlier goes first
  };
  // Work that has lately taken at most this long is quick; and no account is counted further ahead of the clock.
  static constexpr qint64 quickCostNs = 25 * 1000 * 1000;
  static constexpr qint64 mostAheadNs = quickCostNs / 5;
  // What the account's work of one kind (reads or writes, large or not) has lately taken: a running mean that one
  // preempted run moves little; unknown until the first one ends.
  static QString costKey(const QString& account, bool reads, bool large) {
    return QLatin1String(reads ? "r" : "w") + QLatin1String(large ? "L " : "s ") + account;
  }
  bool longWork(const QString& account, const TJob& job) const;
  void dispatch();
  // The next work of the account that may start one (on a thread that takes large reads, or not); none when it may
  // not.
  qsizetype startable(const QString& name, const TAccount& account, bool largeReadThread) const;
  void start(TWorker& worker, const QString& account, TJob job);
  struct TRunning {
    bool reads;
    bool large;
    bool longWork;
    qint64 charged;
  };
  void finished(TWorker& worker, const QString& account, const TRunning& run, qint64 took);
  // Keeps the account at most mostAheadNs ahead of the clock.
  void catchUp(TAccount& account) const;

  QString m_target;
  int m_perAccount;
  int m_readsPerAccount;
  int m_largeReadsAtOnce;
  int m_largeReadsRunning = 0;
  std::function<void(TDatabase&)> m_opened;
  std::vector<std::unique_ptr<TWorker>> m_workers;
  int m_longAtOnce;  // the threads long work may take
  int m_longRunning = 0;
  QHash<QString, TAccount> m_accounts;
  qint64 m_virtual = 0;  // the clock: the time the account last given a thread had had
  quint64 m_sequence = 0;
  TRecentValues m_lastServed{16384};  // where accounts whose work is done left off
  TRecentValues m_costs{16384};  // by costKey, kept for a while after the account's work is done
};
