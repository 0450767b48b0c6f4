#include "features/horoscopes/data/horoscope.repository.h"

#include <QPointer>
#include <QSet>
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

// One reading of the owner's list: the parts read so far and their pieces opened on workers, read and written
// on the UI thread only; the workers read `opener` and `stop`.
struct THoroscopeOpening {
  int owner = 0;
  THoroscopeOpener opener;
  qsizetype count = 0;     // the owner's rows when the table last changed
  qsizetype partSize = 0;  // rows read at a time
  qsizetype nextOffset = 0;
  bool reading = false;  // a part's read is under way
  bool allRead = false;
  bool failed = false;
  int partsOpening = 0;             // parts whose pieces are not all back
  QList<int> piecesLeft;            // per part
  QList<QList<THoroscope>> pieces;  // in row order
  TOpenCounts counts;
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
  stopOpening();  // a list being read for the earlier owner is dropped
  // The watch only tells that the table changed (and how many rows the owner has): the rows themselves are
  // read in parts.
  m_rows = m_db->watchTable(kHoroscopesTable, {.where = QStringLiteral("user_id = ?"),
                                               .parameters = {owner},
                                               .orderBy = QString(),
                                               .ascending = true,
                                               .columns = QStringLiteral("count(*) AS total")});
  connect(m_rows.get(), &TRowsWatch::rowsChanged, this, &THoroscopesWatch::onCount);
  connect(m_rows.get(), &TRowsWatch::failed, this, &THoroscopesWatch::failed);
}

void THoroscopesWatch::onCount(const QList<TRow>& rows) {
  m_pending = rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("total")).toLongLong();
  if (!m_busy) processNext();
}

namespace {

// Rows read at a time: a sixteenth of the list, so that the raw rows held at once (about 3.5 kB each) stay a
// small share of what the list keeps, but never so few that the reads' round trips count.
constexpr qsizetype kHoroscopeReadPartMin = 500;
constexpr qsizetype kHoroscopeReadParts = 16;
// Parts opening at a time: one opened while the next is read.
constexpr int kHoroscopePartsOpening = 2;
// Rows one worker opens at a time.
constexpr qsizetype kHoroscopeOpenPieceMin = 64;

// One piece opened: its horoscopes, in the order of its rows, and what the opening counted.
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
  const qsizetype count = *m_pending;
  m_pending.reset();
  m_busy = true;
  continueWhileAlive(m_encryption->horoscopeOpener(m_ownerId), this,
                     [this, owner = m_owner, count](QFuture<THoroscopeOpener> opener) {
                       if (const std::exception_ptr error = errorOf(opener)) {
                         logger().data().e(QStringLiteral("Error reading horoscopes: ") + errorText(error));
                         finishOpening(owner, QList<THoroscope>());
                         return;
                       }
                       startReading(owner, count, opener.result());
                     });
}

void THoroscopesWatch::startReading(int owner, qsizetype count, const THoroscopeOpener& opener) {
  auto opening = std::make_shared<THoroscopeOpening>();
  opening->owner = owner;
  opening->opener = opener;
  opening->count = count;
  opening->partSize = std::max(kHoroscopeReadPartMin, (count + kHoroscopeReadParts - 1) / kHoroscopeReadParts);
  opening->allRead = count <= 0;
  opening->stop = owner != m_owner;
  m_opening = opening;
  advance(opening);
}

void THoroscopesWatch::advance(const std::shared_ptr<THoroscopeOpening>& opening) {
  if (!opening->allRead && !opening->stop.load(std::memory_order_relaxed)) {
    readNextPart(opening);
    return;
  }
  if (opening->reading || opening->partsOpening > 0) return;
  m_encryption->recordOpenings(opening->counts);
  if (opening->failed) {
    finishOpening(opening->owner, std::nullopt);
    return;
  }
  QList<THoroscope> horoscopes;
  qsizetype total = 0;
  for (const QList<THoroscope>& piece : std::as_const(opening->pieces)) total += piece.size();
  horoscopes.reserve(total);
  for (QList<THoroscope>& piece : opening->pieces) horoscopes.append(std::move(piece));
  if (opening->piecesLeft.size() > 1) {
    // The table may have changed between the parts' reads: a row the sync rewrote (INSERT OR REPLACE) moves to
    // the end and can be met again. The list read after that change has it right; this one lists no row twice.
    QSet<QString> seen;
    seen.reserve(horoscopes.size());
    horoscopes.removeIf([&seen](const THoroscope& h) {
      const qsizetype before = seen.size();
      seen.insert(h.id());
      return seen.size() == before;
    });
  }
  finishOpening(opening->owner, std::move(horoscopes));
}

