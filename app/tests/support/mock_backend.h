// Data sources whose every operation a test scripts with gmock, one per interface.
#pragma once

#include <gmock/gmock.h>

#include "data/database/account.data_source.h"
#include "data/database/functions.data_source.h"
#include "data/database/sql.data_source.h"

// Every method needs a scripted action when its result matters: gmock otherwise returns a
// default-constructed value, and a default QFuture counts as cancelled, so a continuation attached
// with then() is not run. `override` makes a changed interface signature fail to compile here.
class MockRows : public TSQLDataSource {
 public:
  MOCK_METHOD(QString, getUserId, (), (const, override));
  MOCK_METHOD(QFuture<TRow>, createRow, (const QString&, const TRow&), (override));
  MOCK_METHOD(QFuture<std::optional<TRow>>, updateRow, (const TRow&, const QString&, const TCondition&), (override));
  MOCK_METHOD(QFuture<void>, upsertRow, (const TRow&, const QString&, const TCondition&), (override));
  MOCK_METHOD(QFuture<void>, deleteRow, (const QString&, const QString&), (override));
  MOCK_METHOD(QFuture<void>, deleteAllRows, (const QString&), (override));
  MOCK_METHOD(QFuture<void>, writeBatch, (const QList<TRowWrite>&), (override));
  MOCK_METHOD(QFuture<QList<TRow>>, execute, (const QString&, const QVariantList&), (override));
  // The returned pointer can only be moved, so one prepared watch serves a single call; for
  // repeated calls script a lambda that makes a new one.
  MOCK_METHOD(std::unique_ptr<TRowsWatch>, watchTable, (const QString&, const TWatchOptions&), (override));
};

// Keeps no state: a scripted signIn does not change what isSignedIn, getUserId or userStream
// answer, so a test scripts them to agree. Unscripted, they give false, an empty string and a null
// pointer.
class MockSession : public TSessionDataSource {
 public:
  MOCK_METHOD(bool, isSignedIn, (), (const, override));
  MOCK_METHOD(QString, getUserId, (), (const, override));
  MOCK_METHOD(std::unique_ptr<TUserWatch>, userStream, (), (override));
  MOCK_METHOD(QFuture<TUser>, signIn, (const QString&, const QString&), (override));
  MOCK_METHOD(QFuture<TUser>, signUp, (const QString&, const QString&, bool), (override));
  MOCK_METHOD(QFuture<void>, completeSignup, (const QString&), (override));
  MOCK_METHOD(QFuture<void>, signOut, (), (override));
  MOCK_METHOD(QFuture<void>, refreshSession, (), (override));
};

class MockAccount : public TAccountDataSource {
 public:
  // The argument is an optional, so an expectation can tell a call with std::nullopt from one with
  // an address.
  MOCK_METHOD(QFuture<void>, requestPasswordReset, (const std::optional<QString>&), (override));
  MOCK_METHOD(QFuture<void>, resetPassword, (const QString&, const QString&), (override));
  MOCK_METHOD(QFuture<void>, requestEmailChange, (), (override));
  MOCK_METHOD(QFuture<void>, requestEmailChangeVerification, (const QString&, const QString&), (override));
  MOCK_METHOD(QFuture<void>, completeEmailChange, (const QString&), (override));
  MOCK_METHOD(QFuture<void>, requestAccountDeletion, (), (override));
  MOCK_METHOD(QFuture<void>, completeAccountDeletion, (const QString&), (override));
};

class MockGuestData : public TGuestDataSource {
 public:
  // Script a finished future holding the bool, since the default one has no result to read.
  MOCK_METHOD(QFuture<bool>, hasLocalData, (), (override));
  MOCK_METHOD(QFuture<void>, deleteLocalData, (), (override));
  MOCK_METHOD(QFuture<void>, copyLocalDataToSynced, (), (override));
};

class MockFeedback : public TFeedbackDataSource {
 public:
  // Both arguments are references; a test that checks them after the call has to copy them in its
  // action.
  MOCK_METHOD(QFuture<void>, sendFeedback, (const QString&, const QByteArray&), (override));
};
