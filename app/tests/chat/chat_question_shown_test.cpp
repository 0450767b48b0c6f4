// With a slow language model the user's question is on the screen, with the thinking row, while the model
// is still being asked: for the first question of a chat and for a later one in it.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>

#include "astro/settings/default_theme.h"
#include "chat/chat_fixture.h"
#include "support/scripted_server.h"
#include "uikit/navigator/navigator.notifier.h"

namespace {


QStringList chatHeldQuestions(const TChatView& view) {
  QStringList out;
  for (QLabel* label : view.findChildren<QLabel*>(QStringLiteral("TChatWindow"))) out << label->text();
  return out;
}

void chatHeldAsk(TChatView& view, const QString& text) {
  QPlainTextEdit* field = view.chatWindow()->composer()->field();
  field->setPlainText(text);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(field, &enter);
}

TEST(ChatQuestionShown, TheQuestionShowsWhileASlowModelIsStillAsked) {
  ensureChatDesign();
  // The model answers the first question and then reads each request without answering.
  TScriptedServer model(QList<TScriptedAnswer>{
      TScriptedAnswer{.body = R"({"choices":[{"message":{"role":"assistant","content":"Because of the trine."}}]})"},
      TScriptedAnswer{.silent = true}});
  TBackendProcess backend({.settings = {{"assistant_url", model.url().toString() + "/v1"}, {"assistant_model", "slow-model"}}});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  backend.createUser("chat-slow@example.com");
  ASSERT_TRUE(backend.grantRole("chat-slow@example.com", "tester"));

  QTemporaryDir folder;
  TChatClient client(folder.path(), backend);
  client.signIn("chat-slow@example.com");
  ChatViewNotifier viewState(client.services.appSettings);
  TChatScreenChart chart;
  NavigatorNotifier navigator;
  TChatEnvironment env;
  env.chat = client.chat.get();
  env.view = &viewState;
  env.chart = &chart;
  env.navigator = &navigator;
  env.hasAccount = [] { return true; };
  env.keyAvailable = [] { return true; };
  env.someItemsHidden = [] { return false; };
  env.historyEnabled = [] { return true; };
  chart.show(QStringLiteral("h-slow"));
  TChatView screen(env);
  screen.resize(420, 800);
  screen.show();
  ASSERT_NE(screen.chatWindow(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return screen.findChild<QWidget*>("chatEmpty") != nullptr; }, "the empty conversation"));

  chatHeldAsk(screen, "Why is the Moon in Leo?");
  ASSERT_TRUE(waitUntil([&] { return client.chat->state().status == TChatStatus::loaded && chatHeldQuestions(screen).size() == 2; },
                        "the first answer"));

  chatHeldAsk(screen, "And the Sun?");
  // The model has the question and has not answered it: the screen already shows it.
  ASSERT_TRUE(waitUntil([&] { return model.requests().size() == 2; }, "the model asked again"));
  drainEvents();
  EXPECT_EQ(chatHeldQuestions(screen), QStringList({"Why is the Moon in Leo?", "Because of the trine.", "And the Sun?"}));
  EXPECT_FALSE(screen.thinkingRow()->isHidden());
}

}  // namespace
