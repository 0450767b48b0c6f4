// Memory of large answers given back to the system: glibc's allocator keeps the heap it grew for them, and after
// large blocks were freed it serves even larger ones from that heap, so a process would stay at its peak.
#include "backend.h"

#include <utility>
#ifdef __GLIBC__
#include <malloc.h>
#endif

void TBackend::giveBackMemoryLater() {
  if (std::exchange(m_givingBackMemory, true)) return;
  QMetaObject::invokeMethod(this, [this] {
    m_givingBackMemory = false;
#ifdef __GLIBC__
    malloc_trim(0);
#endif
  }, Qt::QueuedConnection);
}
