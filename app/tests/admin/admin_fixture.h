// Shared set-up of the staff tools' tests: one backend stand-in with a staff account and a plain one, and a
// backend client, error service and message bus installed in the global container.
#pragma once

#include <QJsonArray>
#include <QStringList>
#include <memory>

#include "core/crash_reporting/crash_reporting.h"
#include "core/errors/error.service.h"
#include "core/message/message.repository.h"
#include "data/connection/connection.h"
#include "data/data_providers.h"
#include "data/supabase/supabase.data_source.h"
#include "support/backend_process.h"
#include "support/test_support.h"

// Gives each test its own client, error service and message bus on top of one backend process that
// the suite shares. SetUpTestSuite() starts the process and creates the two accounts, whose ids
// stay in static fields. SetUp() then builds the services and installs the error service and the
// data source in the global container, which TearDown() takes down again. Tests choose their
// account with signIn() and can check the backend's own rows through storedRoles().
class AdminTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    backend = new TBackendProcess();
    // A fatal check returns from here, so no account is requested from a process that did not
    // start.
    ASSERT_TRUE(backend->isRunning()) << backend->error().toStdString();
    adminId = createAccount(QStringLiteral("staff@example.com"), QStringLiteral("admin"));
    plainId = createAccount(QStringLiteral("plain@example.com"), {});
  }
  static void TearDownTestSuite() {
    delete backend;
    backend = nullptr;
  }
  // An empty role skips the grant, which is how the plain account is made. The id is taken from
  // the user object inside the returned session.
  static QString createAccount(const QString& email, const QString& role) {
    const QJsonObject session = backend->createUser(email);
    if (!role.isEmpty()) EXPECT_TRUE(backend->grantRole(email, role));
    return session.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString();
  }

  void SetUp() override {
    setCrashReporting(std::make_shared<TCrashReportingStandIn>(QString()));
    messages = std::make_shared<TMessageRepository>();
    QObject::connect(messages.get(), &TMessageRepository::messagePosted, messages.get(),
                     [this](const TMessage& m) { posted << m.text.en(); });
    err = std::make_shared<TErrorService>(messages);
    supabase = std::make_shared<TSupabaseDataSource>(nullptr, std::make_shared<TConnection>());
    waitFor(supabase->initialize(backend->url(), backend->anonKey()));
    // Keeps the pauses between retries short, so that failing requests do not slow the tests.
    supabase->setRetryBaseDelayMs(10);
    setGlobalContainer(std::make_unique<TServiceContainer>(std::initializer_list<TProviderOverride>{
        errorServiceProvider.overrideWith(err), supabaseDataSourceProvider.overrideWith(supabase)}));
  }
  void TearDown() override {
    // The container's overrides share the client, so it goes before the fixture releases its own
    // reference.
    setGlobalContainer(nullptr);
    supabase.reset();
    setCrashReporting(nullptr);
  }
  void signIn(const QString& email) { ASSERT_EQ(failureOf(supabase->signIn(email, QStringLiteral("password1"))), QString()); }
  // The role names the stand-in holds for the account, sorted.
  static QStringList storedRoles(const QString& userId) {
    // Reads with a staff token of its own, so the result does not depend on who is signed in on
    // the client, and that session is left alone.
    const QString token = backend->createUser(QStringLiteral("staff@example.com")).value(QStringLiteral("access_token")).toString();
    QStringList roles;
    for (const auto& row : backend->request("GET", QStringLiteral("/rest/v1/user_roles?user_id=eq.") + userId, {}, token).json().array()) {
      roles << row.toObject().value(QStringLiteral("role")).toString();
    }
    roles.sort();
    return roles;
  }

  static inline TBackendProcess* backend = nullptr;
  static inline QString adminId;
  static inline QString plainId;
  std::shared_ptr<TMessageRepository> messages;
  std::shared_ptr<TErrorService> err;
  std::shared_ptr<TSupabaseDataSource> supabase;
  QStringList posted;
};
