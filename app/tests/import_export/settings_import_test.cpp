// The configuration and theme import against the backend stand-in: one account saves a record, its client
// uploads it, and another account's client fetches it by id and stores a copy under a new id and name; the
// link's errors (no id, unknown id, unreachable backend) and the import screen's body.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>

#include "core/errors/error.service.h"
#include "core/message/message.repository.h"
#include "features/import_export/import_export_pages.h"
#include "features/settings/settings.h"
#include "support/backend_process.h"
#include "support/test_services.h"
#include "support/test_support.h"
#include "uikit/design/design.h"
#include "uikit/widgets/text.widget.h"

namespace {

// A signed-in client of its own account in a data folder of its own, as start-up builds it.
struct TSharingClient {
  TSharingClient(const TBackendProcess& backend, const QString& email) {
    const QByteArray previous = qgetenv("MERIDOVA_DATA_DIR");
    qputenv("MERIDOVA_DATA_DIR", folder.path().toUtf8());
    services = buildLocalServices(standInLocalServices(backend), true, nullptr, messages);
    qputenv("MERIDOVA_DATA_DIR", previous);
    QObject::connect(messages.get(), &TMessageRepository::messagePosted, messages.get(),
                     [this](const TMessage& m) { posted << m.text.en(); });
    if (!email.isEmpty()) {
      backend.createUser(email);
      await(TPowerSyncSession(*services.powerSync).signIn(email, "password1"));
    }
    errors = std::make_shared<TErrorService>(messages);
    configurations = std::make_shared<THoroscopeConfigurationRepository>(services.powerSync, services.sharedPrefs,
                                                                          services.supabase);
    themes = std::make_shared<THoroscopeThemeRepository>(services.powerSync, services.sharedPrefs, services.supabase);
  }
  ~TSharingClient() {
    configurations.reset();
    themes.reset();
    services.powerSync.reset();
    drainEvents();
  }

  template <class Record, class Watch, class Signal>
  QList<Record> stored(std::unique_ptr<Watch> watch, Signal signal) {
    std::optional<QList<Record>> list;
    QObject::connect(watch.get(), signal, watch.get(), [&](const QList<Record>& l) { list = l; });
    EXPECT_TRUE(waitUntil([&] { return list.has_value(); }));
    QList<Record> own;
    for (const Record& record : list.value_or(QList<Record>()))
      if (!record.isDefault()) own << record;
    return own;
  }
  QList<THoroscopeConfiguration> storedConfigurations() {
    return stored<THoroscopeConfiguration>(configurations->listenToConfigurations(),
                                           &THoroscopeConfigurationsWatch::configurationsChanged);
  }
  QList<THoroscopeTheme> storedThemes() {
    return stored<THoroscopeTheme>(themes->listenToThemes(), &THoroscopeThemesWatch::themesChanged);
  }
  // The rows of the table the backend holds for the account.
  int serverRows(const TBackendProcess& backend, const QString& table, const QString& filter) {
    const auto& session = services.supabase->auth().currentSession();
    const TBackendReply reply = backend.request("GET", "/rest/v1/" + table + "?select=id&" + filter, {},
                                                session ? session->accessToken : QString());
    return reply.status == 200 ? int(reply.json().array().size()) : -1;
  }

  QTemporaryDir folder;
  std::shared_ptr<TMessageRepository> messages = std::make_shared<TMessageRepository>();
  QStringList posted;
  TLocalServices services;
  std::shared_ptr<TErrorService> errors;
  std::shared_ptr<THoroscopeConfigurationRepository> configurations;
  std::shared_ptr<THoroscopeThemeRepository> themes;
};

THoroscopeConfiguration hundredSettings(const QString& id, const QString& name) {
  TSettingsData data;
  for (int i = 0; i < 100; ++i) data.insert(QStringLiteral("shared_key_%1").arg(i), QStringLiteral("value %1").arg(i));
  return THoroscopeConfiguration(id, name, data);
}

}  // namespace

