#include "features/horoscopes/data/horoscope.repository.h"

#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <QtConcurrent/QtConcurrentRun>

#include "data/powersync/powersync.data_source.h"
#include "data/powersync/powersync.session.h"
#include "features/horoscopes/ui/horoscopes_view.strings.h"
#include "data/security/domain/encryption.service.h"
#include "data/data_providers.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"

namespace {
const QString kHoroscopesTable = QStringLiteral("horoscopes");
}  // namespace

THoroscopeNotStoredException::THoroscopeNotStoredException()
    : TTranslatableException(THoroscopesViewStrings::horoscope_not_stored) {}

// The rows of one list being opened on workers: the parts handed back and what they counted, read and written
// on the UI thread only; the workers read `stop`.
struct THoroscopeOpening {
  QList<QList<THoroscope>> parts;
  TOpenCounts counts;
  int left = 0;
  std::atomic<bool> stop = false;
};

// ---- the live list

THoroscopesWatch::THoroscopesWatch(std::shared_ptr<TSQLDataSource> db, TSessionDataSource& session,
                                   std::shared_ptr<TEncryptionService> encryption, QObject* parent)
    : QObject(parent), m_db(std::move(db)), m_encryption(std::move(encryption)), m_users(session.userStream()) {
  connect(m_users.get(), &TUserWatch::userChanged, this, &THoroscopesWatch::onUser);
}

THoroscopesWatch::~THoroscopesWatch() { stopOpening(); }

void THoroscopesWatch::stopOpening() {
  if (m_opening) m_opening->stop.store(true, std::memory_order_relaxed);
}

void THoroscopesWatch::onUser(const TUser& user) {
  // Guests' rows are stored under the all-zero id that the data source reports without a session.
  const QString owner = user.id.isEmpty() ? m_db->getUserId() : user.id;
  if (owner == m_ownerId && m_rows) return;
  m_ownerId = owner;
  ++m_owner;
  m_pending.reset();
  stopOpening();  // a list being opened for the earlier owner is dropped
  m_rows = m_db->watchTable(kHoroscopesTable, {.where = QStringLiteral("user_id = ?"), .parameters = {owner}, .orderBy = QString(), .ascending = true});
  connect(m_rows.get(), &TRowsWatch::rowsChanged, this, &THoroscopesWatch::onRows);
  connect(m_rows.get(), &TRowsWatch::failed, this, &THoroscopesWatch::failed);
}

void THoroscopesWatch::onRows(const QList<TRow>& rows) {
  m_pending = rows;
  if (!m_busy) processNext();
}

namespace {

// Rows one worker opens at a time: parts enough for every core to take a few (so that one slow part does not
// hold the list back), few enough that the hand-overs cost nothing beside the opening.
constexpr qsizetype kHoroscopeOpenPartMin = 250;
constexpr int kHoroscopeOpenPartsPerCore = 4;

// One part opened: its horoscopes, in the order of its rows, and what the opening counted.
QList<THoroscope> horoscopesOpened(QList<TRow> rows, const THoroscopeOpener& opener, const std::atomic<bool>& stop,
                                   TOpenCounts& counts) {
  QList<THoroscope> horoscopes;
  horoscopes.reserve(rows.size());
  for (TRow& row : rows) {
    if (stop.load(std::memory_order_relaxed)) break;
    try {
      // Each row is let go once opened, here on the worker.
      horoscopes << THoroscope::fromJson(opener.open(std::exchange(row, TRow()), counts));
    } catch (const std::exception& error) {
      logger().data().e(QStringLiteral("Error parsing horoscope: ") + QString::fromUtf8(error.what()));
    }
  }
  return horoscopes;
}

}  // namespace

void THoroscopesWatch::processNext() {
  if (!m_pending) return;
  QList<TRow> rows = std::move(*m_pending);
  m_pending.reset();
  m_busy = true;
  continueWhileAlive(m_encryption->horoscopeOpener(m_ownerId), this,
                     [this, owner = m_owner, rows = std::move(rows)](QFuture<THoroscopeOpener> opener) mutable {
                       if (const std::exception_ptr error = errorOf(opener)) {
                         logger().data().e(QStringLiteral("Error reading horoscopes: ") + errorText(error));
                         finishOpening(owner, {});
                         return;
                       }
                       openOnWorkers(owner, std::move(rows), opener.result());
                     });
}

