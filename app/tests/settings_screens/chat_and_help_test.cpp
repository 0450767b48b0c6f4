// The assistant chat settings (history switch with its confirmation, deletion of every chat), the help rows
// opening the web pages of the interface's language, and the app information's update notice.
#include <gtest/gtest.h>

#include "core/app_settings/app_settings.notifier.h"
#include "core/app_settings/app_settings.repository.h"
#include "core/locale/localization.h"
#include "core/providers/core_providers.h"
#include "core/utils/app_urls.h"
#include "core/utils/async.h"
#include "core/utils/package_info.h"
#include "core/utils/timer.h"
#include "data/data_providers.h"
#include "data/powersync/powersync.data_source.h"
#include "features/settings/domain/bloc/user_settings.notifier.h"
#include "features/settings/ui/ai_chat/ai_chat_settings.page.h"
#include "features/settings/ui/help/help_settings.page.h"
#include "settings_screens/settings_screens_fixture.h"
#include "shell/ui/error.page.h"
#include "shell/ui/router/router_view.widget.h"
#include "uikit/widgets/settings_tiles.widget.h"
#include "uikit/widgets/switch.widget.h"
#include "uikit/widgets/text.widget.h"

namespace {

// The settings are loaded before the listener is connected, so the history list starts empty and
// holds what is announced afterwards. Repeated values are not filtered out, so a second notice
// with the same value would break the exact comparisons in the tests.
class ChatSettings : public SettingsScreens {
 protected:
  ChatSettings() {
    m_userSettings = localUserSettings();
    m_userSettings->rebuild(true);
    waitUntil([&] { return m_userSettings->state().settings.has_value(); });
    QObject::connect(m_userSettings.get(), &TNotifierBase::changed, m_userSettings.get(), [this] {
      if (const auto& s = m_userSettings->state().settings) m_history << s->aiChatHistoryEnabled;
    });
  }
  TAiChatSettingsView* screen() {
    return static_cast<TAiChatSettingsView*>(show(new TAiChatSettingsView(m_userSettings.get())));
  }
  static TSettingsListTile* tileOf(TSwitchBuilder* holder) {
    return qobject_cast<TSettingsListTile*>(holder->content());
  }
  // Answers the open dialog with its confirm (true) or cancel button.
  void answer(bool confirm) {
    // A fatal assertion in this helper leaves the helper and not the test that called it. It
    // returns once the dialog is hidden or deleted, so the caller can check the outcome.
    auto* dialog = waitForOverlay<TOkCancelDialog>();
    ASSERT_NE(dialog, nullptr);
    QPointer<TOkCancelDialog> open(dialog);
    static_cast<QAbstractButton*>(confirm ? dialog->confirmButton() : dialog->cancelButton())->click();
    ASSERT_TRUE(waitUntil([&] { return !open || !open->isVisible(); }));
  }

