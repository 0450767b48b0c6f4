// Seals and opens the private values of horoscopes, chat titles and chat messages. A registered user's rows
// use the user's keyring (bytea hex texts), every other row the device key with the device id as owner
// (base64 texts). Owner, table, plain column and row id are bound to each value, so a value moved to another
// row, column, table or owner does not open.
#pragma once

#include "data/database/sql.data_source.h"
#include "data/security/data/crypto_utils.h"
#include "astro/dates/astro_date.h"

#include <QFuture>
#include <QObject>
#include <memory>
#include <optional>
#include <stdexcept>

class TUserEncryptionKeyRepository;
class TLocalEncryptionKeyRepository;
class TLocalEncryptionHealthService;
struct TEncryptedTable;

// No key at hand for the owner of a value to seal.
class TMissingEncryptionKey : public std::runtime_error {
 public:
  TMissingEncryptionKey() : std::runtime_error("Missing encryption key") {}
};

// The values of one horoscope to seal, with the row's id, owner and times.
struct THoroscopeFields {
  TAstroDateTime createdAt;
  std::optional<QString> description;
  QString id;
  std::optional<QString> lastName;
  double latitude = 0;
  QString location;
  bool locationUnknown = false;
  double longitude = 0;
  QString name;
  TAstroDateTime timeStamp;
  bool timeUnknown = false;
  QString timezone;
  TAstroDateTime updatedAt;
  QString userId;
};

// Seals horoscope rows for one owner with the key it was made with: a value, usable on any thread (an
// import seals on workers).
class THoroscopeSealer {
 public:
  // The row TEncryptionService::buildEncryptedHoroscopeRow gives, owned by the sealer's user.
  TRow seal(const THoroscopeFields& fields) const;

 private:
  friend class TEncryptionService;
  QString m_userId;
  QByteArray m_key;
  QString m_ownerId;  // bound to every value
  TEncoding m_encoding = TEncoding::base64;
};

// How many device-key values an opening tried and how many of those did not open, for the health service.
struct TOpenCounts {
  int attempts = 0;
  int failures = 0;
};

// Opens horoscope rows of one owner with the keys at hand when it was made: a value, usable on any thread (the
// live list opens on workers). What it counts is recorded on the UI thread with TEncryptionService::recordOpenings.
class THoroscopeOpener {
 public:
  // As TEncryptionService::decryptHoroscopeRow for a row of the opener's owner; a row of another owner, or
  // any row when there was no key, is given back as it is.
  TRow open(TRow row, TOpenCounts& counts) const;

 private:
  friend class TEncryptionService;
  enum class Mode { none, user, local };
  QString m_userId;
  QList<QByteArray> m_keys;  // the first seals; all may open
  Mode m_mode = Mode::none;
  // Per sealed field, the associated data up to the row id: "<owner>:<table>:<plain column>:"
  QList<QByteArray> m_aadPrefixes;
};

class TEncryptionService : public QObject {
  Q_OBJECT
 public:
  // The device-key outcomes are counted in `localHealth` when there is one.
  TEncryptionService(std::shared_ptr<TUserEncryptionKeyRepository> userKeys,
                     std::shared_ptr<TLocalEncryptionKeyRepository> localKeys,
                     std::shared_ptr<TLocalEncryptionHealthService> localHealth, QObject* parent = nullptr);
  ~TEncryptionService() override;

  // "id", "user_id", "created_at", "updated_at" and the ten sealed columns; no plain column.
  // Fails with TMissingEncryptionKey without a key for the owner.
  QFuture<TRow> buildEncryptedHoroscopeRow(const THoroscopeFields& fields);
  // Seals rows of that user's horoscopes, many at a time; fails with TMissingEncryptionKey without a key.
  QFuture<THoroscopeSealer> horoscopeSealer(const QString& userId);
  // A copy with every plain column whose sealed column opens replaced (the two flags as booleans); the
  // others keep their values. Without a key for the owner the copy is the row.
  QFuture<TRow> decryptHoroscopeRow(const TRow& row);
  // Opens rows of that user's horoscopes, many at a time; without a key it gives rows back as they are.
  QFuture<THoroscopeOpener> horoscopeOpener(const QString& userId);
  // Counts the device-key openings of an opener in the health service.
  void recordOpenings(const TOpenCounts& counts);
  QFuture<QString> encryptChatTitle(const QString& chatId, const std::optional<QString>& title, const QString& userId);
  QFuture<TRow> decryptChatRow(const TRow& row);
  QFuture<QString> encryptMessageContent(const std::optional<QString>& content, const QString& messageId,
                                         const QString& userId);
  // The stored text for "data_enc" of a message's data (JSON text).
  QFuture<QString> encryptMessageData(const QString& data, const QString& messageId, const QString& userId);
  // Message rows carry no owner: it is given. "content" and "data" come from their sealed columns; a row
  // without sealed data (written before the data was sealed) keeps its plain "data".
  QFuture<TRow> decryptMessageRow(const TRow& row, const QString& userId);

  // Present, not empty and not the all-zero id.
  static bool isRegisteredUser(const QString& userId);

 private:
  enum class Mode { user, local };
  struct CryptoContext {
    QList<QByteArray> keys;  // the first seals; all may open
    QString ownerId;
    TEncoding encoding;
    Mode mode;
  };

  QFuture<std::optional<CryptoContext>> contextForRow(const QString& userId);
  QFuture<QString> encryptOne(const QString& userId, const QString& table, const QString& column, const QString& rowId,
                              const std::optional<QString>& plaintext);
  QFuture<TRow> decryptColumns(const TRow& row, const QString& ownerUserId, const TEncryptedTable& table);

  std::shared_ptr<TUserEncryptionKeyRepository> m_userKeys;
  std::shared_ptr<TLocalEncryptionKeyRepository> m_localKeys;
  std::shared_ptr<TLocalEncryptionHealthService> m_localHealth;
};
