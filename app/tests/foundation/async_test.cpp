// Continuations that follow their owner's life, loops of asynchronous steps, and the test support's waits,
// which fail at their time limit instead of blocking.
#include "support/test_support.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"

#include <QAbstractEventDispatcher>
#include <QFutureWatcher>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <thread>

namespace {

// The dispatcher of a thread that never runs: it only sees the posts to that thread's objects. Once armed, it
// holds the next posting thread inside its post. A future's finishing thread posts to the future's watchers after
// it has marked the future finished and before it runs the future's continuation: the moment of Qt's race.
class THoldingDispatcher : public QAbstractEventDispatcher {
 public:
  std::atomic<bool> armed = false;
  QSemaphore held;
  QSemaphore released;

  void wakeUp() override {
    if (!armed.exchange(false)) return;
    held.release();
    released.acquire();
  }
  bool processEvents(QEventLoop::ProcessEventsFlags) override { return false; }
  void registerSocketNotifier(QSocketNotifier*) override {}
  void unregisterSocketNotifier(QSocketNotifier*) override {}
  void registerTimer(int, qint64, Qt::TimerType, QObject*) override {}
  bool unregisterTimer(int) override { return false; }
  bool unregisterTimers(QObject*) override { return false; }
  QList<TimerInfo> registeredTimers(QObject*) const override { return {}; }
  int remainingTime(int) override { return -1; }
  void interrupt() override {}
};

TEST(FinishedOnUiThread, AContinuationAttachedWhileAWorkerFinishesTheWorkRunsOnceOnTheUiThread) {
  // A thread that never starts leaves its dispatcher to its owner: it goes after the thread.
  auto dispatcher = std::make_unique<THoldingDispatcher>();
  QThread hookThread;
  hookThread.setEventDispatcher(dispatcher.get());
  QPromise<void> work;
  work.start();
  QFutureWatcher<void> hook;
  hook.moveToThread(&hookThread);
  hook.setFuture(work.future());
  QFuture<void> handed = finishedOnUiThread(work.future());

  // The worker marks the work finished and is held before it runs the work's continuations. A continuation
  // attached to the work itself now runs at once, inside the attaching call, and is stored too; the worker runs
  // it again once it goes on (Qt 6.4). One attached to the handed-over future waits for the UI thread.
  dispatcher->armed = true;
  std::thread worker([&] { work.finish(); });
  ASSERT_TRUE(dispatcher->held.tryAcquire(1, testDeadlineMs())) << "the worker was not held in its finish";
  ASSERT_TRUE(work.future().isFinished());
  std::atomic<int> runs = 0;
  QThread* ranOn = nullptr;
  QFuture<void> next = handed.then(QtFuture::Launch::Sync, [&] {
    ++runs;
    ranOn = QThread::currentThread();
  });
  EXPECT_EQ(runs, 0);
  dispatcher->released.release();
  worker.join();
  await(next);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
  hook.setFuture(QFuture<void>());
}

TEST(FinishedOnUiThread, HandsOverValuesFailuresAndCancellation) {
  // Every value of a many-valued future, in order.
  QFuture<int> squares = finishedOnUiThread(QtConcurrent::mapped(QList<int>{1, 2, 3}, [](int v) { return v * v; }));
  EXPECT_EQ(waitFor(squares).results(), (QList<int>{1, 4, 9}));
  EXPECT_EQ(failureOf(finishedOnUiThread(failedFuture<int>(std::runtime_error("broken")))), "broken");
  QPromise<void> stopped;
  stopped.start();
  QFuture<void> handed = finishedOnUiThread(stopped.future());
  stopped.future().cancel();
  stopped.finish();
  EXPECT_TRUE(waitFor(handed).isCanceled());
  EXPECT_EQ(await(finishedOnUiThread(readyFuture(5))), 5);
}

TEST(ContinueWhileAlive, RunsOnTheUiThreadWithTheOutcome) {
  QObject owner;
  // Finished on a worker: the continuation still runs on the UI thread.
  QThread* ranOn = nullptr;
  QFuture<int> doubled = continueWhileAlive(QtConcurrent::run([] { return 21; }), &owner, [&](int value) {
    ranOn = QThread::currentThread();
    return value * 2;
  });
  EXPECT_EQ(await(doubled), 42);
  EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());

