/*
 * Sends messages through a bus and checks what the window then shows and which state the notifier
 * ends in. A message goes from the bus, directly or through the error service built on it, to the
 * notifier, and the listener puts it on the window as a snack bar or among the toasts. Display may
 * need turns of the event loop, so the tests wait for a condition before they touch a widget.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "design/design_fixture.h"
#include "core/message/message.repository.h"
#include "shell/domain/bloc/message/message.notifier.h"
#include "core/errors/error.service.h"
#include "core/errors/general_error.strings.h"
#include "shell/ui/message_listener.h"
#include "support/test_support.h"
#include "core/locale/localization.h"
#include "uikit/widgets/message_snackbar.widget.h"
#include "uikit/widgets/message_toast.widget.h"
#include "uikit/widgets/toast.widget.h"
#include "core/utils/timer.h"

namespace {

class MessageDisplayTest : public ::testing::Test {
 protected:
  std::shared_ptr<TMessageRepository> bus = std::make_shared<TMessageRepository>();
  std::shared_ptr<TErrorService> errors = std::make_shared<TErrorService>(bus);
  TManualClock clock;
  QWidget window;
  MessageNotifier messages{bus, errors};
  TMessageToast toasts;

  void SetUp() override {
    testDesign();
    window.resize(800, 600);
    window.show();
    new TMessageListener(&window, &messages, &toasts);
  }
  TSnackbar* snackbar() const { return TMessageSnackbar::current(&window); }
};

TEST_F(MessageDisplayTest, SnackbarsQueueAndTheSameMessageShowsOnceWhileShown) {
  const TMessage warning{asTranslatable("Careful"), TMessageLevel::warning, TMessageType::snackbar};
  bus->sendMessage(warning);
  // Were this duplicate queued, closing the first bar would bring up "Careful" again, and the wait
  // for "Second" would fail.
  bus->sendMessage(warning);
  ASSERT_TRUE(waitUntil([&] { return snackbar() != nullptr; }, "the snack bar"));
  EXPECT_EQ(snackbar()->textArea()->fullText(), "Careful");

  bus->sendMessage({asTranslatable("Second"), TMessageLevel::error, TMessageType::snackbar});
  snackbar()->close();
  ASSERT_TRUE(waitUntil([&] { return snackbar() && snackbar()->textArea()->fullText() == "Second"; }, "the second snack bar"));
  snackbar()->close();
  ASSERT_TRUE(waitUntil([&] { return snackbar() == nullptr; }, "no snack bar"));
  drainEvents();
  EXPECT_EQ(snackbar(), nullptr);
  EXPECT_EQ(messages.state(), TMessageInitial());

  // Once its snack bar has closed the same message shows again.
  bus->sendMessage(warning);
  ASSERT_TRUE(waitUntil([&] { return snackbar() != nullptr; }, "the snack bar again"));
  EXPECT_EQ(snackbar()->textArea()->fullText(), "Careful");
}

TEST_F(MessageDisplayTest, AToastClosesTheSnackbarAndShowsInTheCurrentLanguage) {
  bus->sendMessage({asTranslatable("Broken"), TMessageLevel::error, TMessageType::snackbar});
  ASSERT_TRUE(waitUntil([&] { return snackbar() != nullptr; }, "the snack bar"));
  // German is in force only around the send and English is back before the wait, so the German
  // text expected below must have been chosen by the time sendInfo returned.
  TLocalization::setCurrent(QLocale(QLocale::German));
  errors->sendInfo(TGeneralErrorStrings::internal, TMessageType::toast);
  TLocalization::setCurrent(QLocale(QLocale::English));
  ASSERT_TRUE(waitUntil([&] { return snackbar() == nullptr && !toasts.shownToasts().isEmpty(); }, "the toast"));
  drainEvents();
  EXPECT_EQ(snackbar(), nullptr);
  ASSERT_EQ(toasts.shownToasts().size(), 1);
  EXPECT_TRUE(toasts.isActive("Ein Fehler ist aufgetreten."));
  EXPECT_EQ(messages.state(), TMessageInitial());
}

TEST(MessageNotifierTest, AClosedBusShowsTheInternalError) {
  auto bus = std::make_shared<TMessageRepository>();
  // The bus must be closed before the notifier is built: the state is read straight after
  // construction, with no events run in between.
  bus->close();
  MessageNotifier messages(bus, std::make_shared<TErrorService>(bus));
  EXPECT_EQ(messages.state(), TMessageInternalError());
}

}  // namespace
