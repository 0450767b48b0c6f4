// The configuration and theme import and share screens in the running application of a guest: the import
// button's name sheet stores the copy and closes the page; the share pages refuse built-in records, ask
// about unsaved changes and show the import link.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/errors/error.service.h"
#include "core/message/message.repository.h"
#include "core/providers/core_providers.h"
#include "data/data_providers.h"
#include "features/import_export/import_export_pages.h"
#include "features/settings/settings.h"
#include "shell/guest_shell.h"
#include "support/backend_process.h"
#include "support/test_services.h"
#include "astro/settings/default_theme.h"
#include "uikit/widgets/bottom_sheet.widget.h"
#include "uikit/widgets/description.widget.h"
#include "uikit/widgets/info.dialog.h"
#include "uikit/widgets/ok_cancel.dialog.h"
#include "uikit/widgets/settings_tiles.widget.h"
#include "uikit/widgets/button.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/text_field.widget.h"

namespace {

// Drives the sharing screens through one guest application and a backend process. A record posted
// under another account is fetched by an importer whose client asks that backend, and its copy
// lands in the guest's own database, where the providers report it. Pages are put into a window
// with show(), and the sheets and dialogs they open are then looked up with overlay() among that
// window's children, so show() has to come first. The share tests prepare the current record
// through the providers, because the share views are built without being given one.
class SettingsSharingScreens : public WithBackend<::testing::Test> {
 protected:
  // Both notifiers must have loaded, since the tests read their current records straight away.
  // gtest's ASSERT macros cannot be used in a constructor, so a timeout is recorded as a failure
  // and the test body still runs.
  SettingsSharingScreens() {
    EXPECT_TRUE(waitUntil([] {
      return readProvider(horoscopeConfigurationProvider).state().isLoaded() &&
             readProvider(horoscopeThemeProvider).state().isLoaded();
    }));
  }
  // The widgets go first, while the application and its providers still exist.
  ~SettingsSharingScreens() override { window.reset(); }

  // The layout hands content over to the window, so callers pass a bare new. A second call deletes
  // the previous window together with its page and any dialog under it; pointers kept from the
  // earlier call are then dangling.
  template <class T>
  T* show(T* content, QSize size = QSize(900, 700)) {
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    window->resize(size);
    window->show();
    return content;
  }
  // Waits for a visible T anywhere below the window; if several are visible the last one found is
  // returned. The result of the wait is dropped, so a timeout yields nullptr and callers have to
  // check it.
  template <class T>
  T* overlay() {
    T* found = nullptr;
    waitUntil([&] {
      for (T* candidate : window->findChildren<T*>())
        if (candidate->isVisible()) found = candidate;
      return found != nullptr;
    });
    return found;
  }
  // A record someone else shared: posted straight to the backend under a new account.
  QString shareConfiguration(const QString& name, const QList<std::pair<QString, QString>>& settings) {
    const QJsonObject session = backend->createUser(QStringLiteral("sharer%1@example.com").arg(++sharers));
    const QString token = session.value("access_token").toString();
    const QString userId = session.value("user").toObject().value("id").toString();
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const auto post = [&](const QString& table, const QJsonArray& rows) {
      const TBackendReply reply = backend->request("POST", "/rest/v1/" + table, QJsonDocument(rows).toJson(), token);
      EXPECT_LT(reply.status, 300) << reply.body.toStdString();
    };
    // The record's row goes before its settings, which name it through configuration_id.
    post("horoscope_configurations", {QJsonObject{{"id", id}, {"user_id", userId}, {"name", name}}});
    QJsonArray rows;
    // Each setting is a row with its own id: two pairs make two rows under the one configuration.
    for (const auto& [key, value] : settings)
      rows.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"user_id", userId},
                              {"configuration_id", id}, {"setting_key", key}, {"setting_value", value}});
    post("horoscope_configuration_settings", rows);
    return id;
  }
  // The guest's database and preferences with a backend client that asks the stand-in.
  std::shared_ptr<THoroscopeConfigurationRepository> configurationsWithBackend() {
    // The client must be initialized before the repository uses it. Database and preferences are
    // the ones the application holds, which is why a copy stored here turns up in
    // horoscopeConfigurationProvider.
    auto client = std::make_shared<TSupabaseDataSource>(globalContainer()->readShared(appSettingsRepositoryProvider),
                                                        std::make_shared<TFakeConnection>());
    await(client->initialize(backend->url(), backend->anonKey(), std::make_shared<TMemorySessionStore>()));
    return std::make_shared<THoroscopeConfigurationRepository>(globalContainer()->readShared(powerSyncDataSourceProvider),
                                                               globalContainer()->readShared(sharedPrefsDataSourceProvider),
                                                               client);
  }

  TGuestShell app;
  std::unique_ptr<QWidget> window;
  int sharers = 0;
};