void THoroscopesWatch::openOnWorkers(int owner, QList<TRow> rows, const THoroscopeOpener& opener) {
  // The rows are opened on the global pool, a part per worker, and handed back to this thread once per part:
  // the list of a hundred thousand (after an import) keeps the window answering while it is opened.
  const qsizetype cores = std::max(1, QThread::idealThreadCount());
  const qsizetype partSize =
      std::max(kHoroscopeOpenPartMin, (rows.size() + cores * kHoroscopeOpenPartsPerCore - 1) / (cores * kHoroscopeOpenPartsPerCore));
  const qsizetype partCount = std::max<qsizetype>(1, (rows.size() + partSize - 1) / partSize);
  auto opening = std::make_shared<THoroscopeOpening>();
  opening->parts.resize(partCount);
  opening->left = int(partCount);
  m_opening = opening;
  const QPointer<THoroscopesWatch> alive(this);
  for (qsizetype part = 0; part < partCount; ++part) {
    QThreadPool::globalInstance()->start([alive, owner, opening, part, opener,
                                          rows = rows.mid(part * partSize, partSize)]() mutable {
      TOpenCounts counts;
      QList<THoroscope> opened = horoscopesOpened(std::move(rows), opener, opening->stop, counts);
      QCoreApplication* app = QCoreApplication::instance();
      if (!app) return;  // the application is going: nobody is left to take the list
      QMetaObject::invokeMethod(
          app,
          [alive, owner, opening, part, counts, opened = std::move(opened)]() mutable {
            opening->parts[part] = std::move(opened);
            opening->counts.attempts += counts.attempts;
            opening->counts.failures += counts.failures;
            if (--opening->left > 0 || !alive) return;
            alive->m_encryption->recordOpenings(opening->counts);
            QList<THoroscope> horoscopes;
            qsizetype total = 0;
            for (const QList<THoroscope>& done : std::as_const(opening->parts)) total += done.size();
            horoscopes.reserve(total);
            for (QList<THoroscope>& done : opening->parts) horoscopes.append(std::move(done));
            alive->finishOpening(owner, std::move(horoscopes));
          },
          Qt::QueuedConnection);
    });
  }
}

void THoroscopesWatch::finishOpening(int owner, QList<THoroscope> horoscopes) {
  m_busy = false;
  m_opening.reset();
  const QPointer<THoroscopesWatch> alive(this);
  if (owner == m_owner) emit horoscopesChanged(horoscopes);
  if (alive) processNext();  // a listener may have ended the watch
}

// ---- the repository

THoroscopeRepository::THoroscopeRepository(std::shared_ptr<TSQLDataSource> db, std::shared_ptr<TSessionDataSource> session,
                                           std::shared_ptr<TEncryptionService> encryption, QObject* parent)
    : QObject(parent), m_db(std::move(db)), m_session(std::move(session)), m_encryption(std::move(encryption)) {}

THoroscopeRepository::~THoroscopeRepository() = default;

QFuture<void> THoroscopeRepository::requireStored(const QString& id) {
  return m_db->execute(QStringLiteral("SELECT 1 FROM horoscopes WHERE id = ? LIMIT 1"), {id})
      .then([](const QList<TRow>& rows) {
        if (rows.isEmpty()) throw THoroscopeNotStoredException();
      });
}

QFuture<void> THoroscopeRepository::createHoroscope(const THoroscope& horoscope) {
  return guarded<void>([&] {
    return continueWhileAlive(encryptedRow(horoscope), this,
                              [this](const TRow& row) { return m_db->createRow(kHoroscopesTable, row); })
        .unwrap()
        .then([](const TRow&) {});
  });
}

namespace {

// Rows sealed and written at a time: small enough that neither the window nor memory notices a part, large
// enough that the hand-overs cost little beside the writing.
constexpr qsizetype kHoroscopeWritePart = 1000;
// Parts sealed or waiting for the database at a time: enough that the database always has the next one, few
// enough that memory holds only these.
constexpr qsizetype kHoroscopePartsInFlight = 4;

THoroscopeFields horoscopeFields(const THoroscope& h, const QString& userId) {
  return {.createdAt = h.createdAt(),
          .description = h.description(),
          .id = h.id(),
          .lastName = h.lastName(),
          .latitude = h.latitude(),
          .location = h.location(),
          .locationUnknown = h.locationUnknown(),
          .longitude = h.longitude(),
          .name = h.name(),
          .timeStamp = h.timeStamp(),
          .timeUnknown = h.timeUnknown(),
          .timezone = h.timezone(),
          .updatedAt = h.updatedAt(),
          .userId = userId};
}

}  // namespace

// An import under way: the parts handed on so far and those not yet written, oldest first.
struct THoroscopeImportRun {
  std::shared_ptr<TWriteStream> stream;
  THoroscopeSealer sealer;
  QString userId;
  QList<THoroscope> horoscopes;  // until every part is handed on
  qsizetype total = 0;
  std::function<bool(qsizetype, qsizetype)> progress;
  qsizetype handed = 0;
  qsizetype written = 0;
  QList<QPair<QFuture<void>, qsizetype>> unwritten;  // each part's write and its count
  bool stopped = false;
};

