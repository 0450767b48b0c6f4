// Shared pieces of the accounts tests: a clock moved by hand, a connectivity check that answers from a
// script, and a backend whose session the test drives (sign-in held open until the test lets it finish).
#pragma once

#include <QFuture>
#include <QList>
#include <QPointer>
#include <QPromise>
#include <QStringList>
#include <functional>
#include <memory>

#include "data/powersync/powersync.data_source.h"
#include "core/shared_preferences/shared_prefs.data_source.h"
#include "core/app_settings/app_settings.repository.h"
#include "core/message/message.repository.h"
#include "features/authentication/data/user_role/user_role.repository.h"
#include "core/errors/error.service.h"
#include "features/authentication/data/authentication.repository.h"
#include "features/authentication/domain/bloc/authentication.notifier.h"
#include "core/secure_storage/secure_storage.data_source.h"
#include "data/supabase/backend_functions.h"
#include "data/supabase/supabase.data_source.h"
#include "core/loading/loading.notifier.h"
#include "data/security/data/local_encryption_key.repository.h"
#include "data/security/data/user_encryption_key.repository.h"
#include "data/security/domain/encryption.service.h"
#include "data/security/domain/local_encryption_health.service.h"
#include "data/security/domain/user_encryption_health.service.h"
#include "support/backend_process.h"
#include "support/mock_backend.h"
#include "support/test_services.h"
#include "support/test_support.h"
#include "core/utils/clock.h"
#include "data/connection/connection.h"

#include "core/utils/package_info.h"

// A left click at the middle of the widget, as a user makes it.
void clickCentre(QWidget* widget);

class TFakeClock : public TClock {
 public:
  std::unique_ptr<QObject> singleShot(int ms, QObject* context, std::function<void()> fire) override;
  // Moves time on and fires every timer that has come due, in order.
  void advance(int ms);
  // Timers waiting to fire.
  int pending() const;

 private:
  struct Pending {
    qint64 due;
    QPointer<QObject> handle;
    QPointer<QObject> context;
    std::function<void()> fire;
  };
  qint64 m_now = 0;
  QList<Pending> m_pending;
};

// A backend session the test drives. Calls are recorded in `calls` ("signIn", "signOut", ...).
class TScriptedSessionBackend : public ::testing::NiceMock<MockSession> {
 public:
  TScriptedSessionBackend();

  // Replaces the session's user and tells every user stream, as the backend's events do.
  void setUser(const TUser& user);
  // Sign-ins wait until finishHeldSignIn.
  bool holdSignIn = false;
  void finishHeldSignIn();
  // Registrations answer without a session (the address must be confirmed) unless this is false.
  bool confirmEmail = true;
  std::exception_ptr signInError;
  std::exception_ptr signOutError;
  std::exception_ptr refreshError;
  // Emitted to every user stream.
  void failStream(const std::exception_ptr& error);

  TUser user;
  QStringList calls;
  // User streams opened, and those that have given their first answer.
  int streams = 0;
  int firstAnswers = 0;

  static TUser userFor(const QString& email);

 private:
  QList<QPointer<TUserWatch>> m_watches;
  std::shared_ptr<QPromise<TUser>> m_held;
  TUser m_heldUser;
};

// The holder over the scripted backend, with roles in a guest's local database that the test fills.
class AccountsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void start();
  // Adds a role row to the local "user_roles" table.
  void grant(const QString& userId, const QString& role, const QString& createdAt = {});
  const TAuthenticationState& current() const { return notifier->state(); }
  QList<TAuthenticationStatus> statuses() const;
  // Waits until a watch of the roles table started now has its first rows: the reads and watches of the table
  // started before have answered by then, as one database thread answers them in order.
  void rolesRoundTrip();
  // Waits until every user stream has given its first answer and the holder has read that user's roles.
  void awaitFirstUsers();

  TTempDataDir dir;
  TLocalServices services;
  std::shared_ptr<TSharedPrefsDataSource>& preferences = services.sharedPrefs;
  std::shared_ptr<TAppSettingsRepository>& settings = services.appSettings;
  std::shared_ptr<TPowerSyncDataSource>& localDb = services.powerSync;
  std::shared_ptr<TScriptedSessionBackend> backend;
  // The backend's account requests, the guest data and the feedback, as the repository sees them.
  std::shared_ptr<::testing::NiceMock<MockAccount>> account = std::make_shared<::testing::NiceMock<MockAccount>>();
  std::shared_ptr<::testing::NiceMock<MockGuestData>> guestData = std::make_shared<::testing::NiceMock<MockGuestData>>();
  std::shared_ptr<::testing::NiceMock<MockFeedback>> feedback = std::make_shared<::testing::NiceMock<MockFeedback>>();
  std::shared_ptr<TAuthenticationRepository> repository;
  std::shared_ptr<TUserRoleRepository> roles;
  std::shared_ptr<TMessageRepository> messages;
  std::shared_ptr<TErrorService> err;
  std::shared_ptr<TFakeConnection> connection = std::make_shared<TFakeConnection>();
  std::shared_ptr<TFakeClock> clock = std::make_shared<TFakeClock>();
  std::shared_ptr<AuthenticationNotifier> notifier;
  QList<TAuthenticationState> published;
  QStringList posted;  // English texts of the user messages
};

// One client as start-up builds it, in the test's data folder, against the backend stand-in, with the
// holder on top. Its services are the global container's, as the screens and the guest copy read them.
class AccountFlow : public WithBackend<::testing::Test> {
 protected:
  void SetUp() override;
  void TearDown() override;
  const TAuthenticationState& current() const { return notifier->state(); }
  // Registers, confirms through the mailed link and signs in through the holder.
  void signUpAndIn(const QString& email, const QString& password = QStringLiteral("password1"));

  TTempDataDir dir;
  std::shared_ptr<TFakeConnection> connection = std::make_shared<TFakeConnection>();
  std::shared_ptr<TMessageRepository> messages = std::make_shared<TMessageRepository>();
  TLocalServices services;
  std::shared_ptr<TAppSettingsRepository>& settings = services.appSettings;
  std::shared_ptr<TSecureStorageDataSource>& secureStorage = services.secureStorage;
  std::shared_ptr<TSupabaseDataSource>& supabase = services.supabase;
  std::shared_ptr<TUserEncryptionKeyRepository>& userKeys = services.userKeys;
  std::shared_ptr<TLocalEncryptionKeyRepository>& localKeys = services.localKeys;
  std::shared_ptr<TLocalEncryptionHealthService>& localHealth = services.localHealth;
  std::shared_ptr<TPowerSyncDataSource>& ds = services.powerSync;
  std::shared_ptr<TAuthenticationRepository> repository;
  std::shared_ptr<TErrorService> err;
  std::shared_ptr<LoadingNotifier> loading = std::make_shared<LoadingNotifier>();
  std::shared_ptr<TPackageInfo> packageInfo = std::make_shared<TPackageInfo>();
  std::shared_ptr<AuthenticationNotifier> notifier;
  QStringList posted;
  // Every change of the global loading flag, in order.
  QList<bool> loadingSeen;
  // Switches of the local database between the guest's and the account's tables; a sign-out's last step.
  int schemaSwitches = 0;
  QMetaObject::Connection schemaWatch;

 private:
  TAuthenticationStatus m_status = TAuthenticationStatus::unauthenticated;
  bool m_guest = false;
};