TEST_F(SettingsSharingScreens, TheImportSheetStartsWithTheSharedNameAndItsNameGoesToTheCopy) {
  const QString id = shareConfiguration("Carol's houses", {{"sheet_key_a", "1"}, {"sheet_key_b", "two"}});
  ImportConfigurationNotifier importer(configurationsWithBackend(), globalContainer()->readShared(errorServiceProvider));
  bool closed = false;
  auto* page = new TImportConfigurationPage(id, [&] { closed = true; }, nullptr, &importer);
  show(page);
  TImportSettingsBody* body = page->view()->body();
  ASSERT_TRUE(waitUntil([&] { return body->content() == TImportSettingsBody::Content::loaded; }));
  EXPECT_EQ(body->nameText()->text(), "Carol's houses");
  // The detail line is where a theme says whether it is dark; a configuration has nothing to put
  // there.
  EXPECT_TRUE(body->detailText()->isHidden());

  body->importButton()->click();
  auto* sheet = overlay<TCreateConfigurationBottomSheet>();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->nameField()->text(), "Carol's houses");
  // The name is checked against the guest's own configurations before anything is stored.
  sheet->nameField()->setText("meridova");
  sheet->submit();
  // Handling the pending events gives a wrongly accepted name the chance to close the page before
  // the checks. The state is still loaded, so the same sheet can be submitted again with another
  // name.
  drainEvents();
  EXPECT_FALSE(closed);
  EXPECT_TRUE(std::holds_alternative<TImportConfigurationLoadedState>(importer.state()));
  sheet->nameField()->setText("Carol's copy");
  sheet->submit();
  ASSERT_TRUE(waitUntil([&] { return closed; }));

  std::optional<THoroscopeConfiguration> copy;
  // The page closing does not mean that the notifier's list already holds the copy, so the list is
  // polled.
  ASSERT_TRUE(waitUntil([&] {
    for (const THoroscopeConfiguration& c : readProvider(horoscopeConfigurationProvider).state().configurationList)
      if (c.name() == "Carol's copy") copy = c;
    return copy.has_value();
  }));
  EXPECT_NE(copy->collectionId(), id);
  EXPECT_EQ(copy->data(), THoroscopeConfiguration(id, "", {{"sheet_key_a", "1"}, {"sheet_key_b", "two"}}).data());
  // Importing stores the copy without making it the current configuration.
  EXPECT_NE(readProvider(horoscopeConfigurationProvider).state().currentConfiguration.name(), "Carol's copy");
}

// Hidden texts are collected too, as findChildren does not look at visibility.
QStringList shownTexts(QWidget* widget) {
  QStringList texts;
  for (TText* text : widget->findChildren<TText*>()) texts << text->text();
  return texts;
}

TEST_F(SettingsSharingScreens, BuiltInRecordsAreNotShared) {
  // The ASSERT in here leaves only the lambda, so the test goes on with the next record after a
  // failure.
  const auto refuses = [this](QWidget* view, TSettingsShareExportBody* body, const QString& title) {
    show(view);
    body->createImportLinkTile()->click();
    auto* dialog = overlay<TInfoDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(shownTexts(dialog).contains(title)) << shownTexts(dialog).join(" | ").toStdString();
    TDialog::close(dialog);
    drainEvents();
    // The events are already drained, so a single look is enough to show that no link dialog
    // followed the refusal.
    EXPECT_EQ(window->findChild<TImportLinkCreatedDialog*>(), nullptr);
  };
  // No configuration is chosen first: the test relies on a new guest starting with a built-in one.
  auto* configuration = new TConfigurationShareExportView();
  refuses(configuration, configuration->body(), "Cannot Share Default Configuration");
  for (const THoroscopeTheme& builtIn : {defaultHoroscopeThemeLight(), defaultHoroscopeThemeDark()}) {
    SCOPED_TRACE(builtIn.collectionId().toStdString());
    // The theme is made current before its view is built, since the view is not told which theme
    // to share.
    await(readProvider(horoscopeThemeProvider).setCurrentTheme(builtIn));
    auto* theme = new TThemeShareExportView();
    refuses(theme, theme->body(), "Cannot Share Default Theme");
  }
}