void THoroscopesWatch::readNextPart(const std::shared_ptr<THoroscopeOpening>& opening) {
  if (opening->reading || opening->partsOpening >= kHoroscopePartsOpening) return;
  opening->reading = true;
  const qsizetype offset = opening->nextOffset;
  opening->nextOffset += opening->partSize;
  // No order is asked for: the parts follow the database's own order of the rows, as one read would.
  continueWhileAlive(m_db->execute(QStringLiteral("SELECT * FROM horoscopes WHERE user_id = ? LIMIT ? OFFSET ?"),
                                   {m_ownerId, opening->partSize, offset}),
                     this, [this, opening](QFuture<QList<TRow>> read) {
                       opening->reading = false;
                       if (const std::exception_ptr error = errorOf(read)) {
                         logger().data().w(QStringLiteral("Error reading horoscopes: ") + errorText(error));
                         opening->failed = true;
                         opening->allRead = true;
                       } else {
                         QList<TRow> rows = read.result();
                         opening->allRead = rows.size() < opening->partSize || opening->nextOffset >= opening->count;
                         if (!opening->stop.load(std::memory_order_relaxed)) openPart(opening, std::move(rows));
                       }
                       advance(opening);
                     });
}

void THoroscopesWatch::openPart(const std::shared_ptr<THoroscopeOpening>& opening, QList<TRow> rows) {
  if (rows.isEmpty()) return;
  // Pieces for every core, handed back to this thread once each (no future): the list of a hundred thousand
  // (after an import) keeps the window answering while it is opened.
  const qsizetype cores = std::max(1, QThread::idealThreadCount());
  const qsizetype pieceSize = std::max(kHoroscopeOpenPieceMin, (rows.size() + cores - 1) / cores);
  const qsizetype pieceCount = (rows.size() + pieceSize - 1) / pieceSize;
  const qsizetype part = opening->piecesLeft.size();
  const qsizetype first = opening->pieces.size();
  opening->piecesLeft << int(pieceCount);
  opening->pieces.resize(first + pieceCount);
  ++opening->partsOpening;
  const QPointer<THoroscopesWatch> alive(this);
  for (qsizetype piece = 0; piece < pieceCount; ++piece) {
    QThreadPool::globalInstance()->start([alive, opening, part, index = first + piece,
                                          rows = rows.mid(piece * pieceSize, pieceSize)]() mutable {
      TOpenCounts counts;
      QList<THoroscope> opened = horoscopesOpened(std::move(rows), opening->opener, opening->stop, counts);
      QCoreApplication* app = QCoreApplication::instance();
      if (!app) return;  // the application is going: nobody is left to take the list
      QMetaObject::invokeMethod(
          app,
          [alive, opening, part, index, counts, opened = std::move(opened)]() mutable {
            opening->pieces[index] = std::move(opened);
            opening->counts.attempts += counts.attempts;
            opening->counts.failures += counts.failures;
            if (--opening->piecesLeft[part] == 0) --opening->partsOpening;
            if (alive) alive->advance(opening);
          },
          Qt::QueuedConnection);
    });
  }
}

void THoroscopesWatch::finishOpening(int owner, std::optional<QList<THoroscope>> horoscopes) {
  m_busy = false;
  m_opening.reset();
  const QPointer<THoroscopesWatch> alive(this);
  if (owner == m_owner && horoscopes) emit horoscopesChanged(*horoscopes);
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

std::unique_ptr<TStoredHoroscopeWatch> THoroscopeRepository::watchStoredHoroscope(const QString& id) {
  return std::make_unique<TStoredHoroscopeWatch>(
      m_db->watchTable(kHoroscopesTable, {.where = QStringLiteral("id = ?"), .parameters = {id}}), m_encryption);
}

// ---- one stored horoscope

TStoredHoroscopeWatch::TStoredHoroscopeWatch(QObject* parent) : QObject(parent) {}

TStoredHoroscopeWatch::TStoredHoroscopeWatch(std::unique_ptr<TRowsWatch> rows,
                                             std::shared_ptr<TEncryptionService> encryption, QObject* parent)
    : QObject(parent), m_rows(std::move(rows)), m_encryption(std::move(encryption)) {
  connect(m_rows.get(), &TRowsWatch::rowsChanged, this, &TStoredHoroscopeWatch::onRows);
}

TStoredHoroscopeWatch::~TStoredHoroscopeWatch() = default;

void TStoredHoroscopeWatch::onRows(const QList<TRow>& rows) {
  const quint64 delivery = ++m_delivery;
  if (rows.isEmpty()) {
    emit storedChanged(false, std::nullopt);
    return;
  }
  continueWhileAlive(m_encryption->decryptHoroscopeRow(rows.first()), this, [this, delivery](QFuture<TRow> opened) {
    if (delivery != m_delivery) return;
    std::optional<THoroscope> horoscope;
    if (const std::exception_ptr error = errorOf(opened)) {
      logger().data().w(QStringLiteral("The stored horoscope could not be opened: ") + errorText(error));
    } else if (const TRow row = opened.result();
               !row.value(QStringLiteral("time_stamp")).isNull() && !row.value(QStringLiteral("timezone")).isNull()) {
      // Sealed values that did not open leave their plain columns empty: such a record is no reading of the row.
      horoscope = THoroscope::fromJson(row);
    }
    emit storedChanged(true, horoscope);
  });
}

const TProvider<THoroscopeRepository> horoscopeRepositoryProvider{
    "horoscopeRepositoryProvider", [](TServiceContainer& c) {
      return std::make_shared<THoroscopeRepository>(c.readShared(powerSyncDataSourceProvider),
                                                    c.readShared(powerSyncSessionProvider),
                                                    c.readShared(encryptionServiceProvider));
    }};
