// Shared pieces of the horoscope tests: sample records, and a guest's local database with the encryption
// service and the repository, whose backend client (and so the signed-in user) the test scripts.
#pragma once

#include <QPointer>
#include <QStringList>
#include <memory>

#include "features/horoscopes/data/horoscope.model.h"
#include "features/horoscopes/data/horoscope.repository.h"
#include "support/mock_backend.h"
#include "support/test_services.h"
#include "support/test_support.h"

// A natal horoscope at 12:00 local in Berlin unless the test says otherwise.
THoroscope makeHoroscope(const QString& name, const TAstroDateTime& timeStamp = TAstroDateTime(1990, 6, 15, 12, 0),
                         const QString& timezone = QStringLiteral("Europe/Berlin"), const QString& lastName = {});

// Every byte of the database files (with its journal) in the folder, for checks that nothing is kept plain.
QByteArray databaseFileBytes(const QString& folder);

// Every horoscope list a watch delivered.
struct THoroscopeFeed : QObject {
  explicit THoroscopeFeed(std::unique_ptr<THoroscopesWatch> w);
  QStringList names(int delivery = -1) const;
  std::unique_ptr<THoroscopesWatch> watch;
  QList<QList<THoroscope>> deliveries;
};

class HoroscopeDatabase : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The data source, the device key and the repository over the support directory as it is now.
  void open();
  // Tells every user watch of the backend client about a new user (and the data source reports its id).
  void signIn(const QString& userId);
  QList<TRow> rows(const QString& sql, const QVariantList& values = {}) { return await(db->execute(sql, values)); }

  TTempDataDir dir;
  TLocalServices services;
  std::shared_ptr<TSecureStorageDataSource>& secureStorage = services.secureStorage;
  std::shared_ptr<TAppSettingsRepository>& settings = services.appSettings;
  std::shared_ptr<::testing::NiceMock<MockSession>> backend;
  std::shared_ptr<TLocalEncryptionKeyRepository>& localKeys = services.localKeys;
  std::shared_ptr<TUserEncryptionKeyRepository>& userKeys = services.userKeys;
  std::shared_ptr<TEncryptionService>& encryption = services.encryption;
  std::shared_ptr<TPowerSyncDataSource>& db = services.powerSync;
  std::shared_ptr<THoroscopeRepository> repository;
  QString userId;  // empty: a guest
  QList<QPointer<TUserWatch>> userWatches;
};