  std::unique_ptr<UserSettingsNotifier> m_userSettings;
  QList<bool> m_history;
};

// The history starts switched on. The test goes through a cancelled switch-off, a confirmed one
// and a switch-on, and compares the stored values after each.
TEST_F(ChatSettings, TurningTheHistoryOffAsksFirstAndTurningItOnNeverDoes) {
  TAiChatSettingsView* view = screen();
  TSwitchBuilder* history = view->historySwitch();
  ASSERT_TRUE(history->value());

  // Off, cancelled: the switch stays on and nothing is stored, not even after the switch's delay.
  TManualClock clock;
  tileOf(history)->click();
  answer(false);
  // The full delay passes before the check, so a report wrongly started by the cancelled flip
  // would have come due.
  clock.advance(TSwitch::kReportDelayMs);
  drainEvents();
  EXPECT_TRUE(history->value());
  EXPECT_TRUE(m_history.isEmpty());

  // Off, confirmed: false is stored 200 ms after the switch moved.
  tileOf(history)->click();
  answer(true);
  EXPECT_FALSE(history->value());
  // The delay counts from the confirmed flip: at 199 ms no value is stored, and the next
  // millisecond brings false.
  clock.advance(199);
  drainEvents();
  EXPECT_TRUE(m_history.isEmpty());
  clock.advance(1);
  ASSERT_TRUE(waitUntil([&] { return m_history == QList<bool>{false}; }));

  // On: no dialog.
  tileOf(history)->click();
  EXPECT_TRUE(history->value());
  drainEvents();
  // A closed dialog may still be a child of the window, so the check is for visibility and not for
  // existence.
  for (TOkCancelDialog* dialog : m_window->findChildren<TOkCancelDialog*>()) EXPECT_FALSE(dialog->isVisible());
  clock.advance(200);
  ASSERT_TRUE(waitUntil([&] { return m_history == (QList<bool>{false, true}); }));
}

TEST_F(ChatSettings, DeletingAllChatsAsksAndTheRowNeedsTheChatFeature) {
  // No handler for deleting the chats is set at this point, and the page leaves the row out.
  EXPECT_EQ(screen()->deleteAllRow(), nullptr);

  int deletions = 0;
  TSettingsLinks::instance().deleteAllChats = [&] {
    ++deletions;
    return readyFuture();
  };
  // The page is built anew after the handler is set, and this one has the row.
  TAiChatSettingsView* view = screen();
  ASSERT_NE(view->deleteAllRow(), nullptr);
  view->deleteAllRow()->click();
  answer(false);
  // Gives a deletion wrongly started by the cancelled dialog time to run before the count is
  // checked.
  drainEvents();
  EXPECT_EQ(deletions, 0);
  view->deleteAllRow()->click();
  answer(true);
  EXPECT_TRUE(waitUntil([&] { return deletions == 1; }));
}

// Both routers open the same address and differ in the user they supply. The one without roles
// gets an error page, the one with the tester role the real page. The pages are built without a
// parent, so the unique pointers own them.
TEST_F(ChatSettings, TheRouteIsDeniedToUsersWithoutChatAccess) {
  TRouter router([] { return accountUser("plain@example.com"); });
  router.go("/settings/ai-chat");
  std::unique_ptr<QWidget> page(buildRoutePage(router, *router.current(), nullptr));
  auto* error = qobject_cast<TErrorPage*>(page.get());
  ASSERT_NE(error, nullptr);
  QStringList texts;
  for (TText* text : error->findChildren<TText*>()) texts << text->translatable().en();
  // The error page alone does not tell why it was shown, so its text is checked for the denial.
  EXPECT_TRUE(texts.contains("Access Denied")) << texts.join(" | ").toStdString();

  TRouter tester([] { return accountUser("tester@example.com", {TUserRoleType::tester}); });
  tester.go("/settings/ai-chat");
  std::unique_ptr<QWidget> allowed(buildRoutePage(tester, *tester.current(), nullptr));
  EXPECT_NE(qobject_cast<TAiChatSettingsPage*>(allowed.get()), nullptr);
}

using HelpScreens = SettingsScreens;

TEST_F(HelpScreens, RowsOpenThePagesOfTheInterfaceLanguageAndLeadToTheAppInfo) {
  readProvider(appSettingsProvider).setLocale(TAppLocale::canonical("de"));
  // The page is built after the language has changed, because the titles below are compared as
  // displayed, in German.
  ASSERT_TRUE(waitUntil([] { return TLocalization::currentLanguageCode() == "de"; }));
  auto* view = static_cast<THelpSettingsView*>(show(new THelpSettingsView()));
  const QList<TSettingsListTile*> rows = view->list()->findChildren<TSettingsListTile*>();
  QStringList titles;
  for (TSettingsListTile* tile : rows) titles << tile->titleText()->text();
  EXPECT_EQ(titles, (QStringList{"Kontaktiere uns", "Allgemeine Geschäftsbedingungen", "Datenschutzerklärung",
                                 "Impressum", "App-Info"}));
  // The first four rows open web pages, and the fifth pushes a route inside the program. The keys
  // below stand in the order of the rows, so row 0 belongs to "contact" and row 3 to "impressum".
  for (int i = 0; i < 4; ++i) rows[i]->click();
  ASSERT_TRUE(waitUntil([&] { return opened().size() == 4; }));
  for (int i = 0; i < 4; ++i) {
    const QString key = QStringList{"contact", "terms", "privacy", "impressum"}[i];
    EXPECT_EQ(opened()[i], QUrl(websiteFallbackURL(key, QLocale(QLocale::German)))) << key.toStdString();
  }
  rows[4]->click();
  EXPECT_EQ(m_pushed, QStringList{"app_info"});
  // The current language is read through a static function and not from this fixture, so it is set
  // back to English for the tests that follow.
  readProvider(appSettingsProvider).setLocale(TAppLocale::canonical("en"));
  waitUntil([] { return TLocalization::currentLanguageCode() == "en"; });
}

// The installed build is 16 in every case, so 0.9.1+17 is newer and 0.9.1+16 is not. For
// 1.0.1-beta+1 against 1.0.0+16 the digit runs 1, 0, 1 decide before the builds are compared; read
// at the dots it would be 1.0.0 with a lower build, and no notice would appear.
TEST_F(HelpScreens, TheAppInfoShowsTheVersionAndANoticeForANewerRelease) {
  const struct {
    const char* installed;
    std::optional<TAppRelease> latest;
    bool fails;
    const char* notice;
  } cases[] = {
      {"0.9.1", TAppRelease{"0.9.1", 17}, false, "New version available: 0.9.1+17"},
      {"0.9.1", TAppRelease{"0.9.1", 16}, false, nullptr},
      {"1.0.0", TAppRelease{"1.0.1-beta", 1}, false, "New version available: 1.0.1-beta+1"},
      {"0.9.1", std::nullopt, false, nullptr},
      {"0.9.1", std::nullopt, true, nullptr},
  };
  for (const auto& c : cases) {
    TPackageInfo package;
    package.setVersion(QString::fromLatin1(c.installed));
    package.setBuildNumber("16");
    AppSettingsNotifier installed(globalContainer()->readShared(appSettingsRepositoryProvider), package);
    // The case is captured by value, so the handler does not refer to the loop variable. It is set
    // before the view that uses it is built.
    TSettingsLinks::instance().latestRelease = [c]() -> QFuture<std::optional<TAppRelease>> {
      if (c.fails) return failedFuture<std::optional<TAppRelease>>(std::runtime_error("offline"));
      return readyFuture(c.latest);
    };
    auto* view = static_cast<TAppInfoView*>(show(new TAppInfoView(&installed)));
    // The release check answers at once; its notice follows on a later turn.
    if (c.notice) waitUntil([&] { return view->updateNotice() != nullptr; }, "the update notice");
    // Where no notice is expected there is nothing to wait for, so the drained events give a wrong
    // one the chance to appear.
    drainEvents();
    EXPECT_EQ(view->versionText()->text(), QStringLiteral("Version: %1+16").arg(c.installed));
    if (!c.notice) {
      EXPECT_EQ(view->updateNotice(), nullptr) << c.installed;
      // An absent release and a failed check both end here: the version is still shown, and there
      // is no notice to read.
      continue;
    }
    ASSERT_NE(view->updateNotice(), nullptr) << c.notice;
    QStringList texts;
    for (TText* text : view->updateNotice()->findChildren<TText*>()) texts << text->text();
    EXPECT_TRUE(texts.contains(QString::fromLatin1(c.notice))) << texts.join(" | ").toStdString();
  }
}

}  // namespace