class SettingsImport : public WithBackend<::testing::Test> {
 protected:
  SettingsImport() {
    if (!hasDesign()) {
      auto design = std::make_shared<TDesign>();
      setGlobalDesign(design);
      design->initialize();
    }
  }
  TTempDataDir dir;
};

TEST_F(SettingsImport, AConfigurationSharedByOneAccountIsCopiedByAnotherUnderANewIdAndName) {
  const QString sharedId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const THoroscopeConfiguration shared = hundredSettings(sharedId, "Ada's orbs");
  {
    TSharingClient ada(*backend, "ada.share@example.com");
    await(ada.configurations->createConfiguration(shared));
    ASSERT_TRUE(waitUntil([&] {
      return ada.serverRows(*backend, "horoscope_configuration_settings", "configuration_id=eq." + sharedId) == 100;
    }));
  }

  TSharingClient bob(*backend, "bob.share@example.com");
  ImportConfigurationNotifier importer(bob.configurations, bob.errors);
  await(importer.open(sharedId));
  EXPECT_EQ(importer.configurationId(), sharedId);
  const auto* loaded = std::get_if<TImportConfigurationLoadedState>(&importer.state());
  ASSERT_TRUE(loaded) << importer.state().index();
  EXPECT_EQ(loaded->record, shared);

  // Importing the same link twice stores two independent copies; neither becomes current.
  await(importer.importConfiguration("Mine"));
  EXPECT_TRUE(std::holds_alternative<TImportConfigurationSuccessState>(importer.state()));
  await(importer.importConfiguration("Ignored"));  // only in the loaded state
  await(importer.open(sharedId));
  await(importer.importConfiguration("Mine again"));

  QList<THoroscopeConfiguration> copies = bob.storedConfigurations();
  ASSERT_EQ(copies.size(), 2);
  std::sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) { return a.name() < b.name(); });
  EXPECT_EQ(copies[0].name(), "Mine");
  EXPECT_EQ(copies[1].name(), "Mine again");
  for (const THoroscopeConfiguration& copy : copies) {
    EXPECT_NE(copy.collectionId(), sharedId);
    EXPECT_FALSE(QUuid::fromString(copy.collectionId()).isNull()) << copy.collectionId().toStdString();
    EXPECT_EQ(copy.data(), shared.data());
  }
  EXPECT_NE(copies[0].collectionId(), copies[1].collectionId());
  EXPECT_EQ(bob.configurations->loadCurrentConfiguration(), std::nullopt);
  EXPECT_TRUE(bob.posted.isEmpty()) << bob.posted.join(" | ").toStdString();
}

TEST_F(SettingsImport, ADarkThemeIsShownAsDarkAndItsCopyStaysDark) {
  const QString sharedId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const THoroscopeTheme shared(sharedId, "Midnight", false, {{"shared_colour", "#102030"}, {"shared_width", "2"}});
  {
    TSharingClient ada(*backend, "ada.theme@example.com");
    await(ada.themes->createTheme(shared));
    ASSERT_TRUE(waitUntil([&] {
      return ada.serverRows(*backend, "horoscope_theme_settings", "theme_id=eq." + sharedId) == 2;
    }));
  }

  TSharingClient bob(*backend, "bob.theme@example.com");
  ImportThemeNotifier importer(bob.themes, bob.errors);
  int closed = 0;
  TImportThemePage page(sharedId, [&] { ++closed; }, nullptr, &importer);
  page.show();  // the page opens its holder after its first frame
  ASSERT_TRUE(waitUntil([&] { return page.view()->body()->content() == TImportSettingsBody::Content::loaded; }));
  EXPECT_EQ(page.view()->body()->nameText()->text(), "Midnight");
  EXPECT_EQ(page.view()->body()->detailText()->text(), "Dark Theme");

  await(importer.importTheme("My night"));
  EXPECT_EQ(closed, 1);  // stored: the page closes
  const QList<THoroscopeTheme> copies = bob.storedThemes();
  ASSERT_EQ(copies.size(), 1);
  EXPECT_EQ(copies[0].name(), "My night");
  EXPECT_FALSE(copies[0].isLight());
  EXPECT_EQ(copies[0].data(), shared.data());
  EXPECT_NE(copies[0].collectionId(), sharedId);

  // The same link again: the holder still tells of the earlier copy, but the new page waits for its own.
  TImportThemePage again(sharedId, [&] { ++closed; }, nullptr, &importer);
  again.show();
  EXPECT_EQ(closed, 1);
  ASSERT_TRUE(waitUntil([&] { return again.view()->body()->content() == TImportSettingsBody::Content::loaded; }));
  EXPECT_EQ(again.view()->body()->nameText()->text(), "Midnight");
  EXPECT_EQ(closed, 1);
}