  // Already finished: at once, inside the call; a failure reaches a continuation that takes the future.
  bool ran = false;
  continueWhileAlive(readyFuture(), &owner, [&] { ran = true; });
  EXPECT_TRUE(ran);
  QString seen;
  continueWhileAlive(failedFuture<int>(std::runtime_error("broken")), &owner,
                     [&](QFuture<int> done) { seen = errorText(errorOf(done)); });
  EXPECT_EQ(seen, "broken");
  // A continuation that takes the value passes the failure on; one that throws fails its future.
  EXPECT_EQ(failureOf(continueWhileAlive(failedFuture<int>(std::runtime_error("broken")), &owner, [](int v) { return v; })),
            "broken");
  EXPECT_EQ(failureOf(continueWhileAlive(readyFuture(), &owner, [] { throw std::runtime_error("thrown"); })), "thrown");

  // A cancelled future reaches no continuation, not even one that takes the future; it ends cancelled too.
  QPromise<int> cancelled;
  cancelled.start();
  cancelled.future().cancel();
  cancelled.finish();
  ran = false;
  EXPECT_TRUE(waitFor(continueWhileAlive(cancelled.future(), &owner, [&](QFuture<int>) { ran = true; })).isCanceled());
  EXPECT_FALSE(ran);
}

TEST(ContinueWhileAlive, AnOwnerGoneBeforeTheWorkEndsDropsTheContinuationAndCancels) {
  for (bool onWorker : {false, true}) {
    SCOPED_TRACE(onWorker ? "finished on a worker" : "finished on the UI thread");
    auto owner = std::make_unique<QObject>();
    QPromise<int> work;
    work.start();
    bool ran = false;
    QFuture<int> next = continueWhileAlive(work.future(), owner.get(), [&](int v) {
      ran = true;
      return v;
    });
    owner.reset();
    auto finish = [&] {
      work.addResult(1);
      work.finish();
    };
    if (onWorker) {
      QtConcurrent::run(finish).waitForFinished();
    } else {
      finish();
    }
    EXPECT_TRUE(waitFor(next).isCanceled());
    EXPECT_FALSE(ran);
  }
}

// A failure handler after a continuation whose owner went (a sign-in refreshed while the sync connector was
// replaced) crashed: Qt's onFailed read the missing result of the cancelled future.
TEST(OnFailure, HandlesFailuresAndPassesACancellationOn) {
  auto owner = std::make_unique<QObject>();
  QPromise<int> work;
  work.start();
  QFuture<int> next = onFailure(continueWhileAlive(work.future(), owner.get(), [](int v) { return v; }), [] { return -1; });
  owner.reset();
  work.addResult(1);
  work.finish();
  EXPECT_TRUE(waitFor(next).isCanceled());

  EXPECT_EQ(waitFor(onFailure(failedFuture<int>(std::runtime_error("down")), [] { return -1; })).result(), -1);
  EXPECT_EQ(waitFor(onFailure(failedFuture<int>(std::runtime_error("down")),
                              [](const std::exception& e) { return int(std::string(e.what()).size()); }))
                .result(),
            4);
  EXPECT_EQ(waitFor(onFailure(readyFuture(7), [] { return -1; })).result(), 7);
  QFuture<int> rethrown = onFailure(failedFuture<int>(std::runtime_error("down")), []() -> int { throw std::logic_error("other"); });
  EXPECT_THROW(waitFor(rethrown).result(), std::logic_error);
}

