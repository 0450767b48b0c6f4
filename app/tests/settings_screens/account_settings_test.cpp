// The account settings: what a guest and an account see, each action asking first, the reset dialog's e-mail
// variant, and the newsletter switch storing each flip.
#include <gtest/gtest.h>

#include "core/utils/timer.h"
#include "data/powersync/powersync.data_source.h"
#include "features/settings/ui/account/account_settings.page.h"
#include "features/authentication/ui/dialogs/reset_password.dialog.h"
#include "settings_screens/settings_screens_fixture.h"
#include "uikit/widgets/settings_tiles.widget.h"
#include "uikit/widgets/switch.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/text_field.widget.h"

namespace {

// The settings notifier lives as long as the test, while screen() builds a new view on every call.
// The views get plain pointers to the session and the notifier, which stay with the fixture.
class AccountSettings : public SettingsScreens {
 protected:
  AccountSettings() : m_userSettings(localUserSettings()) {}
  TAccountSettingsView* screen() {
    return static_cast<TAccountSettingsView*>(show(new TAccountSettingsView(&m_session, m_userSettings.get())));
  }
  // Matches the English source text, not the text on display, so the lookup does not depend on the
  // interface language. Gives null when no row has that title, and the callers here dereference
  // the result directly.
  static TSettingsListTile* row(TAccountSettingsView* view, const QString& title) {
    for (TSettingsListTile* tile : view->list()->findChildren<TSettingsListTile*>())
      if (tile->titleText()->translatable().en() == title) return tile;
    return nullptr;
  }
  // Turns each group into one line of text, such as "Local Data: Copy Local Data, Delete Local
  // Data", so one comparison covers titles, rows and their order. findChildren also returns hidden
  // widgets, so this tells which rows exist and not whether they can be seen.
  static QStringList layout(TAccountSettingsView* view) {
    QStringList out;
    for (TSettingsGroup* group : view->list()->findChildren<TSettingsGroup*>()) {
      QStringList rows;
      for (TSettingsListTile* tile : group->findChildren<TSettingsListTile*>())
        rows << tile->titleText()->translatable().en();
      out << group->titleText()->translatable().en() + ": " + rows.join(", ");
    }
    return out;
  }

