// A pointer held down on a widget and moved as the window system reports it: at fixed places on the screen,
// whatever moves below the pointer meanwhile (a list that scrolls under it).
#pragma once

#include <QEvent>
#include <QPoint>
#include <QPointer>
#include <QPointingDevice>
#include <QWidget>

class TPointerDrag {
 public:
  // Presses the middle of `on`.
  explicit TPointerDrag(QWidget* on, const QPointingDevice* device = nullptr);
  // Moves from where the pointer is, in a few steps.
  void moveBy(QPoint offset, int steps = 4);
  void release();

 private:
  void send(QEvent::Type type, Qt::MouseButtons buttons);

  QPointer<QWidget> m_target;
  QPoint m_at;
  const QPointingDevice* m_device;
};

// Press, move by `offset`, let go.
void dragBy(QWidget* on, QPoint offset, const QPointingDevice* device = nullptr);
