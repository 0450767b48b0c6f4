/*
 * Supplies one-shot timers built on QTimer, from a single clock shared by the whole process.
 */
#include "core/utils/clock.h"

#include <QTimer>

namespace {

class TSystemClock : public TClock {
 public:
  std::unique_ptr<QObject> singleShot(int ms, QObject* context, std::function<void()> fire) override {
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    // With the context as receiver, Qt drops the connection when the context is destroyed.
    QObject::connect(timer.get(), &QTimer::timeout, context, std::move(fire));
    timer->start(ms);
    return timer;
  }
};

}  // namespace

std::shared_ptr<TClock> TClock::system() {
  static const std::shared_ptr<TClock> clock = std::make_shared<TSystemClock>();
  return clock;
}
