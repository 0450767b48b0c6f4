// The floor of the start-up benchmark: the least a Qt widgets program does before its window answers input (an
// application object and a main window of the same size, shown), reporting its first frame and then, as the
// program does, the moment a key press posted to the window is delivered.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>
#include <cstdio>

namespace {
class TFirstFrame : public QObject {
 public:
  TFirstFrame(QElapsedTimer& since, QWidget& window) : m_since(since), m_window(window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::UpdateRequest && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() && !m_seen) {
      m_seen = true;
      // As the program does: once the frame has been drawn.
      QTimer::singleShot(0, [this] {
        std::printf("first-frame-ms %lld\n", static_cast<long long>(m_since.elapsed()));
        std::fflush(stdout);
        QCoreApplication::postEvent(&m_window, new QKeyEvent(QEvent::KeyPress, Qt::Key_F35, Qt::NoModifier));
      });
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F35) {
      std::printf("input-ms %lld\n", static_cast<long long>(m_since.elapsed()));
      std::fflush(stdout);
      QCoreApplication::exit(0);
      return true;
    }
    return false;
  }

 private:
  QElapsedTimer& m_since;
  QWidget& m_window;
  bool m_seen = false;
};
}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer since;
  since.start();
  QApplication application(argc, argv);
  QMainWindow window;
  TFirstFrame watcher(since, window);
  application.installEventFilter(&watcher);
  window.setWindowTitle(QStringLiteral("Meridova"));
  window.resize(QSize(1280, 800).boundedTo(window.screen()->availableGeometry().size()));
  window.show();
  return application.exec();
}
