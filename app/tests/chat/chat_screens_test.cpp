// The assistant chat's screens: the conversation as the chat list shows it, the chat beside a chart (a guest,
// a user without a key, the model choice) and the history with its deletions, the whole way against the
// backend stand-in.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QKeyEvent>

#include "astro/settings/default_theme.h"
#include "chat/chat_fixture.h"
#include "core/utils/timer.h"
#include "features/chat/ui/chat_history.view.h"
#include "uikit/navigator/navigator.notifier.h"
#include "uikit/widgets/button.widget.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/text.widget.h"

namespace {

// Drives the chat widgets as a user would, by key events and button clicks, and reads back what
// they show. The first test needs no backend: it feeds messages built here straight into the
// mapping. The others go through a fixture whose environment ties one client, one view notifier
// and one chart to whichever screens a test builds, so a change made through one screen shows in
// another. Replies and rows arrive asynchronously, so the tests wait for a state before they read
// it. Fixture flags play the account, the key and the history setting.
TChatMessage chatScreenMessage(TChatMessageRole role, const QString& content) {
  // The counter lives as long as the process, so ids stay distinct across calls: m1, m2 and so on.
  // Chat id and time are the same for each message.
  static int next = 0;
  return {QStringLiteral("m%1").arg(++next), QStringLiteral("c"), content, role, QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC), {}, {}};
}


// The visible dialog of type T over any window.
template <class T>
T* chatScreenDialog() {
  // Stays null when the wait runs out, so callers must check the result before using it.
  T* found = nullptr;
  waitUntil([&] {
    // findChildren leaves out the top-level widget itself: a dialog is found through its parent,
    // and one without a parent would be missed.
    for (QWidget* top : QApplication::topLevelWidgets())
      for (T* candidate : top->findChildren<T*>())
        if (candidate->isVisible()) found = candidate;
    // Ends the wait at the first round that finds a visible dialog; were several visible, the last
    // one visited would be returned.
    return found != nullptr;
  });
  return found;
}

// Collects the texts in the order findChildren delivers them. The tests read them by index as the
// order of the conversation, so the widget tree has to keep that order. Visibility is not checked.
QStringList shownLines(const TChatView& view) {
  QStringList out;
  for (QWidget* w : view.findChildren<QWidget*>()) {
    if (w->objectName() == QLatin1String("chatSystemLine")) out << w->findChild<TText*>()->text();
    if (w->objectName() == QLatin1String("TChatWindow")) out << static_cast<QLabel*>(w)->text();
  }
  return out;
}

TEST(ChatView, TheConversationShowsMarkersToolCallsQuestionsAndAnswersAndDropsTheRest) {
  // Has to exist before the mapping runs, since the line checked below is logged during it.
  TLogCapture log;
  // Seven messages go in and five come out: the system text that is no known marker and the empty
  // answer are dropped.
  const QList<TChatUiMessage> shown = ChatViewNotifier::mapMessages({
      chatScreenMessage(TChatMessageRole::system, "initial_horoscope_data"),
      chatScreenMessage(TChatMessageRole::system, "something else"),
      chatScreenMessage(TChatMessageRole::user, "Hi"),
      chatScreenMessage(TChatMessageRole::tool, "get_current_horoscope_data"),
      chatScreenMessage(TChatMessageRole::assistant, ""),
      chatScreenMessage(TChatMessageRole::assistant, "Hello"),
      chatScreenMessage(TChatMessageRole::system, "error"),
  });
  QStringList out;
  // The last two values go into one arg call, so a percent sign followed by a digit in the author
  // would not be taken for a placeholder.
  for (const TChatUiMessage& m : shown) out << QString("%1|%2|%3").arg(int(m.kind)).arg(m.authorId, m.text);
  // Kind 1 covers markers, tool calls and the error line, all under the author "ai"; kind 0 is
  // plain conversation text.
  EXPECT_EQ(out, QStringList({"1|ai|initial_horoscope_data", "0|user|Hi", "1|ai|get_current_horoscope_data", "0|ai|Hello", "1|ai|error"}));
  EXPECT_EQ(shown[1].createdAt, QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC).toLocalTime());
  EXPECT_TRUE(log.contains("Filtering out assistant message with empty content"));

  struct Case {
    const char* author;
    const char* text;
    bool markdown;
  };
  // Only the assistant's texts count as Markdown: the user's asterisks stay as typed. A hyphen
  // inside a word, as in "well-known", does not make a list.
  for (const Case& c : {Case{"ai", "Plain answer.", false}, Case{"ai", "A **bold** word", true}, Case{"ai", "- one\n- two", true},
                        Case{"ai", "# Title", true}, Case{"ai", "use `code`", true}, Case{"ai", "well-known", false},
                        Case{"user", "my **question**", false}}) {
    EXPECT_EQ(chatShowsMarkdown({TChatUiMessage::Kind::text, "x", c.author, {}, c.text}), c.markdown) << c.text;
  }
  EXPECT_EQ(chatToolMessage("get_current_horoscope_data").tr(), "Horoscope analyzed");
  // An unknown tool gives an empty text, not its raw name.
  EXPECT_EQ(chatToolMessage("unknown").tr(), "");
}

