#include "database_workers.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <mutex>

struct TDatabaseWorkers::TWorker {
  QThread thread;
  QObject inThread;  // lives on the thread: work is queued to it
  std::unique_ptr<TDatabase> db;  // opened, used and closed on the thread only
  bool busy = false;
};

TDatabaseWorkers::TDatabaseWorkers(const QString& target, int threads, int perAccount, int readsPerAccount, int largeReadsAtOnce,
                                   std::function<void(TDatabase&)> opened, QObject* parent)
    : QObject(parent),
      m_target(target),
      m_perAccount(std::max(1, perAccount)),
      m_readsPerAccount(std::max(1, readsPerAccount)),
      m_largeReadsAtOnce(std::max(1, largeReadsAtOnce)),
      m_opened(std::move(opened)),
      m_longAtOnce(std::max(1, std::max(1, threads) - std::max(1, threads) / 4)) {
  for (int i = 0; i < std::max(1, threads); ++i) {
    auto worker = std::make_unique<TWorker>();
    worker->thread.setObjectName(QStringLiteral("database %1").arg(i + 1));
    worker->inThread.moveToThread(&worker->thread);
    m_workers.push_back(std::move(worker));
  }
}

TDatabaseWorkers::~TDatabaseWorkers() {
  // Work running ends first; what it posted back is dropped with this object. A connection closes on the thread
  // that opened it, and our own lock hands the closed worker back (Qt's waits are invisible to ThreadSanitizer).
  for (const auto& worker : m_workers) {
    std::mutex closed;
    if (worker->thread.isRunning()) {
      QMetaObject::invokeMethod(&worker->inThread, [w = worker.get(), &closed] {
        w->db.reset();
        const std::lock_guard lock(closed);
      }, Qt::BlockingQueuedConnection);
    }
    worker->thread.quit();
    worker->thread.wait();
    const std::lock_guard lock(closed);
  }
}

void TDatabaseWorkers::run(const QString& account, bool reads, TWork work, std::function<void(std::exception_ptr)> then, bool large) {
  if (!m_accounts.contains(account)) {
    // New, or back after its work was done: where it left off, and never with credit for a pause (behind every
    // account waiting since before now).
    TAccount& added = m_accounts[account];
    added.served = std::max(m_virtual, m_lastServed.value(account).value_or(m_virtual));
    added.since = ++m_sequence;
    catchUp(added);
  }
  m_accounts[account].queue.append({reads, large, std::move(work), std::move(then)});
  dispatch();
}

void TDatabaseWorkers::openAhead() {
  for (int i = 0; i < m_perAccount && i < int(m_workers.size()); ++i)
    if (!m_workers[i]->busy) start(*m_workers[i], QStringLiteral(" opening %1").arg(i), {false, false, [](TDatabase&) {}, [](std::exception_ptr) {}});
}

bool TDatabaseWorkers::longWork(const QString& account, const TJob& job) const {
  if (job.large) return true;
  const std::optional<qint64> cost = m_costs.value(costKey(account, job.reads, false));
  return cost && *cost > quickCostNs;
}

qsizetype TDatabaseWorkers::startable(const QString& name, const TAccount& account, bool largeReadThread) const {
  if (account.running >= m_perAccount) return -1;
  for (qsizetype i = 0; i < account.queue.size(); ++i) {
    const TJob& job = account.queue[i];
    const bool largeRead = job.reads && job.large;
    if (job.reads && (account.reading >= m_readsPerAccount || (largeRead && (!largeReadThread || m_largeReadsRunning >= m_largeReadsAtOnce))))
      continue;
    // Its next work waits for a thread long work may take; the account's later work waits behind it.
    return m_longRunning < m_longAtOnce || !longWork(name, job) ? i : -1;
  }
  return -1;
}

void TDatabaseWorkers::dispatch() {
  // The first threads first: a quiet server opens few connections. Large reads run on the last threads alone: the
  // memory the allocator keeps for a thread after its largest work stays with few of them.
  for (std::size_t index = 0; index < m_workers.size(); ++index) {
    TWorker& worker = *m_workers[index];
    if (worker.busy) continue;
    const bool largeReadThread = index + std::size_t(m_largeReadsAtOnce) >= m_workers.size();
    auto next = m_accounts.end();
    qsizetype at = -1;
    for (auto it = m_accounts.begin(); it != m_accounts.end(); ++it) {
      if (next != m_accounts.end() && (it->served > next->served || (it->served == next->served && it->since > next->since))) continue;
      if (const qsizetype job = startable(it.key(), *it, largeReadThread); job >= 0) {
        next = it;
        at = job;
      }
    }
    if (next == m_accounts.end()) continue;
    TJob job = next->queue.takeAt(at);
    start(worker, next.key(), std::move(job));
  }
}

void TDatabaseWorkers::catchUp(TAccount& account) const { account.served = std::min(account.served, m_virtual + mostAheadNs); }

void TDatabaseWorkers::start(TWorker& worker, const QString& accountName, TJob job) {
  worker.busy = true;
  TAccount& account = m_accounts[accountName];
  ++account.running;
  if (job.reads) ++account.reading;
  const TRunning run{job.reads, job.large, longWork(accountName, job),
                     m_costs.value(costKey(accountName, job.reads, job.large)).value_or(quickCostNs / 4)};
  if (job.reads && job.large) ++m_largeReadsRunning;
  if (run.longWork) ++m_longRunning;
  m_virtual = std::max(m_virtual, account.served);
  account.served += run.charged;
  account.since = ++m_sequence;
  catchUp(account);
  if (!worker.thread.isRunning()) worker.thread.start();
  auto failure = std::make_shared<std::exception_ptr>();
  TWorker* w = &worker;
  QMetaObject::invokeMethod(&worker.inThread, [this, w, work = std::move(job.work), failure, accountName, run, then = std::move(job.then)] {
    QElapsedTimer clock;
    clock.start();
    try {
      if (!w->db) {
        w->db = std::make_unique<TDatabase>(m_target);
        if (m_opened) m_opened(*w->db);
      }
      work(*w->db);
    } catch (...) {
      *failure = std::current_exception();
    }
    const qint64 took = clock.nsecsElapsed();
    QMetaObject::invokeMethod(this, [this, w, failure, accountName, run, took, then] {
      finished(*w, accountName, run, took);
      then(*failure);
      dispatch();
    }, Qt::QueuedConnection);
  }, Qt::QueuedConnection);
}

void TDatabaseWorkers::finished(TWorker& worker, const QString& accountName, const TRunning& run, qint64 took) {
  worker.busy = false;
  if (run.reads && run.large) --m_largeReadsRunning;
  if (run.longWork) --m_longRunning;
  const QString key = costKey(accountName, run.reads, run.large);
  const std::optional<qint64> cost = m_costs.value(key);
  m_costs.set(key, cost ? (7 * *cost + took) / 8 : took);
  const auto it = m_accounts.find(accountName);
  if (it == m_accounts.end()) return;
  --it->running;
  if (run.reads) --it->reading;
  it->served += took - run.charged;
  catchUp(*it);
  if (it->running > 0 || !it->queue.isEmpty()) return;
  m_lastServed.set(accountName, it->served);
  m_accounts.erase(it);
}
