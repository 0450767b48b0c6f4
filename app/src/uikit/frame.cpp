#include "uikit/frame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <vector>

namespace {

// Watches the windows' update requests (one per drawn frame) and runs, after each, the callbacks
// registered before it began.
class TFrameWatcher : public QObject {
 public:
  static TFrameWatcher& instance() {
    static TFrameWatcher* watcher = [] {
      auto* w = new TFrameWatcher();
      QCoreApplication::instance()->installEventFilter(w);
      return w;
    }();
    return *watcher;
  }

  void add(std::function<void()> callback) { m_waiting.push_back(std::move(callback)); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::UpdateRequest && isWindow(watched) && !m_waiting.empty()) {
      auto due = std::move(m_waiting);
      m_waiting.clear();
      // Queued, so the callbacks run once this frame has been drawn.
      QTimer::singleShot(0, this, [due = std::move(due)] {
        for (const auto& callback : due) callback();
      });
    }
    return false;
  }

 private:
  static bool isWindow(QObject* object) {
    if (object->isWindowType()) return true;
    return object->isWidgetType() && static_cast<QWidget*>(object)->isWindow();
  }
  std::vector<std::function<void()>> m_waiting;
};

}  // namespace

void postFrame(std::function<void()> callback) { TFrameWatcher::instance().add(std::move(callback)); }

void delayed(int milliseconds, std::function<void()> callback) {
  QTimer::singleShot(milliseconds < 0 ? 0 : milliseconds, QCoreApplication::instance(), std::move(callback));
}
