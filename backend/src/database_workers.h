// Database work beside the event loop: a few threads, each with a connection of its own to the server's
// database, run it, and what it made is taken up on the event loop. One account's work takes at most its share
// of the threads at a time (its reads a smaller one: each holds its answer's rows in memory), so that another
// account's finds one free; work waiting for a thread goes in the order it came, passing over the accounts that
// hold their share.
#pragma once

#include "database.h"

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
  TDatabaseWorkers(const QString& target, int threads, int perAccount, int readsPerAccount, std::function<void(TDatabase&)> opened,
                   QObject* parent = nullptr);
  ~TDatabaseWorkers() override;

  using TWork = std::function<void(TDatabase& db)>;
  // Queues the account's work (account: a user id, or a client address); it runs on a thread with that thread's
  // database, then `then` runs on the event loop with the failure of the work, or of opening the database, if
  // any.
  void run(const QString& account, bool reads, TWork work, std::function<void(std::exception_ptr failure)> then);
  // The first threads open their databases now, beside the event loop, so that the first requests need not wait
  // for a connection (as many as one account may take at a time).
  void openAhead();
  // The account's work queued or running.
  int inFlight(const QString& account) const { return m_inFlight.value(account); }

 private:
  struct TWorker;
  struct TJob {
    QString account;
    bool reads = false;
    TWork work;
    std::function<void(std::exception_ptr)> then;
  };
  void dispatch();
  void start(TWorker& worker, TJob job);

  QString m_target;
  bool mayStart(const TJob& job) const;
  int m_perAccount;
  int m_readsPerAccount;
  std::function<void(TDatabase&)> m_opened;
  std::vector<std::unique_ptr<TWorker>> m_workers;
  QList<TJob> m_queue;
  QHash<QString, int> m_running;  // by account
  QHash<QString, int> m_reading;  // of them, reads
  QHash<QString, int> m_inFlight;
};
