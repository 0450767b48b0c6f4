#include "database_workers.h"

#include <QThread>

struct TDatabaseWorkers::TWorker {
  QThread thread;
  QObject inThread;  // lives on the thread: work is queued to it
  std::unique_ptr<TDatabase> db;  // opened, used and closed on the thread only
  bool busy = false;
};

TDatabaseWorkers::TDatabaseWorkers(const QString& target, int threads, int perAccount, int readsPerAccount,
                                   std::function<void(TDatabase&)> opened, QObject* parent)
    : QObject(parent),
      m_target(target),
      m_perAccount(std::max(1, perAccount)),
      m_readsPerAccount(std::max(1, readsPerAccount)),
      m_opened(std::move(opened)) {
  for (int i = 0; i < std::max(1, threads); ++i) {
    auto worker = std::make_unique<TWorker>();
    worker->thread.setObjectName(QStringLiteral("database %1").arg(i + 1));
    worker->inThread.moveToThread(&worker->thread);
    m_workers.push_back(std::move(worker));
  }
}

TDatabaseWorkers::~TDatabaseWorkers() {
  // Work running ends first; what it posted back is dropped with this object. A connection closes on the thread
  // that opened it.
  for (const auto& worker : m_workers) {
    if (worker->thread.isRunning()) QMetaObject::invokeMethod(&worker->inThread, [w = worker.get()] { w->db.reset(); }, Qt::BlockingQueuedConnection);
    worker->thread.quit();
    worker->thread.wait();
  }
}

void TDatabaseWorkers::run(const QString& account, bool reads, TWork work, std::function<void(std::exception_ptr)> then) {
  ++m_inFlight[account];
  m_queue.append({account, reads, std::move(work), std::move(then)});
  dispatch();
}

void TDatabaseWorkers::openAhead() {
  for (int i = 0; i < m_perAccount && i < int(m_workers.size()); ++i)
    if (!m_workers[i]->busy) start(*m_workers[i], {QStringLiteral(" opening %1").arg(i), false, [](TDatabase&) {}, [](std::exception_ptr) {}});
}

void TDatabaseWorkers::dispatch() {
  // The first threads first: a quiet server opens few connections.
  for (const auto& worker : m_workers) {
    if (worker->busy) continue;
    const auto next = std::find_if(m_queue.begin(), m_queue.end(), [this](const TJob& job) { return mayStart(job); });
    if (next == m_queue.end()) return;
    TJob job = std::move(*next);
    m_queue.erase(next);
    start(*worker, std::move(job));
  }
}

bool TDatabaseWorkers::mayStart(const TJob& job) const {
  return m_running.value(job.account) < m_perAccount && (!job.reads || m_reading.value(job.account) < m_readsPerAccount);
}

void TDatabaseWorkers::start(TWorker& worker, TJob job) {
  worker.busy = true;
  ++m_running[job.account];
  if (job.reads) ++m_reading[job.account];
  if (!worker.thread.isRunning()) worker.thread.start();
  auto failure = std::make_shared<std::exception_ptr>();
  TWorker* w = &worker;
  QMetaObject::invokeMethod(&worker.inThread, [this, w, work = std::move(job.work), failure, account = job.account, reads = job.reads,
                                               then = std::move(job.then)] {
    try {
      if (!w->db) {
        w->db = std::make_unique<TDatabase>(m_target);
        if (m_opened) m_opened(*w->db);
      }
      work(*w->db);
    } catch (...) {
      *failure = std::current_exception();
    }
    QMetaObject::invokeMethod(this, [this, w, failure, account, reads, then] {
      w->busy = false;
      if (--m_running[account] <= 0) m_running.remove(account);
      if (reads && --m_reading[account] <= 0) m_reading.remove(account);
      if (--m_inFlight[account] <= 0) m_inFlight.remove(account);
      then(*failure);
      dispatch();
    }, Qt::QueuedConnection);
  }, Qt::QueuedConnection);
}
