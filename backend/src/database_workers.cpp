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
      m_quickThreads(std::max(1, threads) / 4) {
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
  const auto existing = m_accounts.find(account);
  if (existing == m_accounts.end()) {
    // Back after a pause, or new: just ahead of those under way, with no credit for the time it was away.
    qint64 least = 1;
    bool any = false;
    for (const TAccount& other : std::as_const(m_accounts)) {
      least = any ? std::min(least, other.served) : other.served;
      any = true;
    }
    m_accounts.insert(account, TAccount{}).value().served = least - 1;
  }
  m_accounts[account].queue.append({reads, large, std::move(work), std::move(then)});
  dispatch();
}

void TDatabaseWorkers::openAhead() {
  for (int i = 0; i < m_perAccount && i < int(m_workers.size()); ++i)
    if (!m_workers[i]->busy) start(*m_workers[i], QStringLiteral(" opening %1").arg(i), {false, false, [](TDatabase&) {}, [](std::exception_ptr) {}});
}

qsizetype TDatabaseWorkers::startable(const TAccount& account) const {
  if (account.running >= m_perAccount) return -1;
  for (qsizetype i = 0; i < account.queue.size(); ++i) {
    const TJob& job = account.queue[i];
    if (!job.reads || (account.reading < m_readsPerAccount && (!job.large || m_largeReadsRunning < m_largeReadsAtOnce))) return i;
  }
  return -1;
}

void TDatabaseWorkers::dispatch() {
  int free = int(std::count_if(m_workers.begin(), m_workers.end(), [](const auto& w) { return !w->busy; }));
  // The first threads first: a quiet server opens few connections.
  for (const auto& worker : m_workers) {
    if (worker->busy) continue;
    const bool quickOnly = free <= m_quickThreads;
    auto next = m_accounts.end();
    qsizetype at = -1;
    for (auto it = m_accounts.begin(); it != m_accounts.end(); ++it) {
      const qsizetype job = startable(*it);
      if (job >= 0 && quickOnly && (it->queue[job].large || !quick(it.key(), it->queue[job].reads))) continue;
      if (job >= 0 && (next == m_accounts.end() || it->served < next->served)) {
        next = it;
        at = job;
      }
    }
    if (next == m_accounts.end()) return;
    TJob job = next->queue.takeAt(at);
    start(*worker, next.key(), std::move(job));
    --free;
  }
}

void TDatabaseWorkers::start(TWorker& worker, const QString& accountName, TJob job) {
  worker.busy = true;
  TAccount& account = m_accounts[accountName];
  ++account.running;
  if (job.reads) ++account.reading;
  if (job.reads && job.large) ++m_largeReadsRunning;
  const qint64 charged = m_costs.value(costKey(accountName, job.reads), quickCostNs / 4);
  account.served += charged;
  if (!worker.thread.isRunning()) worker.thread.start();
  auto failure = std::make_shared<std::exception_ptr>();
  TWorker* w = &worker;
  QMetaObject::invokeMethod(&worker.inThread, [this, w, work = std::move(job.work), failure, accountName, reads = job.reads,
                                               largeRead = job.reads && job.large, charged, then = std::move(job.then)] {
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
    QMetaObject::invokeMethod(this, [this, w, failure, accountName, reads, largeRead, charged, took, then] {
      finished(*w, accountName, reads, largeRead, charged, took);
      then(*failure);
      dispatch();
    }, Qt::QueuedConnection);
  }, Qt::QueuedConnection);
}

void TDatabaseWorkers::finished(TWorker& worker, const QString& accountName, bool reads, bool largeRead, qint64 charged, qint64 took) {
  worker.busy = false;
  if (largeRead) --m_largeReadsRunning;
  const auto it = m_accounts.find(accountName);
  if (it == m_accounts.end()) return;
  --it->running;
  if (reads) --it->reading;
  it->served += took - charged;
  // The costs of accounts gone quiet are forgotten once there are many of them.
  if (m_costs.size() > 4096) m_costs.removeIf([this](const auto& cost) { return !m_accounts.contains(cost.key().mid(2)); });
  const auto cost = m_costs.constFind(costKey(accountName, reads));
  m_costs[costKey(accountName, reads)] = cost == m_costs.cend() ? took : std::max(took, (3 * *cost + took) / 4);
  if (it->running <= 0 && it->queue.isEmpty()) m_accounts.erase(it);
}
