// Announcements: which message is meant for this build and user, and that each is shown once per id or per
// dedup key and revision, unless it repeats at every start.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "core/shared_preferences/shared_prefs.data_source.h"
#include "core/utils/async.h"
#include "core/update_gate/version_ok.notifier.h"
#include "shell/domain/remote_message/remote_message.notifier.h"
#include "support/test_services.h"
#include "support/test_support.h"

namespace {

const QDateTime kMessagesNow = QDateTime::fromString("2026-06-01T12:00:00.000Z", Qt::ISODateWithMs);

QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }

TEST(RemoteMessageRules, VersionsCompareByNumbers) {
  struct Case {
    const char *a, *b;
    int sign;
  } cases[] = {{"1.10.0", "1.9", 1}, {"1.2", "1.2.0", 0}, {"1.2.3-beta", "1.2.0", 0}, {"2.0.0.9", "2.0.0", 0},
               {"0.9", "1.0", -1},   {"", "0.0.0", 0},     {"x.1", "0.1", 0}};
  for (const Case& c : cases) EXPECT_EQ(compareVersions(c.a, c.b), c.sign) << c.a << " vs " << c.b;
}

TEST(RemoteMessageRules, AudienceRules) {
  const TAudienceEvaluator admin{true, false, "u-admin"}, tester{false, true, "u-tester"}, plain{false, false, "u-1"},
      nobody{false, false, std::nullopt};
  struct Case {
    const char* rule;
    bool admin, tester, plain, nobody;
  } cases[] = {
      {"{}", true, true, true, true},
      {R"({"include":{"roles":["tester"]}})", false, true, false, false},
      {R"({"include":{"roles":[],"userIds":[]}})", true, true, true, true},
      {R"({"include":{"roles":["owner"]}})", false, false, false, false},
      {R"({"include":{"roles":["admin"],"userIds":["u-1"]}})", true, false, true, false},
      {R"({"include":{"roles":["admin"],"userIds":["u-1"]},"logic":"all"})", false, false, false, false},
      {R"({"include":{"roles":["tester"]},"logic":"all"})", false, true, false, false},
      {R"({"exclude":{"roles":["admin"]}})", false, true, true, true},
      {R"({"exclude":{"userIds":["u-1"]}})", true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const auto rule = std::optional(json(c.rule));
    EXPECT_EQ(admin.matches(rule), c.admin);
    EXPECT_EQ(tester.matches(rule), c.tester);
    EXPECT_EQ(plain.matches(rule), c.plain);
    EXPECT_EQ(nobody.matches(rule), c.nobody);
  }
  EXPECT_TRUE(nobody.matches(std::nullopt));
}

TEST(RemoteMessageRules, EligibilityFollowsPlatformTimeVersionBuildAndWhatWasShown) {
  const TRemoteMessageFacts facts{"1.10.0", 50, {}};
  TShownRemoteMessages shown{{"seen"}, json(R"({"news": 1})")};
  auto message = [](const char* id, std::function<void(TRemoteMessage&)> change = {}) {
    TRemoteMessage m = TRemoteMessage::fromJson({{"id", id}});
    if (change) change(m);
    return m;
  };
  struct Case {
    TRemoteMessage m;
    bool eligible;
  } cases[] = {
      {message("plain"), true},
      {message("inactive", [](auto& m) { m.isActive = false; }), false},
      {message("other platform", [](auto& m) { m.platforms = {"ios"}; }), false},
      {message("every platform", [](auto& m) { m.platforms = {}; }), true},
      {message("starts now", [](auto& m) { m.startAt = kMessagesNow; m.endAt = kMessagesNow; }), true},
      {message("starts later", [](auto& m) { m.startAt = kMessagesNow.addSecs(1); }), false},
      {message("ended", [](auto& m) { m.endAt = kMessagesNow.addSecs(-1); }), false},
      {message("min version numeric", [](auto& m) { m.minAppVersion = "1.9"; }), true},
      {message("max version below", [](auto& m) { m.maxAppVersion = "1.9.9"; }), false},
      {message("min build above", [](auto& m) { m.minBuild = 51; }), false},
      {message("max build equal", [](auto& m) { m.maxBuild = 50; }), true},
      {message("seen"), false},
      {message("seen", [](auto& m) { m.repeatOnStartup = true; }), true},
      {message("rev 1 again", [](auto& m) { m.dedupKey = "news"; m.revision = 1; }), false},
      {message("rev 2", [](auto& m) { m.dedupKey = "news"; m.revision = 2; }), true},
      {message("rev 0", [](auto& m) { m.dedupKey = "fresh"; m.revision = 0; }), false},
      {message("testers only", [](auto& m) { m.audience = json(R"({"include":{"roles":["tester"]}})"); }), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m.id.toStdString());
    EXPECT_EQ(eligibleRemoteMessages({c.m}, facts, shown, kMessagesNow).size(), c.eligible ? 1 : 0);
  }
  // An unreadable build ignores the build limits.
  EXPECT_EQ(eligibleRemoteMessages({message("b", [](auto& m) { m.minBuild = 99; })}, {"1.0", std::nullopt, {}}, shown, kMessagesNow).size(), 1);
}

TEST(RemoteMessageRules, RowsRead) {
  const TRemoteMessage m = TRemoteMessage::fromJson({{"id", "a"}, {"content", ""}, {"platforms", ""}, {"audience", ""},
                                                     {"show_immediately", QVariant()}, {"blocking", 1}});
  EXPECT_TRUE(m.content.isEmpty());
  EXPECT_EQ(m.platforms.size(), 6);
  EXPECT_FALSE(m.audience);
  EXPECT_TRUE(m.showImmediately);
  EXPECT_TRUE(m.blocking);
  EXPECT_EQ(m.revision, 1);
  EXPECT_THROW(TRemoteMessage::fromJson({{"id", "b"}, {"content", "not json"}}), std::exception);
  EXPECT_THROW(TRemoteMessage::fromJson({{"content", "{}"}}), std::exception);
}

class RemoteMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override { services = buildLocalServices(plainLocalServices()); }

  void addMessage(const QString& id, const QString& presentation, const QVariant& dedupKey, int revision, int priority = 0,
                  const QString& content = R"({"en":{"title":"Hello","body_md":"  **News**  ","cta":{"label":"Go","url":"https://example.com"}}})") {
    await(services.powerSync->execute(
        "INSERT INTO remote_messages (id, content, presentation, dedup_key, revision, priority, is_active) "
        "VALUES (?, ?, ?, ?, ?, ?, 1)",
        {id, content, presentation, dedupKey, revision, priority}));
  }

  std::unique_ptr<RemoteMessageNotifier> notifier(std::shared_ptr<VersionOkNotifier> gate = nullptr) {
    RemoteMessageNotifier::Dependencies deps;
    deps.repository = std::make_shared<TRemoteMessageRepository>(services.powerSync);
    deps.preferences = services.sharedPrefs;
    deps.versionOk = gate;
    deps.facts = [] { return readyFuture(TRemoteMessageFacts{"1.0.0", 10, {}}); };
    deps.languageCode = [] { return QStringLiteral("de"); };
    deps.sendMessage = [this](const TMessage& m) { sent << m; };
    deps.now = [] { return kMessagesNow; };
    return std::make_unique<RemoteMessageNotifier>(std::move(deps));
  }

  // Lets the notifiers' start run, then waits until a watch of the messages table started now has its first
  // rows: the reads and watches of the table started before have answered by then (one database thread
  // answers them in order).
  void databaseRoundTrip() {
    drainEvents();
    bool seen = false;
    std::unique_ptr<TRowsWatch> probe = services.powerSync->watchTable(QStringLiteral("remote_messages"));
    QObject::connect(probe.get(), &TRowsWatch::rowsChanged, probe.get(), [&] { seen = true; });
    ASSERT_TRUE(waitUntil([&] { return seen; }, "a messages watch's first rows"));
    drainEvents();
  }

  TTempDataDir dir;
  TLocalServices services;
  QList<TMessage> sent;
};

