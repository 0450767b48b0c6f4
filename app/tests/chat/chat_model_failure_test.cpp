// A language model that fails is asked once for one question: the client's retries of the failed call get
// the backend's first answer instead of asking the model again; the question shows while the model is asked.
#include <QUuid>

#include "chat/chat_fixture.h"
#include "support/scripted_server.h"

namespace {

TEST(ChatModelFailure, AFailingModelIsAskedOnceAndTheQuestionShowsAtOnce) {
  TScriptedServer model({{500, R"({"error":"overloaded"})"}});
  TBackendProcess backend({.settings = {{"assistant_url", model.url().toString() + "/v1"}, {"assistant_model", "test-model"}}});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  backend.createUser("chat-failing@example.com");
  ASSERT_TRUE(backend.grantRole("chat-failing@example.com", "tester"));

  QTemporaryDir folder;
  TChatClient client(folder.path(), backend);
  client.signIn("chat-failing@example.com");
  client.services.supabase->setRetryBaseDelayMs(10);

  bool questionShownWhileAsking = false;
  QObject::connect(client.chat.get(), &TNotifierBase::changed, client.chat.get(), [&] {
    const TChatState& state = client.chat->state();
    if (state.status != TChatStatus::sending) return;
    for (const TChatMessage& m : state.messages)
      if (m.role == TChatMessageRole::user && m.content == "Why?") questionShownWhileAsking = true;
  });
  await(client.chat->sendMessage("Why?", "fast", sampleChatChart(QUuid::createUuid().toString(QUuid::WithoutBraces))));
  EXPECT_TRUE(questionShownWhileAsking);
  const TChatState& state = client.chat->state();
  EXPECT_EQ(state.status, TChatStatus::loaded);
  ASSERT_FALSE(state.messages.isEmpty());
  EXPECT_EQ(state.messages.last().role, TChatMessageRole::system);  // the failure line
  EXPECT_EQ(model.requests().size(), 1);
}

// The holder may go while its question is still with the model: the failure that comes later reaches nobody.
TEST(ChatModelFailure, AHolderThatGoesWhileItsQuestionFailsIsNotCalledBack) {
  TScriptedServer model({{500, R"({"error":"overloaded"})"}});
  TBackendProcess backend({.settings = {{"assistant_url", model.url().toString() + "/v1"}, {"assistant_model", "test-model"}}});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  backend.createUser("chat-gone@example.com");
  ASSERT_TRUE(backend.grantRole("chat-gone@example.com", "tester"));

  QTemporaryDir folder;
  TChatClient client(folder.path(), backend);
  client.signIn("chat-gone@example.com");
  client.services.supabase->setRetryBaseDelayMs(10);
  QFuture<void> sent = client.chat->sendMessage("Why?", "fast", sampleChatChart(QUuid::createUuid().toString(QUuid::WithoutBraces)));
  ASSERT_FALSE(sent.isFinished());
  client.chat.reset();
  EXPECT_TRUE(waitFor(sent).isCanceled());
}

}  // namespace
