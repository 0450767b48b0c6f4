/*
 * Answers a listener with the rows of a query and runs it again when a table it reads has changed.
 * snapshotAndWatch fetches the first rows together with the list of tables read; from then on
 * onTablesChanged filters the database's change signals and calls rerun, at once or through the
 * throttle timer. Queries run on the database thread, while the flags and signals are handled in
 * the callbacks.
 */
#include "data/powersync/table_watch.h"

#include "data/powersync/powersync.database.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"

#include <QPointer>

namespace {

// Rows and tables have separate errors, so that a query that fails to run can still be watched,
// and the other way round.
struct TSnapshot {
  std::optional<TRows> rows;
  std::exception_ptr rowsError;
  std::optional<QStringList> tables;
  std::exception_ptr tablesError;
};

}  // namespace

TTableWatch::TTableWatch(std::shared_ptr<TPowerSyncDatabase> db, QString sql, QVariantList parameters, QObject* parent)
    : TRowsWatch(parent), m_db(std::move(db)), m_sql(std::move(sql)), m_parameters(std::move(parameters)) {
  m_throttle.setSingleShot(true);
  connect(&m_throttle, &QTimer::timeout, this, &TTableWatch::rerun);
  connect(m_db.get(), &TPowerSyncDatabase::tablesChanged, this, &TTableWatch::onTablesChanged);
  snapshotAndWatch(Snapshot::initial);
}

void TTableWatch::onSchemaChanged() { snapshotAndWatch(Snapshot::afterSchemaChange); }

void TTableWatch::snapshotAndWatch(Snapshot kind) {
  // The change-watch stops until the snapshot tells which tables the query reads now. Changes committed
  // before the snapshot runs are in its rows: the database thread runs work in order.
  m_watching = false;
  m_dirty = false;
  m_throttle.stop();
  // Both reads are one piece of work, so no other work of the database thread comes between the
  // rows and the table list.
  m_db->runFor(
      this,
      [sql = m_sql, parameters = m_parameters](TSqliteConnection& c) {
        TSnapshot snapshot;
        try {
          snapshot.rows = c.query(sql, parameters);
        } catch (...) {
          snapshot.rowsError = std::current_exception();
        }
        try {
          snapshot.tables = c.tablesRead(sql);
        } catch (...) {
          snapshot.tablesError = std::current_exception();
        }
        return snapshot;
      },
      [this, kind](std::optional<TSnapshot> result, std::exception_ptr error) {
        // If the work as a whole failed, its error stands for both halves, and both branches below
        // report it.
        const TSnapshot snapshot = result.value_or(TSnapshot{std::nullopt, error, std::nullopt, error});
        // A listener may delete the watch while handling the rows; members must not be touched
        // after that.
        QPointer<TTableWatch> self(this);
        if (snapshot.rows) {
          emit rowsChanged(*snapshot.rows);
          if (!self) return;
        } else {
          const QString prefix = kind == Snapshot::initial ? QStringLiteral("Watch initial snapshot: ")
                                                           : QStringLiteral("Watch re-snapshot after schema change: ");
          logger().data().w(prefix + errorText(snapshot.rowsError));
        }
        // Without the table list m_watching stays false, and changes are ignored until a later
        // snapshot succeeds.
        if (snapshot.tables) {
          m_tables = QSet<QString>(snapshot.tables->begin(), snapshot.tables->end());
          m_watching = true;
        } else {
          emit failed(errorText(snapshot.tablesError));
        }
      });
}

// The first change after a quiet time runs the query at once. One that comes 12 ms after the last
// start waits the remaining 18 ms, and further changes in that time share the same run.
void TTableWatch::onTablesChanged(const QSet<QString>& tables) {
  if (!m_watching || !m_tables.intersects(tables)) return;
  if (m_running) {
    m_dirty = true;
    return;
  }
  if (m_throttle.isActive()) return;
  const qint64 since = m_lastRun.isValid() ? m_lastRun.elapsed() : throttleMs;
  if (since >= throttleMs) {
    rerun();
  } else {
    m_throttle.start(int(throttleMs - since));
  }
}

void TTableWatch::rerun() {
  if (!m_watching) return;
  m_running = true;
  m_lastRun.restart();
  m_db->runFor(
      this, [sql = m_sql, parameters = m_parameters](TSqliteConnection& c) { return c.query(sql, parameters); },
      [this](std::optional<TRows> rows, std::exception_ptr error) {
        m_running = false;
        QPointer<TTableWatch> self(this);
        if (rows) {
          emit rowsChanged(*rows);
        } else {
          emit failed(errorText(error));
        }
        // A change during the run may be missing from its rows, so one more run follows. It keeps
        // the spacing between starts: after a run of 45 ms the wait is 0.
        if (!self || !m_dirty || !m_watching) return;
        m_dirty = false;
        m_throttle.start(int(std::max<qint64>(0, throttleMs - m_lastRun.elapsed())));
      });
}