TEST_F(RemoteMessagesTest, ADialogIsShownOncePerDedupKeyAndRevision) {
  addMessage("m1", "dialog", "news", 1, 5);
  addMessage("m0", "dialog", "older", 1, 1);
  {
    auto messages = notifier();
    ASSERT_TRUE(waitUntil([&] { return messages->state().kind == TRemoteMessageState::Kind::showDialog; }));
    const quint64 firstPresentation = messages->state().serial;
    databaseRoundTrip();  // the watch's first row set does not present the open dialog a second time
    const TRemoteMessageState state = messages->state();
    EXPECT_EQ(state.serial, firstPresentation);
    EXPECT_EQ(state.message->id, "m1");  // the highest priority first
    EXPECT_EQ(state.title, "Hello");      // no German content: English
    EXPECT_EQ(state.body, "**News**");
    EXPECT_EQ(state.callToActionUrl, "https://example.com");
    messages->dialogCompleted(*state.message);
    EXPECT_EQ(messages->state().kind, TRemoteMessageState::Kind::idle);

    // A new revision under the same key comes at once.
    await(services.powerSync->execute("UPDATE remote_messages SET revision = 2 WHERE id = 'm1'"));
    ASSERT_TRUE(waitUntil([&] { return messages->state().kind == TRemoteMessageState::Kind::showDialog; }));
    EXPECT_EQ(messages->state().message->id, "m1");
    EXPECT_EQ(messages->state().message->revision, 2);
    messages->dialogCompleted(*messages->state().message);
  }
  // The next start shows the next one only.
  auto again = notifier();
  ASSERT_TRUE(waitUntil([&] { return again->state().kind == TRemoteMessageState::Kind::showDialog; }));
  EXPECT_EQ(again->state().message->id, "m0");
}