QFuture<TRow> THoroscopeRepository::encryptedRow(const THoroscope& h) {
  return m_encryption->buildEncryptedHoroscopeRow(horoscopeFields(h, m_db->getUserId()));
}

QFuture<bool> THoroscopeRepository::createHoroscopes(const QList<THoroscope>& horoscopes,
                                                     std::function<bool(qsizetype, qsizetype)> progress) {
  return guarded<bool>([&] {
    if (horoscopes.isEmpty()) return readyFuture(true);
    auto run = std::make_shared<THoroscopeImportRun>();
    run->userId = m_db->getUserId();
    run->horoscopes = horoscopes;
    run->total = horoscopes.size();
    run->progress = std::move(progress);
    return continueWhileAlive(m_encryption->horoscopeSealer(run->userId), this,
                              [this, run](const THoroscopeSealer& sealer) {
                                run->sealer = sealer;
                                run->stream = m_db->openWriteStream();
                                return continueWhileAlive(repeatWhileAlive(this, [this, run](int) { return writeNextPart(run); }),
                                                          this, [run]() -> QFuture<bool> {
                                                            if (run->stopped) return readyFuture(false);
                                                            return run->stream->commit().then([] { return true; });
                                                          })
                                    .unwrap();
                              })
        .unwrap();
  });
}

QFuture<bool> THoroscopeRepository::writeNextPart(const std::shared_ptr<THoroscopeImportRun>& run) {
  const qsizetype total = run->total;
  if (run->progress && !run->progress(run->written, total)) {
    // Rolled back: the stored horoscopes stay as they were.
    run->stopped = true;
    run->stream->abort();
    return readyFuture(false);
  }
  if (run->handed < total && run->unwritten.size() < kHoroscopePartsInFlight) {
    // A worker seals the part and hands it to the stream: the database writes one part while others are
    // sealed, and no part waits for a turn of this thread.
    const QList<THoroscope> part = run->horoscopes.mid(run->handed, kHoroscopeWritePart);
    run->handed += part.size();
    // Every part handed on: the caller's records are no longer needed here, and are freed with the caller's.
    if (run->handed == total) run->horoscopes = {};
    // Both futures finish on this thread, where the unwrapping attaches to them.
    QFuture<void> written = finishedOnUiThread(QtConcurrent::run([part, sealer = run->sealer, userId = run->userId, stream = run->stream] {
                              QList<TRowWrite> writes;
                              writes.reserve(part.size());
                              for (const THoroscope& h : part)
                                writes << TRowWrite::create(kHoroscopesTable, sealer.seal(horoscopeFields(h, userId)));
                              return stream->write(writes);
                            })).unwrap();
    run->unwritten.append({written, part.size()});
    return readyFuture(true);
  }
  if (run->unwritten.isEmpty()) return readyFuture(false);  // every part written: the commit follows
  const auto [oldest, count] = run->unwritten.takeFirst();
  return continueWhileAlive(oldest, this, [run, count = count] {
    run->written += count;
    return true;
  });
}

QFuture<void> THoroscopeRepository::updateHoroscope(const THoroscope& horoscope) {
  return guarded<void>([&] {
    const QString id = horoscope.id();
    return continueWhileAlive(encryptedRow(horoscope), this,
                              [this, id](const TRow& row) {
                                return continueWhileAlive(requireStored(id), this, [this, row, id] {
                                         return m_db->updateRow(row, kHoroscopesTable, {{QStringLiteral("id"), id}});
                                       })
                                    .unwrap();
                              })
        .unwrap()
        .then([](const std::optional<TRow>&) {});
  });
}

QFuture<void> THoroscopeRepository::deleteHoroscope(const THoroscope& horoscope) {
  return guarded<void>([&] {
    const QString id = horoscope.id();
    return continueWhileAlive(requireStored(id), this, [this, id] { return m_db->deleteRow(kHoroscopesTable, id); })
        .unwrap();
  });
}

QFuture<void> THoroscopeRepository::deleteAllHoroscopes() {
  return guarded<void>([&] { return m_db->deleteAllRows(kHoroscopesTable); });
}

std::unique_ptr<THoroscopesWatch> THoroscopeRepository::listenToHoroscopes() {
  return std::make_unique<THoroscopesWatch>(m_db, *m_session, m_encryption);
}

const TProvider<THoroscopeRepository> horoscopeRepositoryProvider{
    "horoscopeRepositoryProvider", [](TServiceContainer& c) {
      return std::make_shared<THoroscopeRepository>(c.readShared(powerSyncDataSourceProvider),
                                                    c.readShared(powerSyncSessionProvider),
                                                    c.readShared(encryptionServiceProvider));
    }};