TEST_F(SettingsSharingScreens, UnsavedChangesAreAskedAboutAndTheLinkNamesTheRecord) {
  HoroscopeConfigNotifier& configurations = readProvider(horoscopeConfigurationProvider);
  await(configurations.createConfiguration("Shared orbs"));
  ASSERT_TRUE(waitUntil([&] { return configurations.state().currentConfiguration.name() == "Shared orbs"; }));
  const QString id = configurations.state().currentConfiguration.collectionId();
  // The edited copy keeps its id, so setting it as current marks the saved record as modified
  // instead of starting another one.
  THoroscopeConfiguration changed = configurations.state().currentConfiguration;
  changed.data().insert(QStringLiteral("share_page_key"), QStringLiteral("changed"));
  await(configurations.setCurrentConfiguration(changed));
  ASSERT_TRUE(configurations.state().isModified);

  auto* view = show(new TConfigurationShareExportView());
  // Cancel shows no link; OK shows the link of the record's id.
  for (const bool ok : {false, true}) {
    // Cancel comes first and leaves the record modified, so the same view has to ask again in the
    // second round.
    view->body()->createImportLinkTile()->click();
    auto* question = overlay<TOkCancelDialog>();
    ASSERT_TRUE(question);
    EXPECT_TRUE(shownTexts(question).contains("Unsaved Changes"));
    TDialog::close(question, ok);
    drainEvents();
    // After Cancel the dialog must be missing, and overlay() would wait for its full timeout; a
    // direct look does. After OK the dialog may take a moment, so it is waited for.
    auto* created = ok ? overlay<TImportLinkCreatedDialog>() : window->findChild<TImportLinkCreatedDialog*>();
    ASSERT_EQ(created != nullptr, ok);
    if (created) {
      EXPECT_EQ(created->link(), appLinkBaseUrl() + "/settings/configuration/import?id=" + id);
      TDialog::close(created);
    }
  }

  // A saved theme: no question, its own path.
  HoroscopeThemeNotifier& themes = readProvider(horoscopeThemeProvider);
  await(themes.createTheme("Shared colours"));
  // Being unmodified matters as much as the name: a modified theme would bring up the question.
  ASSERT_TRUE(waitUntil([&] { return themes.state().currentTheme.name() == "Shared colours" && !themes.state().isModified; }));
  auto* theme = new TThemeShareExportView();
  show(theme);
  theme->body()->createImportLinkTile()->click();
  auto* created = overlay<TImportLinkCreatedDialog>();
  ASSERT_TRUE(created);
  // show() made a new window for the theme, so the question asked for the configuration cannot be
  // found here.
  EXPECT_EQ(window->findChild<TOkCancelDialog*>(), nullptr);
  EXPECT_EQ(created->link(), appLinkBaseUrl() + "/settings/theme/import?id=" + themes.state().currentTheme.collectionId());
}

TEST_F(SettingsSharingScreens, EachPageKeepsItsOwnDescriptionDismissed) {
  auto* configuration = new TConfigurationShareExportView();
  show(configuration);
  ASSERT_FALSE(configuration->body()->description()->isDismissed());
  configuration->body()->description()->closeButton()->click();
  // The dismissal may arrive after the click, so it is waited for.
  ASSERT_TRUE(waitUntil([&] { return configuration->body()->description()->isDismissed(); }, "the description dismissed"));
  // A newly built view already has it dismissed, so the choice is kept outside the widget.
  EXPECT_TRUE(std::make_unique<TConfigurationShareExportView>()->body()->description()->isDismissed());
  auto* theme = new TThemeShareExportView();
  show(theme);
  EXPECT_FALSE(theme->body()->description()->isDismissed());
}

}  // namespace
