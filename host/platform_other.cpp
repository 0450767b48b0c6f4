#ifndef _WIN32
#include "platform.h"

#include "core/host/window_geometry.h"

void attachConsole() {}
void startCom() {}
void endCom() {}
void followSystemTheme(QWidget*) {}
std::vector<std::string> commandLineArgumentsUtf8(int argc, char** argv) { return entryArgumentsUtf8(argc, argv); }

void placeWindow(QWidget* window, const QRect& logical) {
  // Logical pixels, which Qt scales by the screen's DPI; the place is the frame's, the size the content's.
  window->move(logical.topLeft());
  window->resize(logical.size());
}

QSize placedSize(const QWidget* window) { return window->size(); }
#endif