TEST_F(SettingsImport, BadLinksAndAnUnreachableBackendShowTheirText) {
  // No id and an empty id are refused before anything is asked: a client without a backend would fail.
  {
    TSharingClient offline(*backend, {});
    ImportConfigurationNotifier importer(
        std::make_shared<THoroscopeConfigurationRepository>(offline.services.powerSync, offline.services.sharedPrefs),
        offline.errors);
    for (const std::optional<QString>& id : {std::optional<QString>(), std::optional<QString>(QString())}) {
      await(importer.open(id));
      EXPECT_EQ(importer.state(), TImportConfigurationState(TImportConfigurationErrorState{
                                      TImportConfigurationViewStrings::error_invalid_link}));
    }
    EXPECT_TRUE(offline.posted.isEmpty()) << offline.posted.join(" | ").toStdString();
  }

  // An id nobody has: not found, for a guest as for an account.
  TSharingClient guest(*backend, {});
  ImportConfigurationNotifier configurations(guest.configurations, guest.errors);
  await(configurations.open(QUuid::createUuid().toString(QUuid::WithoutBraces)));
  EXPECT_EQ(configurations.state(),
            TImportConfigurationState(TImportConfigurationErrorState{TImportConfigurationViewStrings::error_not_found}));
  // A later open wins over an earlier one still fetching; until its own fetch ends the state stays as it was.
  QFuture<void> stale = configurations.open(QStringLiteral("still-fetching"));
  EXPECT_EQ(configurations.state(),
            TImportConfigurationState(TImportConfigurationErrorState{TImportConfigurationViewStrings::error_not_found}));
  await(configurations.open(std::nullopt));
  await(stale);
  EXPECT_EQ(configurations.state(), TImportConfigurationState(TImportConfigurationErrorState{
                                        TImportConfigurationViewStrings::error_invalid_link}));
  ImportThemeNotifier themes(guest.themes, guest.errors);
  TImportThemePage page(QStringLiteral("no-such-theme"), [] {}, nullptr, &themes);
  page.show();
  ASSERT_TRUE(waitUntil([&] { return page.view()->body()->content() == TImportSettingsBody::Content::error; }));
  EXPECT_EQ(page.view()->body()->messageText()->text(), "Theme not found.");
  EXPECT_TRUE(guest.posted.isEmpty()) << guest.posted.join(" | ").toStdString();

  // The backend gone: the error service's message and the import's error text.
  std::optional<TBackendProcess> gone;
  gone.emplace();
  ASSERT_TRUE(gone->isRunning());
  TSharingClient stranded(*gone, {});
  gone.reset();
  ImportConfigurationNotifier unreachable(stranded.configurations, stranded.errors);
  await(unreachable.open(QStringLiteral("some-id")));
  EXPECT_EQ(unreachable.state(),
            TImportConfigurationState(TImportConfigurationErrorState{TImportConfigurationViewStrings::error}));
  EXPECT_EQ(stranded.posted.size(), 1);
}
