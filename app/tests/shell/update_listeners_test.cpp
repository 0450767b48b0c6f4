// The root's listeners on the running application: an announcement row opens its dialog, a prompting update
// gate opens the update dialog, a blocking one the update-required page.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QUuid>

#include "core/message/message.repository.h"
#include "core/providers/core_providers.h"
#include "core/utils/async.h"
#include "data/data_providers.h"
#include "data/powersync/powersync.data_source.h"
#include "shell/domain/update_gate/app_update_gate.notifier.h"
#include "shell/guest_shell.h"
#include "shell/ui/update/update.pages.h"
#include "uikit/widgets/announcement.dialog.h"

namespace {

// Finds the first visible W below any top-level window, so it does not matter which window a
// dialog was opened on. A top-level widget that is itself a W is not looked at, just its
// descendants. The pointer is not owned and is good only while that window keeps the dialog.
template <class W>
W* openDialog() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    for (W* found : top->findChildren<W*>())
      if (found->isVisible()) return found;
  }
  return nullptr;
}

// Leaves exactly one row, for the running platform, with a minimum the build cannot meet, so the
// deadline alone decides between prompt and block. The table is empty between the two statements,
// so a test should wait for the state it expects and not rely on the steps before it.
void setRequirement(const QVariant& requiredAt) {
  TPowerSyncDataSource& db = readProvider(powerSyncDataSourceProvider);
  await(db.execute("DELETE FROM app_requirements"));
  await(db.execute("INSERT INTO app_requirements (id, platform, min_required_build, required_at, updated_at) "
                   "VALUES (?, ?, 99999999, ?, ?)",
                   {QUuid::createUuid().toString(QUuid::WithoutBraces), kUpdatePlatform, requiredAt,
                    QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}));
}

TEST(RootListeners, AnAnnouncementOpensItsDialog) {
  TGuestShell guest;
  guest.window.show();
  // The row goes straight into the local database. Its content is JSON keyed by language, and the
  // test passes as soon as a listener has turned it into a visible dialog.
  await(readProvider(powerSyncDataSourceProvider)
            .execute("INSERT INTO remote_messages (id, content, presentation, revision, priority, is_active) "
                     "VALUES ('a1', ?, 'dialog', 1, 0, 1)",
                     {R"({"en":{"title":"Maintenance","body_md":"Tonight"}})"}));
  ASSERT_TRUE(waitUntil([] { return openDialog<TAnnouncementDialog>() != nullptr; }));
}

TEST(RootListeners, APromptOpensTheUpdateDialogAndABlockThePage) {
  TGuestShell guest;
  guest.window.show();
  // Three days ahead is a prompt: the dialog opens, but the route must stay where it was.
  setRequirement(QDateTime::currentDateTimeUtc().addDays(3).toString(Qt::ISODateWithMs));
  ASSERT_TRUE(waitUntil([] { return openDialog<TUpdateAvailableDialog>() != nullptr; }));
  EXPECT_NE(readProvider(routerProvider).currentRouteName(), "update_required");
  TDialog::close(openDialog<TUpdateAvailableDialog>());

  // The same minimum with a deadline in the past turns the prompt into a block.
  setRequirement(QDateTime::currentDateTimeUtc().addDays(-1).toString(Qt::ISODateWithMs));
  ASSERT_TRUE(waitUntil([] { return readProvider(routerProvider).currentRouteName() == "update_required"; }));
  // The route name and the page's widget are awaited separately, as the name alone does not show
  // that the page was built.
  ASSERT_TRUE(waitUntil([&] { return guest.window.findChild<TUpdateRequiredPage*>() != nullptr; }));
  // While blocked, another location leads back to the page.
  readProvider(routerProvider).go("/horoscopes");
  ASSERT_TRUE(waitUntil([] { return readProvider(routerProvider).currentRouteName() == "update_required"; }));
}

TEST(RootListeners, OpenStoreWithoutAStorePageSaysSo) {
  TGuestShell guest;
  QStringList posted;
  // Collects the English text of each message, so the check below does not depend on the chosen
  // language.
  QObject::connect(&readProvider(messageRepositoryProvider), &TMessageRepository::messagePosted, &guest.window,
                   [&](const TMessage& m) { posted << m.text.en(); });
  TUpdateRequiredPage page;
  // Takes the first button found in the page, so the test relies on that being the one that opens
  // the store.
  QAbstractButton* open = page.findChild<QAbstractButton*>();
  ASSERT_NE(open, nullptr);
  open->click();
  ASSERT_TRUE(waitUntil([&] { return !posted.isEmpty(); }, "the message"));
  EXPECT_EQ(posted, QStringList{"No store page is set up for this app yet."});
}

}  // namespace
