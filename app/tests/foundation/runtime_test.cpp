/*
 * Exercises the program's base services: logging and named stop watches, the provider container,
 * the message bus, loading state, deferred calls and package information. Log output is observed
 * through TLogCapture, whose lines() read channel|LEVEL|message. Log listeners, the global logger
 * and Qt's message handler belong to the whole process, so a test that swaps one of them puts it
 * back before it ends. Results that come from timers or repaints are awaited on a condition with
 * waitUntil rather than after a fixed pause.
 */
#include "core/message/message.repository.h"
#include "core/loading/loading.notifier.h"
#include "core/providers/core_providers.h"
#include "support/test_support.h"
#include "uikit/frame.h"
#include "core/utils/package_info.h"
#include "core/utils/stop_watch.h"

#include <QFile>
#include <QThread>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(Logger, TimeReportsOnlyTheMillisecondsSinceTheLastCall) {
  TLogger log;
  TLogCapture capture;
  QThread::msleep(120);  // the time that passes is what is measured
  log.time();
  log.time();
  ASSERT_EQ(capture.entries().size(), 2u);
  EXPECT_EQ(capture.entries()[0].channel, "raw");
  // Takes the third word: "Elapsed time: 120 ms" splits at the blanks into Elapsed, time:, 120 and
  // ms. If the wording changed, toInt() would give 0 and the lower bound below would fail.
  const int first = capture.entries()[0].message.section(' ', 2, 2).toInt();
  const int second = capture.entries()[1].message.section(' ', 2, 2).toInt();
  // Five milliseconds under the time slept, so a slightly short sleep still passes. There is no
  // upper bound, because a busy machine may sleep much longer.
  EXPECT_GE(first, 115);
  // Holds only if the first call restarts the measurement; counted from construction, the second
  // figure could not be smaller.
  EXPECT_LT(second, first);
  EXPECT_TRUE(capture.entries()[1].message.startsWith("Elapsed time: "));
  EXPECT_TRUE(capture.entries()[1].message.endsWith(" ms"));
}

TEST(Logger, ChannelsAndDomainChoice) {
  TLogger log;
  // Addresses are compared, so these accessors must hand out references to lasting channels and
  // not build a new one per call.
  EXPECT_EQ(&log.getDomain(), &log.domain());
  EXPECT_EQ(&log.getDomain("trace"), &log.domainS());
  EXPECT_EQ(&log.app(), &log.app());
  TLogCapture capture;
  log.data().w("careful");
  EXPECT_EQ(capture.lines(), QStringList{"data|WARN|careful"});
}

TEST(Logger, StopWatchIsFoundByNameAndRestartsAfterStop) {
  TLogCapture capture;
  auto first = TStopWatch::start("x");
  auto second = TStopWatch::start("x");
  EXPECT_EQ(first, second);
  // first and second are the same watch, so this stop also ends the one started as first, and the
  // name is free for a new one.
  second->stop();
  EXPECT_FALSE(TStopWatch::isRunning("x"));
  auto third = TStopWatch::start("x");
  EXPECT_NE(third, first);
  third->stop();
  const QStringList lines = capture.lines();
  // Three starts and two stops leave three lines, so not every call writes one.
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], "domain|DEBUG|x: START");
  EXPECT_TRUE(lines[1].startsWith("domain|DEBUG|x: ") && lines[1].endsWith("ms"));
  EXPECT_EQ(lines[2], "domain|DEBUG|x: START");
}

TEST(Logger, SafeFunctionsWorkWithoutTheLogger) {
  auto saved = loggerInstance();
  setGlobalLogger(nullptr);
  EXPECT_FALSE(isLoggerInitialized());
  QStringList printed;
  // qInstallMessageHandler takes a plain function pointer, which a capturing lambda cannot become.
  // The static pointer lets the handler reach the local list without a capture.
  static QStringList* sink = nullptr;
  sink = &printed;
  auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { *sink << m; });
  logAppErrorSafe("boom", "stack line");
  logAppDebugSafe("hello");
  // Must happen before the test returns: sink would then point at a destroyed list, and the next
  // Qt message would be appended to it.
  qInstallMessageHandler(previous);
  setGlobalLogger(saved);
  EXPECT_EQ(printed, (QStringList{"[APP]: boom", "stack line", "[APP]: hello"}));

  // With the logger back, the same call goes to the app channel. The stack passed along adds no
  // second captured line, whereas the fallback above prints it as a line of its own.
  TLogCapture capture;
  logAppErrorSafe("boom", "stack");
  EXPECT_EQ(capture.lines(), QStringList{"app|ERROR|boom"});
}