class ChatScreens : public WithBackend<::testing::Test> {
 protected:
  void SetUp() override { ensureChatDesign(); }
  // The chat screen over the client, signed in unless `guest`.
  TChatEnvironment environment(TChatClient& client, ChatViewNotifier& view) {
    // The environment holds plain pointers to the client, the notifier and the fixture, so these
    // must outlive each screen built from it. The tests declare the screens last, which destroys
    // them first.
    TChatEnvironment env;
    env.chat = client.chat.get();
    env.view = &view;
    env.chart = &chart;
    env.navigator = &navigator;
    // Reads the fixture's member at each call, so a test can flip the flag while a screen is open.
    env.hasAccount = [this] { return hasAccount; };
    env.keyAvailable = [this] { return keyAvailable; };
    env.someItemsHidden = [] { return false; };
    env.historyEnabled = [this] { return historyEnabled; };
    // Only counts, so a test can tell one prompt from none or two without a dialog opening.
    env.askForAccount = [this](QWidget*) { ++accountPrompts; };
    return env;
  }
  // Replaces the field's text and presses Return without a modifier, which is what sends. It needs
  // a chart to be shown, as chatWindow() is null without one.
  static void type(TChatView& view, const QString& text) {
    QPlainTextEdit* field = view.chatWindow()->composer()->field();
    field->setPlainText(text);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers at once and leaves ownership with the caller, so the event may live on
    // the stack and its effect can be checked on the next line.
    QApplication::sendEvent(field, &enter);
  }

  TChatScreenChart chart;
  NavigatorNotifier navigator;
  bool hasAccount = true;
  bool keyAvailable = true;
  bool historyEnabled = true;
  int accountPrompts = 0;
  // GoogleTest builds a new fixture for each test, so each one starts with an empty device folder.
  QTemporaryDir folder;
};

