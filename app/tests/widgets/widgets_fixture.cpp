/*
 * Builds the test window and sends mouse and key events straight to a given widget, handled before
 * the call returns. What lies over that widget makes no difference.
 */
#include "widgets_fixture.h"

std::unique_ptr<QWidget> makeWindow(QSize size, const char* mode) {
  widgetsDesign();
  auto window = std::make_unique<QWidget>();
  // Pinned before the window is shown and before a test adds children to it.
  if (mode) window->setProperty(TDesignContext::kThemeModeProperty, QString::fromLatin1(mode));
  window->resize(size);
  window->show();
  QApplication::processEvents();
  return window;
}

namespace {
// (-1, -1), the header's default, stands for the centre, so that very point cannot be aimed at.
QPoint fixtureCentreOr(QWidget* widget, QPoint at) { return at == QPoint(-1, -1) ? widget->rect().center() : at; }

void fixtureMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}
}  // namespace

void press(QWidget* widget, QPoint at) {
  fixtureMouse(widget, QEvent::MouseButtonPress, fixtureCentreOr(widget, at), Qt::LeftButton, Qt::LeftButton);
}

void release(QWidget* widget, QPoint at) {
  // Qt reports the buttons still held after the event, hence none on a release.
  fixtureMouse(widget, QEvent::MouseButtonRelease, fixtureCentreOr(widget, at), Qt::LeftButton, Qt::NoButton);
}

void click(QWidget* widget, QPoint at) {
  press(widget, at);
  release(widget, at);
}

void moveTo(QWidget* widget, QPoint at, Qt::MouseButtons buttons) {
  // A move is caused by no button; those held go in the last argument.
  fixtureMouse(widget, QEvent::MouseMove, at, Qt::NoButton, buttons);
}

void key(QWidget* widget, int k, QEvent::Type type, bool autoRepeat) {
  QKeyEvent event(type, k, Qt::NoModifier, QString(), autoRepeat);
  QApplication::sendEvent(widget, &event);
}

void tapKey(QWidget* widget, int k) {
  key(widget, k, QEvent::KeyPress);
  key(widget, k, QEvent::KeyRelease);
}
