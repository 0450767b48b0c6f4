// Shared set-up of the widget tests: the global design, a window to show widgets in, and helpers that
// drive widgets with real events.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <memory>

#include "design/design_fixture.h"
#include "uikit/design/design_context.h"

inline TDesign& widgetsDesign() { return testDesign(); }

// A shown top-level window of the given size, pinned to a mode when asked.
std::unique_ptr<QWidget> makeWindow(QSize size = QSize(1200, 800), const char* mode = nullptr);

// Mouse and key events as a user makes them.
void press(QWidget* widget, QPoint at = QPoint(-1, -1));
void release(QWidget* widget, QPoint at = QPoint(-1, -1));
void click(QWidget* widget, QPoint at = QPoint(-1, -1));
void moveTo(QWidget* widget, QPoint at, Qt::MouseButtons buttons = Qt::LeftButton);
void key(QWidget* widget, int key, QEvent::Type type = QEvent::KeyPress, bool autoRepeat = false);
void tapKey(QWidget* widget, int key);