// A message that repeats on start-up is presented at every start, also the one that runs again when another
// user signs in (or the stored session's user arrives), and on every row set while show-immediately is set;
// only a dialog still open is not opened a second time (the watch's first rows, or a start that runs again
// while it shows). A message that does not repeat is presented once. Counted: dialogs opened and user
// messages sent, after each step.
TEST_F(RemoteMessagesTest, WhenAMessageIsPresentedAgain) {
  const struct {
    const char* presentation;
    int repeat, showImmediately;
    int afterStart, afterStartAgainWhileShown, afterStartAgainClosed, afterRowSet;
  } cases[] = {
      {"dialog", 1, 1, 1, 1, 2, 3},   {"dialog", 1, 0, 1, 1, 2, 2},   {"snackbar", 1, 1, 1, 2, 3, 4},
      {"snackbar", 1, 0, 1, 2, 3, 3}, {"dialog", 0, 1, 1, 1, 1, 1},   {"snackbar", 0, 1, 1, 1, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.presentation << " repeat " << c.repeat << " show immediately " << c.showImmediately);
    await(services.powerSync->execute("DELETE FROM remote_messages"));
    await(services.sharedPrefs->remove("shown_remote_message_ids"));
    sent.clear();
    addMessage("r1", c.presentation, QVariant(), 1);
    await(services.powerSync->execute("UPDATE remote_messages SET repeat_on_startup = ?, show_immediately = ?",
                                      {c.repeat, c.showImmediately}));
    auto messages = notifier();
    int dialogs = 0;
    quint64 serial = 0;
    QObject::connect(messages.get(), &TNotifierBase::changed, messages.get(), [&] {
      const TRemoteMessageState& state = messages->state();
      if (state.kind == TRemoteMessageState::Kind::showDialog && state.serial != serial) ++dialogs;
      serial = state.serial;
    });
    const auto presented = [&] { return dialogs + int(sent.size()); };
    // Until the start (or row set) has answered, and the watch it starts has had its first rows.
    const auto settle = [&](int expected) {
      waitUntil([&] { return presented() >= expected; }, "the presentations expected");
      databaseRoundTrip();
      databaseRoundTrip();
      return presented();
    };
    const auto close = [&] {
      if (messages->state().kind == TRemoteMessageState::Kind::showDialog) messages->dialogCompleted(*messages->state().message);
    };
    EXPECT_EQ(settle(c.afterStart), c.afterStart);
    messages->restart();  // another user signs in while the message shows
    EXPECT_EQ(settle(c.afterStartAgainWhileShown), c.afterStartAgainWhileShown);
    close();
    messages->restart();
    EXPECT_EQ(settle(c.afterStartAgainClosed), c.afterStartAgainClosed);
    close();
    await(services.powerSync->execute("UPDATE remote_messages SET priority = 3 WHERE id = 'r1'"));
    EXPECT_EQ(settle(c.afterRowSet), c.afterRowSet);
    close();
    // A message that repeats is never recorded as seen; the others are.
    const auto recorded = [&] { return services.sharedPrefs->getStringList("shown_remote_message_ids").contains("r1"); };
    if (c.repeat) EXPECT_FALSE(recorded());
    else EXPECT_TRUE(waitUntil(recorded, "the message recorded as seen"));
  }
}

TEST_F(RemoteMessagesTest, ASnackbarMessageGoesOutOnceAndNothingStartsWhileTheBuildIsBlocked) {
  addMessage("s1", "snackbar", QVariant(), 1, 0, R"({"de":{"body_md":"Hallo"}})");
  auto gate = std::make_shared<VersionOkNotifier>(TVersionOkState{TVersionOkStatus::blocked});
  auto messages = notifier(gate);
  databaseRoundTrip();
  EXPECT_TRUE(sent.isEmpty());

  gate->settle(TVersionOkStatus::ok);
  ASSERT_TRUE(waitUntil([&] { return sent.size() == 1; }));
  EXPECT_EQ(sent.first().text.trLocale(QLocale::German), "Hallo");
  EXPECT_EQ(sent.first().type, TMessageType::toast);
  EXPECT_TRUE(waitUntil([&] { return services.sharedPrefs->getStringList("shown_remote_message_ids") == QStringList{"s1"}; }));
  messages.reset();
  sent.clear();
  auto again = notifier();
  databaseRoundTrip();
  EXPECT_TRUE(sent.isEmpty());
}

}  // namespace
