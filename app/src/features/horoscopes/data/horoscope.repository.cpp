#include "features/horoscopes/data/horoscope.repository.h"

#include <QPointer>
#include <QPromise>
#include <QTimer>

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

// ---- the live list

THoroscopesWatch::THoroscopesWatch(std::shared_ptr<TSQLDataSource> db, TSessionDataSource& session,
                                   std::shared_ptr<TEncryptionService> encryption, QObject* parent)
    : QObject(parent), m_db(std::move(db)), m_encryption(std::move(encryption)), m_users(session.userStream()) {
  connect(m_users.get(), &TUserWatch::userChanged, this, &THoroscopesWatch::onUser);
}

THoroscopesWatch::~THoroscopesWatch() = default;

void THoroscopesWatch::onUser(const TUser& user) {
  // Guests' rows are stored under the all-zero id that the data source reports without a session.
  const QString owner = user.id.isEmpty() ? m_db->getUserId() : user.id;
  if (owner == m_ownerId && m_rows) return;
  m_ownerId = owner;
  ++m_owner;
  m_pending.reset();
  m_rows = m_db->watchTable(kHoroscopesTable, {.where = QStringLiteral("user_id = ?"), .parameters = {owner}, .orderBy = QString(), .ascending = true});
  connect(m_rows.get(), &TRowsWatch::rowsChanged, this, &THoroscopesWatch::onRows);
  connect(m_rows.get(), &TRowsWatch::failed, this, &THoroscopesWatch::failed);
}

void THoroscopesWatch::onRows(const QList<TRow>& rows) {
  m_pending = rows;
  if (!m_busy) processNext();
}

void THoroscopesWatch::processNext() {
  if (!m_pending) return;
  const QList<TRow> rows = std::move(*m_pending);
  m_pending.reset();
  m_busy = true;
  QList<QFuture<THoroscope>> reads;
  reads.reserve(rows.size());
  for (const TRow& row : rows) {
    reads << guarded<THoroscope>([&] {
      return m_encryption->decryptHoroscopeRow(TRow(row)).then([](const TRow& plain) { return THoroscope::fromJson(plain); });
    });
  }
  const auto publish = [this, owner = m_owner](const QList<QFuture<THoroscope>>& done) {
    QList<THoroscope> horoscopes;
    horoscopes.reserve(done.size());
    for (QFuture<THoroscope> read : done) {
      if (const std::exception_ptr error = errorOf(read)) {
        logger().data().e(QStringLiteral("Error parsing horoscope: ") + errorText(error));
        continue;
      }
      horoscopes << read.result();
    }
    m_busy = false;
    const QPointer<THoroscopesWatch> alive(this);
    if (owner == m_owner) emit horoscopesChanged(horoscopes);
    if (alive) processNext();  // a listener may have ended the watch
  };
  if (reads.isEmpty()) {
    publish({});
    return;
  }
  // The watch goes when its listener starts over (another user, the end of the list).
  continueWhileAlive(QtFuture::whenAll(reads.begin(), reads.end()), this, publish);
}

// ---- the repository

THoroscopeRepository::THoroscopeRepository(std::shared_ptr<TSQLDataSource> db, std::shared_ptr<TSessionDataSource> session,
                                           std::shared_ptr<TEncryptionService> encryption, QObject* parent)
    : QObject(parent), m_db(std::move(db)), m_session(std::move(session)), m_encryption(std::move(encryption)) {}

THoroscopeRepository::~THoroscopeRepository() = default;

QFuture<TRow> THoroscopeRepository::encryptedRow(const THoroscope& h) {
  return m_encryption->buildEncryptedHoroscopeRow({.createdAt = h.createdAt(),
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
                                                   .userId = m_db->getUserId()});
}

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
constexpr qsizetype kHoroscopeSealChunk = 500;
}  // namespace

QFuture<bool> THoroscopeRepository::createHoroscopes(const QList<THoroscope>& horoscopes,
                                                     std::function<bool(qsizetype, qsizetype)> progress) {
  return guarded<bool>([&] {
    auto writes = std::make_shared<QList<TRowWrite>>();
    auto stopped = std::make_shared<bool>(false);
    writes->reserve(horoscopes.size());
    const qsizetype total = horoscopes.size();
    QFuture<void> sealed = repeatWhileAlive(this, [this, horoscopes, writes, stopped, total, progress](int) -> QFuture<bool> {
      if (progress && !progress(writes->size(), total)) {
        *stopped = true;
        return readyFuture(false);
      }
      if (writes->size() >= total) return readyFuture(false);
      QList<QFuture<TRow>> rows;
      for (qsizetype i = writes->size(); i < std::min(total, writes->size() + kHoroscopeSealChunk); ++i)
        rows << encryptedRow(horoscopes[i]);
      return continueWhileAlive(QtFuture::whenAll(rows.begin(), rows.end()), this,
                                [this, writes](const QList<QFuture<TRow>>& done) {
                                  for (QFuture<TRow> row : done)
                                    writes->append({.kind = TRowWrite::Kind::create, .table = kHoroscopesTable, .row = row.result()});
                                  // The next chunk after a turn of the event loop, so that the window answers.
                                  auto turn = std::make_shared<QPromise<bool>>();
                                  turn->start();
                                  QTimer::singleShot(0, this, [turn] {
                                    turn->addResult(true);
                                    turn->finish();
                                  });
                                  return turn->future();
                                })
          .unwrap();
    });
    return continueWhileAlive(sealed, this, [this, writes, stopped] {
             if (*stopped) return readyFuture(false);
             QList<TRowWrite> all = std::move(*writes);
             writes->clear();
             return m_db->writeBatch(all).then([] { return true; });
           })
        .unwrap();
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