  std::unique_ptr<UserSettingsNotifier> m_userSettings;
};

TEST_F(AccountSettings, AGuestSeesOnlyTheDeletionOfTheLocalData) {
  EXPECT_EQ(layout(screen()), QStringList{"Local Data: Delete Local Data"});
  // A second view is built after the account is published, so the two layouts come from separate
  // screens.
  m_session.publish(accountUser("ann@example.com"));
  TAccountSettingsView* view = screen();
  EXPECT_EQ(layout(view), (QStringList{"Account Data: Change Email, Reset Password, Delete Account",
                                       "Notifications: Newsletter", "Local Data: Copy Local Data, Delete Local Data"}));
  EXPECT_EQ(row(view, "Delete Account")->subtitleText()->text(), "Delete your account and all your data");
  // No settings loaded yet: the newsletter shows off.
  EXPECT_FALSE(view->newsletterSwitch()->value());
}

// Five actions with three answers make fifteen runs. Each run gets a new screen and an empty call
// list, and the session must have recorded the action's call after a confirmation and no call
// otherwise.
TEST_F(AccountSettings, EachActionRunsOnlyWhenItsDialogConfirms) {
  m_session.publish(accountUser("ann@example.com"));
  const struct {
    const char* row;
    const char* title;
    const char* call;
  } cases[] = {{"Change Email", "Change Email", "requestEmailChange"},
               {"Reset Password", "Reset Password", "resetPassword"},
               {"Delete Account", "Delete Account", "deleteAccount"},
               {"Copy Local Data", "Copy Local Data", "copyLocalDataToSynced"},
               {"Delete Local Data", "Delete Local Data", "deleteLocalData"}};
  enum class Answer { dismiss, cancel, confirm };
  for (const auto& c : cases) {
    for (Answer answer : {Answer::dismiss, Answer::cancel, Answer::confirm}) {
      SCOPED_TRACE(std::string(c.row) + " " + std::to_string(int(answer)));
      // Without this, the call recorded by an earlier confirmation would still be in the list and
      // fail the next comparison.
      m_session.calls.clear();
      TAccountSettingsView* view = screen();
      row(view, c.row)->click();
      auto* dialog = waitForOverlay<TOkCancelDialog>();
      ASSERT_NE(dialog, nullptr);
      QStringList texts;
      for (TText* text : dialog->findChildren<TText*>()) texts << text->translatable().en();
      EXPECT_TRUE(texts.contains(QString::fromLatin1(c.title))) << texts.join(" | ").toStdString();
      // The dialog may be deleted as it closes. The QPointer then turns null, so the wait below
      // accepts both a deleted and a hidden dialog without touching freed memory.
      QPointer<TOkCancelDialog> open(dialog);
      if (answer == Answer::dismiss) TDialog::close(dialog);
      else if (answer == Answer::cancel) static_cast<QAbstractButton*>(dialog->cancelButton())->click();
      else static_cast<QAbstractButton*>(dialog->confirmButton())->click();
      ASSERT_TRUE(waitUntil([&] { return !open || !open->isVisible(); }));
      const QStringList expected = answer == Answer::confirm ? QStringList{c.call} : QStringList{};
      // After a dismissal or a cancel the expected list is empty, so this wait is met at once. The
      // drained events then give an unwanted call the chance to arrive before the final
      // comparison.
      waitUntil([&] { return m_session.calls == expected; }, "the answer's call");
      drainEvents();
      EXPECT_EQ(m_session.calls, expected);
    }
  }
}

TEST_F(AccountSettings, TheDeleteAccountDialogTellsAboutTheMailAndIsDestructive) {
  // The dialog is examined without being shown and has no parent, so the test deletes it itself.
  auto* dialog = new TDeleteAccountDialog();
  QStringList texts;
  for (TText* text : dialog->findChildren<TText*>()) texts << text->translatable().en();
  EXPECT_TRUE(texts.contains("Are you sure you want to delete your account? This action cannot be undone."));
  EXPECT_TRUE(texts.contains(
      "For security reasons, we will send a confirmation email with a link to complete the account deletion."));
  delete dialog;
}

TEST_F(AccountSettings, TheResetDialogWithTheEmailFieldAnswersTheTrimmedAddressOrFalse) {
  const struct {
    const char* typed;
    QVariant answer;
  } cases[] = {{"  ann@example.com ", QVariant(QStringLiteral("ann@example.com"))}, {"   ", QVariant(false)},
               {"", QVariant(false)}};
  for (const auto& c : cases) {
    QFuture<QVariant> answer;
    QWidget* context = show(new QWidget());
    answer = TDialog::show(context, [] { return new TResetPasswordDialog(true); });
    auto* dialog = waitForOverlay<TResetPasswordDialog>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->findChild<TTextField*>("resetPasswordEmailField"), nullptr);
    dialog->emailField()->setText(QString::fromUtf8(c.typed));
    static_cast<QAbstractButton*>(dialog->confirmButton())->click();
    EXPECT_EQ(await(answer), c.answer) << c.typed;
  }
}

TEST_F(AccountSettings, TheNewsletterStoresEachFlip200MsAfterItInOrder) {
  m_session.publish(accountUser("ann@example.com"));
  m_userSettings->rebuild(true);
  ASSERT_TRUE(waitUntil([&] { return m_userSettings->state().settings.has_value(); }));
  // The starting value must be false, because the first click below is expected to store true.
  ASSERT_FALSE(m_userSettings->state().settings->newsletterSubscribed);
  TAccountSettingsView* view = screen();
  QList<bool> stored;
  QObject::connect(m_userSettings.get(), &TNotifierBase::changed, m_userSettings.get(), [&] {
    const auto& s = m_userSettings->state().settings;
    // A notice that repeats the last recorded value is skipped, so the list shows the changes of
    // the value and not the number of notices.
    if (s && (stored.isEmpty() || stored.last() != s->newsletterSubscribed)) stored << s->newsletterSubscribed;
  });

  TManualClock clock;
  auto tile = [&] { return qobject_cast<TSettingsListTile*>(view->newsletterSwitch()->content()); };
  // With this click at 0 ms and the next at 100 ms, true is stored at 200 ms and false at 300 ms.
  // The second flip does not cancel the first one's store.
  tile()->click();
  EXPECT_TRUE(view->newsletterSwitch()->value());
  clock.advance(100);
  tile()->click();
  EXPECT_FALSE(view->newsletterSwitch()->value());
  clock.advance(100);
  ASSERT_TRUE(waitUntil([&] { return stored == QList<bool>{true}; }));
  clock.advance(100);
  ASSERT_TRUE(waitUntil([&] { return stored == (QList<bool>{true, false}); }));
  // Storing the earlier true must not have pulled the switch back from the user's later choice.
  EXPECT_FALSE(view->newsletterSwitch()->value());
}

}  // namespace