TEST_F(ChatScreens, BesideAChartAUserAsksReadsTheAnswerSwitchesTheModelOpensTheHistoryAndDeletesAChat) {
  backend->createUser("screen-ada@example.com");
  // Without this role the backend refuses the assistant's calls, and the question would end in an
  // error line.
  ASSERT_TRUE(backend->grantRole("screen-ada@example.com", "tester"));
  TChatClient client(folder.path(), *backend);
  client.signIn("screen-ada@example.com");
  ChatViewNotifier view(client.services.appSettings);

  TChatView screen(environment(client, view));
  EXPECT_EQ(screen.chatWindow(), nullptr);  // no chart, nothing to show
  chart.show("h-ada");
  screen.resize(420, 800);
  screen.show();
  ASSERT_NE(screen.chatWindow(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return screen.findChild<QWidget*>("chatEmpty") != nullptr; }, "the empty conversation"));
  EXPECT_EQ(screen.titleText(), "New Chat");

  // Stored once, the model choice holds when the screen opens again.
  view.setUseSmartModel(true);
  EXPECT_EQ(client.services.appSettings->getAiChatModelChoice(), "smart");
  // A second notifier over the same settings stands for the reopened screen; it takes up the
  // stored choice through the initialize call.
  ChatViewNotifier reopened(client.services.appSettings);
  reopened.initializeModelChoiceFromSettings();
  EXPECT_EQ(reopened.model(), "gemini-3.1-pro-preview");
  view.setUseSmartModel(false);
  EXPECT_EQ(view.model(), "gemini-3-flash-preview");

  // The blanks at both ends are deliberate: the shown question and the title are expected without
  // them.
  type(screen, "  Tell me about my chart  ");
  EXPECT_TRUE(screen.chatWindow()->composer()->field()->toPlainText().isEmpty());
  // Four messages: the chart marker, the question, the tool's chart data and the answer.
  ASSERT_TRUE(waitUntil([&] { return client.chat->state().status == TChatStatus::loaded && client.chat->state().messages.size() == 4; }));
  // The title comes from a later call of the backend, through the chats' table.
  EXPECT_TRUE(waitUntil([&] { return shownLines(screen).size() == 4 && screen.titleText() == "Tell me about my chart"; },
                        "the four lines and the chat's title"))
      << screen.titleText().toStdString();
  const QStringList lines = shownLines(screen);
  ASSERT_EQ(lines.size(), 4) << lines.join(" / ").toStdString();
  EXPECT_EQ(lines[0], "Horoscope data loaded");
  EXPECT_EQ(lines[1], "Tell me about my chart");
  EXPECT_EQ(lines[2], "Horoscope analyzed");
  EXPECT_TRUE(lines[3].contains("Sun in Aries")) << lines[3].toStdString();
  EXPECT_TRUE(screen.thinkingRow()->isHidden());
  EXPECT_EQ(screen.titleText(), "Tell me about my chart");

  // The history lists the chat; tapping the shown one only closes the page.
  TChatHistoryPage history(environment(client, view), "h-ada", &navigator, {});
  history.resize(420, 800);
  history.show();
  ASSERT_TRUE(waitUntil([&] { return history.view()->items().size() == 1; }));
  TChatListItem* item = history.view()->items().first();
  // The page shares the client's chat state with the screen, so the chat open there is marked as
  // current here.
  EXPECT_TRUE(item->isCurrent());
  EXPECT_EQ(item->titleText(), "Tell me about my chart");
  EXPECT_EQ(item->subtitleText(), "Natal Chart");
  EXPECT_FALSE(item->hasTemporaryBadge());

  // A new chat empties the conversation; reopening the old one from the history shows it again.
  screen.newChatButton()->click();
  EXPECT_TRUE(waitUntil([&] { return screen.titleText() == "New Chat" && shownLines(screen).isEmpty(); }, "an empty new chat"));
  // The question and the answer are stored by the server and reach this device's table through the sync
  // stream, which may deliver them after the history was read: the shown history follows the table.
  await(client.chat->loadHistory(client.chat->state().chats.first()));
  EXPECT_TRUE(waitUntil([&] { return shownLines(screen).size() == 4; }, "the reopened conversation"))
      << shownLines(screen).join(" / ").toStdString();

  // Delete from the list, confirmed in its dialog.
  history.view()->items().first()->deleteButton()->click();
  // Reached only because the click returns while the dialog is still open; a dialog that blocked
  // inside the click would hang the test.
  auto* dialog = chatScreenDialog<TDeleteConversationDialog>();
  ASSERT_NE(dialog, nullptr);
  static_cast<QAbstractButton*>(dialog->confirmButton())->click();
  ASSERT_TRUE(waitUntil([&] { return client.chat->state().chats.isEmpty(); }));
  // Asserted, not just expected, because the next line indexes the list.
  ASSERT_EQ(client.posted.size(), 1);
  EXPECT_EQ(client.posted[0].text.en(), "Chat deleted");
  EXPECT_TRUE(waitUntil([&] { return history.view()->items().isEmpty(); }, "the emptied history"));
  EXPECT_NE(history.view()->findChild<QWidget*>("chatHistoryEmpty"), nullptr);
  // The deleted chat was the one reopened above, so the screen falls back to a new conversation.
  EXPECT_EQ(screen.titleText(), "New Chat");
}

