// The Windows side of platform.h: the plain Win32 calls of platform_win32.cpp fitted to the Qt program.
#ifdef _WIN32
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include "core/host/window_geometry.h"
#include "platform.h"
#include "platform_win32.h"

namespace {

// Applies the theme again when the system's colorization changes.
class TThemeFilter : public QAbstractNativeEventFilter {
 public:
  explicit TThemeFilter(void* window) : window_(window) {}
  bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
    if (win32::isColorizationChange(message, window_)) win32::applySystemTheme(window_);
    return false;
  }

 private:
  void* window_;
};

}  // namespace

void attachConsole() { win32::attachConsole(); }
void startCom() { win32::startCom(); }
void endCom() { win32::endCom(); }

void followSystemTheme(QWidget* window) {
  void* handle = reinterpret_cast<void*>(window->winId());
  win32::applySystemTheme(handle);
  static TThemeFilter* filter = nullptr;
  if (!filter) QCoreApplication::instance()->installNativeEventFilter(filter = new TThemeFilter(handle));
}

std::vector<std::string> commandLineArgumentsUtf8(int, char**) { return entryArgumentsUtf8(win32::commandLineUtf16()); }

void placeWindow(QWidget* window, const QRect& logical) {
  window->move(logical.topLeft());
  window->resize(logical.size());
  // Then the whole window, frame included, in the physical pixels of the monitor nearest to its origin.
  const QRect physical = scaledForDpi(logical.topLeft(), logical.size(), win32::monitorDpiAt(logical.x(), logical.y()));
  win32::placeWindow(reinterpret_cast<void*>(window->winId()), physical.x(), physical.y(), physical.width(),
                     physical.height());
}

QSize placedSize(const QWidget* window) { return window->frameGeometry().size(); }
#endif
