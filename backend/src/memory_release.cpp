// Memory of large answers given back to the system: glibc's allocator keeps the heap it grew for them, and after
// large blocks were freed it serves even larger ones from that heap, so a process would stay at its peak.
#include "backend.h"

#include <QThreadPool>
#include <QTimer>
#include <atomic>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// A turn walks every arena of the allocator, holding each while it does: hundreds of milliseconds with a large
// heap, during which the threads that allocate from it wait. It comes once such answers have paused for a second,
// one at a time, on a thread of its own.
constexpr int giveBackAfterMs = 1000;
std::atomic<bool> g_givingBackMemory = false;
qint64 g_largeAnswers = 0;  // on the event loop

QThreadPool& memoryReleasePool() {
  static QThreadPool pool;  // its turn ends before the process does
  pool.setMaxThreadCount(1);
  return pool;
}

}  // namespace

void TBackend::giveBackMemoryLater() {
#ifdef __GLIBC__
  const qint64 answer = ++g_largeAnswers;
  QTimer::singleShot(giveBackAfterMs, this, [answer] {
    if (answer != g_largeAnswers || g_givingBackMemory.exchange(true)) return;
    memoryReleasePool().start([] {
      malloc_trim(0);
      g_givingBackMemory = false;
    });
  });
#endif
}