// Qt's onFailed(context, handler) asserted when the context went while the work ran (a window closed before
// its start-up ended).
TEST(OnFailureWhileAlive, HandlesFailuresWhileItsOwnerLivesAndCancelsAfter) {
  QObject owner;
  QString seen;
  EXPECT_FALSE(waitFor(onFailureWhileAlive(failedFuture<void>(std::runtime_error("down")), &owner,
                                           [&] { seen = errorText(std::current_exception()); }))
                   .isCanceled());
  EXPECT_EQ(seen, "down");
  EXPECT_EQ(failureOf(onFailureWhileAlive(failedFuture<void>(std::runtime_error("down")), &owner, [] { throw; })), "down");
  bool ran = false;
  waitFor(onFailureWhileAlive(readyFuture(), &owner, [&] { ran = true; }));
  EXPECT_FALSE(ran);

  auto gone = std::make_unique<QObject>();
  QPromise<void> work;
  work.start();
  QFuture<void> next = onFailureWhileAlive(work.future(), gone.get(), [&] { ran = true; });
  gone.reset();
  QtConcurrent::run([&] {
    work.setException(std::make_exception_ptr(std::runtime_error("late")));
    work.finish();
  }).waitForFinished();
  EXPECT_TRUE(waitFor(next).isCanceled());
  EXPECT_FALSE(ran);
}

TEST(RepeatWhileAlive, StepsUntilOneAnswersFalseOrFailsOrTheCallerCancels) {
  QObject owner;
  QList<int> steps;
  await(repeatWhileAlive(&owner, [&](int i) {
    steps << i;
    return QtConcurrent::run([i] { return i < 3; });
  }));
  EXPECT_EQ(steps, (QList<int>{0, 1, 2, 3}));

  EXPECT_EQ(failureOf(repeatWhileAlive(&owner, [](int i) -> QFuture<bool> {
              if (i == 1) throw std::runtime_error("step failed");
              return readyFuture(true);
            })),
            "step failed");

  // Cancelled by its caller: no step after the one under way.
  auto gate = std::make_shared<QPromise<bool>>();
  gate->start();
  steps.clear();
  QFuture<void> loop = repeatWhileAlive(&owner, [&](int i) {
    steps << i;
    return gate->future();
  });
  loop.cancel();
  gate->addResult(true);
  gate->finish();
  EXPECT_TRUE(waitFor(loop).isCanceled());
  EXPECT_EQ(steps, QList<int>{0});
}

TEST(RepeatWhileAlive, AnAbandonedLoopFreesWhatItHolds) {
  QObject owner;
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watched = held;
  auto gate = std::make_unique<QPromise<bool>>();
  gate->start();
  QFuture<void> loop = repeatWhileAlive(&owner, [held, step = gate.get()](int) { return step->future(); });
  held.reset();
  EXPECT_FALSE(watched.expired());
  gate.reset();  // the step's work goes without an answer
  EXPECT_TRUE(watched.expired());
  EXPECT_TRUE(waitFor(loop).isCanceled());
}

TEST(TestSupport, WaitsFailAtTheirTimeLimitInsteadOfBlocking) {
  QPromise<int> never;
  never.start();
  QPromise<void> neverVoid;
  neverVoid.start();
  const TTestDeadlineOverride shortDeadline(300);
  QElapsedTimer timer;
  timer.start();
  EXPECT_THROW(await(never.future()), TTestTimeout);
  EXPECT_THROW(await(neverVoid.future()), TTestTimeout);
  EXPECT_THROW(failureOf(never.future()), TTestTimeout);
  try {
    waitFor(never.future());
    ADD_FAILURE() << "no time-out";
  } catch (const TTestTimeout& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("async_test.cpp"))) << e.what();
  }
  EXPECT_LT(timer.elapsed(), 5000);

  // A future the event loop finishes is awaited.
  QPromise<int> later;
  later.start();
  QTimer::singleShot(10, [&] {
    later.addResult(7);
    later.finish();
  });
  EXPECT_EQ(await(later.future()), 7);
}

}  // namespace
