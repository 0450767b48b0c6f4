// The floor of the start-up benchmark: the least a Qt widgets program does before its first frame (an
// application object and a main window of the same size, shown), reporting that frame as the program does.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>
#include <cstdio>

namespace {
class TFirstFrame : public QObject {
 public:
  explicit TFirstFrame(QElapsedTimer& since) : m_since(since) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::UpdateRequest && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() && !m_seen) {
      m_seen = true;
      // As the program does: once the frame has been drawn.
      QTimer::singleShot(0, [this] {
        std::printf("first-frame-ms %lld\n", static_cast<long long>(m_since.elapsed()));
        std::fflush(stdout);
        QCoreApplication::exit(0);
      });
    }
    return false;
  }

 private:
  QElapsedTimer& m_since;
  bool m_seen = false;
};
}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer since;
  since.start();
  QApplication application(argc, argv);
  TFirstFrame watcher(since);
  application.installEventFilter(&watcher);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Meridova"));
  window.resize(QSize(1280, 800).boundedTo(window.screen()->availableGeometry().size()));
  window.show();
  return application.exec();
}