TEST_F(ChatScreens, AGuestIsAskedForAnAccountAndKeepsTheTextAUserWithoutAKeyCannotSend) {
  TChatClient client(folder.path(), *backend);
  ChatViewNotifier view(client.services.appSettings);
  hasAccount = false;
  chart.show("h-guest");
  TChatView screen(environment(client, view));
  screen.show();
  type(screen, "What is my Moon?");
  EXPECT_EQ(accountPrompts, 1);
  EXPECT_EQ(client.chat->state().status, TChatStatus::initial);
  // The refused text stays in the field, unlike after a real send, so the guest does not have to
  // type it again.
  EXPECT_EQ(screen.chatWindow()->composer()->field()->toPlainText(), "What is my Moon?");
  EXPECT_FALSE(screen.historyButton()->isEnabled());
  EXPECT_EQ(screen.chatWindow()->banner(), nullptr);

  hasAccount = true;
  keyAvailable = false;
  // The flags are plain members that notify nobody; this call makes the open screen read them
  // again.
  view.initializeChatView(client.chat->state());
  ASSERT_NE(screen.chatWindow()->banner(), nullptr);
  EXPECT_EQ(screen.chatWindow()->banner()->objectName(), "chatKeyBanner");
  EXPECT_FALSE(screen.chatWindow()->composer()->sendButton()->isEnabled());
  EXPECT_FALSE(screen.historyButton()->isEnabled());
  EXPECT_FALSE(screen.newChatButton()->isEnabled());
  type(screen, "Still there?");
  EXPECT_EQ(client.chat->state().status, TChatStatus::initial);
  // Still the one prompt from before: a missing key blocks sending without asking for an account.
  EXPECT_EQ(accountPrompts, 1);

  // Without a chart the screen is empty.
  chart.clear();
  EXPECT_EQ(screen.chatWindow(), nullptr);
}

TEST_F(ChatScreens, TheHistoryShowsTheNoticeOrTheEmptyViewTemporaryChatsAndTransitDates) {
  TChatClient client(folder.path(), *backend);
  ChatViewNotifier view(client.services.appSettings);
  const auto has = [](QWidget* w, const char* name) { return w->findChild<QWidget*>(name) != nullptr; };
  {
    historyEnabled = false;
    TChatHistoryView history(environment(client, view), "h-none");
    ASSERT_TRUE(waitUntil([&] { return has(&history, "chatStartNew") && has(&history, "chatHistoryOffNotice"); }, "the notice"));
    await(client.chat->loadChatList("h-none"));  // the list the view asked for has arrived too
    // An absence proves something only once pending events have run; before that the widget might
    // merely not have been built yet.
    drainEvents();
    EXPECT_FALSE(has(&history, "chatHistoryEmpty"));
  }
  {
    // Set before the view is built, so the view starts with the history on.
    historyEnabled = true;
    TChatHistoryView history(environment(client, view), "h-none");
    ASSERT_TRUE(waitUntil([&] { return has(&history, "chatHistoryEmpty"); }, "the empty history"));
    await(client.chat->loadChatList("h-none"));
    drainEvents();
    EXPECT_FALSE(has(&history, "chatHistoryOffNotice"));
  }
  // The empty title leads to "New Chat", the transit type and date to the subtitle, and the
  // closing true to the badge.
  TChat temporary{"c1", "u", "h", "transit", "", QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc(),
                  QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC), true};
  TChatListItem item(temporary, false, {}, {});
  EXPECT_TRUE(item.hasTemporaryBadge());
  EXPECT_EQ(item.titleText(), "New Chat");
  EXPECT_TRUE(item.subtitleText().startsWith("Transits: ")) << item.subtitleText().toStdString();
  // Checks the year alone, so the test does not depend on how the date is formatted.
  EXPECT_TRUE(item.subtitleText().contains("2026")) << item.subtitleText().toStdString();
}

}  // namespace
