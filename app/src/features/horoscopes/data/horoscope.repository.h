// The only code that reads and writes table "horoscopes": sealed rows through the encryption service, and the
// live list of the current owner's horoscopes. Every failure reaches the caller.
#pragma once

#include <QFuture>
#include <functional>
#include <QList>
#include <QObject>
#include <memory>

#include "data/database/account.data_source.h"
#include "data/database/sql.data_source.h"
#include "features/horoscopes/data/horoscope.model.h"
#include "core/providers/service_container.h"
#include "core/locale/translatable.h"

class TEncryptionService;
class THoroscopeOpener;
struct THoroscopeImportRun;

// An update or deletion of a horoscope that has no stored row (one opened from a link, or deleted meanwhile).
class THoroscopeNotStoredException : public TTranslatableException {
 public:
  THoroscopeNotStoredException();
};

// The live list of the owner's horoscopes: the stored rows at once, then after every change of the table and
// every change of the signed-in user. Destroying it ends the list.
class THoroscopesWatch : public QObject {
  Q_OBJECT
 public:
  THoroscopesWatch(std::shared_ptr<TSQLDataSource> db, TSessionDataSource& session,
                   std::shared_ptr<TEncryptionService> encryption, QObject* parent = nullptr);
  ~THoroscopesWatch() override;

 signals:
  // In the order the database gives the rows; rows that cannot be read are left out (and logged).
  void horoscopesChanged(const QList<THoroscope>& horoscopes);
  // The table cannot be watched.
  void failed(const QString& error);

 private:
  void onUser(const TUser& user);
  // The table changed: `rows` holds how many rows the owner has.
  void onCount(const QList<TRow>& rows);
  void processNext();
  // Reads the owner's rows a part at a time, each part opened on workers while the next is read, so that only
  // a part or two of raw rows are held at once; publishes once every part is opened.
  void startReading(int owner, qsizetype count, const THoroscopeOpener& opener);
  void readNextPart(const std::shared_ptr<struct THoroscopeOpening>& opening);
  void openPart(const std::shared_ptr<struct THoroscopeOpening>& opening, QList<TRow> rows);
  void advance(const std::shared_ptr<struct THoroscopeOpening>& opening);
  // Publishes the list opened for `owner` unless the owner changed meanwhile (none after a failed read), then
  // reads again if the table changed meanwhile.
  void finishOpening(int owner, std::optional<QList<THoroscope>> horoscopes);
  void stopOpening();

  std::shared_ptr<TSQLDataSource> m_db;
  std::shared_ptr<TEncryptionService> m_encryption;
  std::unique_ptr<TUserWatch> m_users;
  std::unique_ptr<TRowsWatch> m_rows;
  QString m_ownerId;
  int m_owner = 0;  // counts owner switches: a list read for an earlier owner is dropped
  bool m_busy = false;
  std::optional<qsizetype> m_pending;  // the table changed while a list was read: its newest row count
  std::shared_ptr<struct THoroscopeOpening> m_opening;  // the rows being read and opened
};

// The stored row of one horoscope, opened: now and after every change of the table. `stored` tells whether a
// row has the id; `horoscope` is its record, absent when the row's moment does not open with the keys at hand.
// Deliveries are reported in the order the table gave them: a newer one drops an older one still opening.
class TStoredHoroscopeWatch : public QObject {
  Q_OBJECT
 public:
  // Reports nothing by itself (a test delivers).
  explicit TStoredHoroscopeWatch(QObject* parent = nullptr);
  TStoredHoroscopeWatch(std::unique_ptr<TRowsWatch> rows, std::shared_ptr<TEncryptionService> encryption,
                        QObject* parent = nullptr);
  ~TStoredHoroscopeWatch() override;

 signals:
  void storedChanged(bool stored, const std::optional<THoroscope>& horoscope);

 private:
  void onRows(const QList<TRow>& rows);

  std::unique_ptr<TRowsWatch> m_rows;
  std::shared_ptr<TEncryptionService> m_encryption;
  quint64 m_delivery = 0;
};

class THoroscopeRepository : public QObject {
  Q_OBJECT
 public:
  // `session` tells the live lists the signed-in user; it is the local database's in the app.
  THoroscopeRepository(std::shared_ptr<TSQLDataSource> db, std::shared_ptr<TSessionDataSource> session,
                       std::shared_ptr<TEncryptionService> encryption, QObject* parent = nullptr);
  ~THoroscopeRepository() override;

  // The row's owner is whoever the data source reports now, never the record's userId.
  QFuture<void> createHoroscope(const THoroscope& horoscope);
  // Many at once, in one transaction: all or none. The rows are sealed on workers and written a part at a time,
  // reporting the count written to `progress`, which answers false to stop; stopped, nothing is stored and the
  // answer is false. The local database does nothing else until the commit.
  QFuture<bool> createHoroscopes(const QList<THoroscope>& horoscopes,
                                 std::function<bool(qsizetype written, qsizetype total)> progress = {});
  // Rewrites every stored column of the row with that id, user_id included. Fails with
  // THoroscopeNotStoredException when no row has that id.
  QFuture<void> updateHoroscope(const THoroscope& horoscope);
  // Fails with THoroscopeNotStoredException when no row has that id.
  QFuture<void> deleteHoroscope(const THoroscope& horoscope);
  // Every row the data source shows under "horoscopes".
  QFuture<void> deleteAllHoroscopes();
  std::unique_ptr<THoroscopesWatch> listenToHoroscopes();
  // The stored horoscope with that id, now and after every change of the table.
  std::unique_ptr<TStoredHoroscopeWatch> watchStoredHoroscope(const QString& id);

 private:
  QFuture<TRow> encryptedRow(const THoroscope& horoscope);
  // Hands the next part to a worker, or waits for the oldest part's write; false once every part is written or
  // the progress stopped it.
  QFuture<bool> writeNextPart(const std::shared_ptr<THoroscopeImportRun>& run);
  // Fails with THoroscopeNotStoredException when no row has the id.
  QFuture<void> requireStored(const QString& id);

  std::shared_ptr<TSQLDataSource> m_db;
  std::shared_ptr<TSessionDataSource> m_session;
  std::shared_ptr<TEncryptionService> m_encryption;
};

extern const TProvider<THoroscopeRepository> horoscopeRepositoryProvider;