// Pool workers log while a test's capture comes and goes: once removed, a listener runs nowhere any more.
TEST(Logger, ARemovedListenerIsNotStillRunningOnAnotherThread) {
  std::atomic<bool> stop{false};
  std::thread worker([&stop] {
    while (!stop) logger().domain().d(QStringLiteral("tick"));
  });
  for (int round = 0; round < 5; ++round) {
    // Both atomics live for one round and the listener holds them by reference. removeListener
    // must therefore not return while a callback is running, or the callback would write to
    // variables that are gone.
    std::atomic<bool> inside{false};
    std::atomic<int> calls{0};
    const int id = TLogger::addListener([&inside, &calls](const TLogEntry&) {
      inside = true;
      ++calls;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a listener still busy when it is removed
      inside = false;
    });
    while (calls == 0) std::this_thread::yield();
    // At least one call has begun by now, and a call keeps inside true for about 5 ms, so the
    // removal is likely to meet a listener at work.
    TLogger::removeListener(id);
    EXPECT_FALSE(inside) << "round " << round;
  }
  // The worker loops until this is set, so it has to come before join(), and destroying a thread
  // that was not joined would end the process.
  stop = true;
  worker.join();
}

struct TCounter {
  int id;
};

TEST(ServiceContainer, BuildsEachValueOnceAndLazily) {
  static int builds = 0;
  // The static outlives the test body, so a repeated run in the same process has to start from 0
  // again.
  builds = 0;
  static const TProvider<TCounter> counterProvider{"counterProvider", [](TServiceContainer&) {
                                                     ++builds;
                                                     return std::make_shared<TCounter>(TCounter{builds});
                                                   }};
  TServiceContainer container;
  EXPECT_EQ(builds, 0);
  TCounter& a = container.read(counterProvider);
  TCounter& b = container.read(counterProvider);
  // The same address and a build count of 1 show that the second read returns the stored value
  // instead of calling the builder again.
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(builds, 1);
}

TEST(ServiceContainer, MustBeSuppliedProvidersFailClearly) {
  TServiceContainer container;
  // Caught by hand rather than with EXPECT_THROW because the message is checked too: it has to
  // name the provider that was not supplied.
  try {
    container.read(loggerProvider);
    FAIL() << "expected a failure";
  } catch (const TUnsupportedOperationError& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("loggerProvider"));
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains("must be supplied"));
  }
  auto log = std::make_shared<TLogger>();
  TServiceContainer supplied{loggerProvider.overrideWith(log)};
  EXPECT_EQ(&supplied.read(loggerProvider), log.get());
}

TEST(ServiceContainer, DependenciesAreBuiltFirstAndCyclesFail) {
  static const TProvider<TCounter> base{"base", [](TServiceContainer&) { return std::make_shared<TCounter>(TCounter{1}); }};
  static const TProvider<TCounter> derived{"derived", [](TServiceContainer& c) {
                                             return std::make_shared<TCounter>(TCounter{c.read(base).id + 1});
                                           }};
  // The builder needs the provider it belongs to, so it goes through this pointer. Setting it
  // after construction is early enough, since builders run only on a read.
  static const TProvider<TCounter>* selfRef = nullptr;
  static const TProvider<TCounter> self{"self", [](TServiceContainer& c) { return c.readShared(*selfRef); }};
  selfRef = &self;
  TServiceContainer container;
  // Reading derived builds base on the way: base has id 1, so derived gets 1 + 1 = 2. That is why
  // base is present below although the test never read it directly.
  EXPECT_EQ(container.read(derived).id, 2);
  EXPECT_TRUE(container.has(base));
  // The builder asks for its own value while that is still being built. The container has to
  // notice this, or the calls would nest until the stack ran out.
  EXPECT_THROW(container.read(self), std::logic_error);
}

TEST(MessageBus, DeliversOnlyToCurrentListeners) {
  TMessageRepository bus;
  bus.sendMessage(TMessage::internalError());  // nobody listens: lost
  int first = 0, second = 0;
  QObject::connect(&bus, &TMessageRepository::messagePosted, [&](const TMessage&) { ++first; });
  QObject::connect(&bus, &TMessageRepository::messagePosted, [&](const TMessage&) { ++second; });
  bus.sendMessage(TMessage::internalError());
  bus.sendMessage(TMessage::empty());
  // Two of the three messages so far: the one sent before connecting is not kept and replayed.
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 2);
  bus.close();
  bus.sendMessage(TMessage::internalError());
  EXPECT_EQ(first, 2);
}

