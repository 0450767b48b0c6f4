// A guest's local database, preferences and message bus in a fresh data folder, with an authentication
// state and an update gate the test moves by hand.
#pragma once

#include <QStringList>
#include <memory>

#include "core/crash_reporting/crash_reporting.h"
#include "data/powersync/powersync.data_source.h"
#include "core/shared_preferences/shared_prefs.data_source.h"
#include "core/app_settings/app_settings.repository.h"
#include "core/message/message.repository.h"
#include "core/update_gate/version_ok.notifier.h"
#include "core/errors/error.service.h"
#include "features/authentication/domain/bloc/authentication.state.h"
#include "support/test_services.h"
#include "support/test_support.h"
#include "core/utils/notifier.h"

// An authentication state the tests move by hand. It starts signed out, and signIn differs between
// calls just in the user id, which is what the notifiers under test react to.
class TTestAuthentication : public TNotifier<TAuthenticationState> {
 public:
  TTestAuthentication() : TNotifier(TAuthenticationState::signedOut()) {}
  void signIn(const QString& id) { setState(TAuthenticationState::fromUser({id, "ada@example.com", "ada@example.com"})); }
  void signOut() { setState(TAuthenticationState::signedOut()); }
};

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setCrashReporting(std::make_shared<TCrashReportingStandIn>(QString()));
    services = buildLocalServices(plainLocalServices());
    messages = std::make_shared<TMessageRepository>();
    // Collects the English text of each posted message, which is how the tests see what the user
    // was told.
    QObject::connect(messages.get(), &TMessageRepository::messagePosted, messages.get(),
                     [this](const TMessage& m) { posted << m.text.en(); });
    err = std::make_shared<TErrorService>(messages);
  }
  void TearDown() override { setCrashReporting(nullptr); }

  QList<TRow> rows(const QString& sql, const QVariantList& values = {}) { return await(db->execute(sql, values)); }
  // Needs a query that gives at least one row, such as a count(*); it takes the first value of the
  // first row.
  int count(const QString& sql, const QVariantList& values = {}) { return rows(sql, values).first().first().toInt(); }

  // Declared before the services so that it is destroyed after them: members go in reverse order.
  TTempDataDir dir;
  TLocalServices services;
  // A reference into services, as db is, so it follows the assignment in SetUp without a second
  // copy to update.
  std::shared_ptr<TSharedPrefsDataSource>& preferences = services.sharedPrefs;
  std::shared_ptr<TPowerSyncDataSource>& db = services.powerSync;
  std::shared_ptr<TMessageRepository> messages;
  std::shared_ptr<TErrorService> err;
  std::shared_ptr<TTestAuthentication> authentication = std::make_shared<TTestAuthentication>();
  std::shared_ptr<VersionOkNotifier> versionOk = std::make_shared<VersionOkNotifier>();
  QStringList posted;  // the English texts of the user messages
};
