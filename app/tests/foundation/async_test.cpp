// The test support's waits, which fail at their time limit instead of blocking.
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

TEST(TestSupport, WaitsFailAtTheirTimeLimitInsteadOfBlocking) {
  QPromise<int> never;
  never.start();
  QPromise<void> neverVoid;
  neverVoid.start();
  QElapsedTimer timer;
  timer.start();
  EXPECT_THROW(await(never.future(), 100), TTestTimeout);
  EXPECT_THROW(await(neverVoid.future(), 100), TTestTimeout);
  EXPECT_THROW(failureOf(never.future(), 100), TTestTimeout);
  EXPECT_THROW(waitFor(never.future(), 100), TTestTimeout);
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