TEST(LoadingState, KeysStopThemselvesAfterTheirTimeLimit) {
  LoadingNotifier loading;
  loading.startLoading("TChatLoadChatList", 50);
  EXPECT_TRUE(loading.isLoading("TChatLoadChatList"));
  EXPECT_TRUE(waitUntil([&] { return !loading.isLoading("TChatLoadChatList"); }));
}

TEST(LoadingState, SecondStartOnlyWarnsAndStopOfIdleKeyPublishesNothing) {
  TLogCapture capture;
  LoadingNotifier loading;
  int published = 0;
  QObject::connect(&loading, &TNotifierBase::changed, [&] { ++published; });
  loading.startLoading("k", 80);
  // The longer limit is dropped with the warning. Had it replaced the 80, the key would still be
  // loading when the wait below gives up.
  loading.startLoading("k", 10000);
  EXPECT_EQ(published, 1);
  EXPECT_EQ(capture.lines(), QStringList{"domain|WARN|Loading already started: k"});
  // The first timer still ends it.
  EXPECT_TRUE(waitUntil([&] { return !loading.isLoading("k"); }));
  // One change for the start and one for the timed stop.
  EXPECT_EQ(published, 2);
  loading.stopLoading("k");
  EXPECT_EQ(published, 2);
}

TEST(LoadingState, GlobalLoadingDoesNotCount) {
  LoadingNotifier loading;
  loading.startGlobalLoading();
  loading.startGlobalLoading();
  // One stop undoes both starts, so the state is a flag and callers that overlap cannot rely on
  // nesting.
  loading.stopGlobalLoading();
  EXPECT_FALSE(loading.state().isGlobalLoading);
  EXPECT_TRUE(loading.state().darkenScreen);
  EXPECT_EQ(loading.state(), TLoadingInitial());
}

TEST(Timing, DelayedZeroRunsOnALaterTurn) {
  bool ran = false;
  delayed(0, [&] { ran = true; });
  // Even a delay of 0 must not run inside the call itself; the callback waits until events are
  // processed.
  EXPECT_FALSE(ran);
  EXPECT_TRUE(waitUntil([&] { return ran; }));
}

TEST(Timing, PostFrameWaitsForTheNextFrame) {
  QWidget window;
  window.resize(50, 50);
  window.show();
  // Works off the events caused by show(), so the window's first paint is not taken for the frame
  // awaited below.
  drainEvents();
  bool ran = false;
  postFrame([&] { ran = true; });
  drainEvents();
  EXPECT_FALSE(ran);  // no frame was asked for
  window.update();
  EXPECT_TRUE(waitUntil([&] { return ran; }));
}

TEST(PackageInfo, FieldsAreSetOnce) {
  TPackageInfo info;
  info.initialize().waitForFinished();
  EXPECT_FALSE(info.version().isEmpty());
  EXPECT_FALSE(info.buildNumber().isEmpty());
  EXPECT_THROW(info.setVersion("2"), std::logic_error);
}

// The program's information (whose build number the update check compares with the appcast's) and its Windows
// resources tell one version and build.
TEST(PackageInfo, TheWindowsResourcesTellTheSameVersion) {
  TPackageInfo info;
  info.initialize().waitForFinished();
  // The macro has to expand to a string literal, since it is joined with the rest of the path at
  // compile time. The resource file is read from the build tree and must exist there before the
  // test runs.
  QFile resources(QStringLiteral(MERIDOVA_BINARY_DIR "/host/meridova.rc"));
  ASSERT_TRUE(resources.open(QIODevice::ReadOnly)) << resources.fileName().toStdString();
  const QString text = QString::fromUtf8(resources.readAll());
  const QString full = info.version() + u'+' + info.buildNumber();
  // With version 1.2.3 and build 4, full is "1.2.3+4" and numbers is "1, 2, 3, 4", the comma form
  // that the numeric resource fields use.
  const QString numbers = info.version().split(u'.').join(QStringLiteral(", ")) + QStringLiteral(", ") + info.buildNumber();
  for (const QString& line : {QStringLiteral("FILEVERSION ") + numbers, QStringLiteral("PRODUCTVERSION ") + numbers,
                              QStringLiteral("VALUE \"FileVersion\", \"%1\"").arg(full),
                              QStringLiteral("VALUE \"ProductVersion\", \"%1\"").arg(full)}) {
    EXPECT_TRUE(text.contains(line)) << "missing: " << line.toStdString();
  }
}

}  // namespace
