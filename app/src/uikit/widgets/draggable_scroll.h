// The application's scroll behaviour: lists scroll by dragging with every kind of pointer, the mouse and a
// touchpad included, not only with a finger. A press inside a scroll area stays the pressed widget's until
// the pointer has moved further than the drag distance; from then on the drag scrolls the nearest area that
// can move that way, and the pressed widget gets a release outside itself, so neither a click nor a long
// press follows. Dragged past its top, a list under a TRefreshIndicator pulls the indicator instead; so does
// a touchpad's scroll past the top.
#pragma once

#include <QInputDevice>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSet>

class QAbstractScrollArea;
class QMouseEvent;
class QWheelEvent;
class QWidget;
class TRefreshIndicator;

class TDraggableScrollBehavior : public QObject {
  Q_OBJECT
 public:
  // On the application, once; later calls do nothing. Start-up installs it; tests that drag install it too.
  static void install();
  // The pointer kinds whose drags scroll: all of them.
  static QSet<QInputDevice::DeviceType> dragDevices();
  // The widget and everything inside it keep their drags for themselves (a chart that pans, a divider, a
  // colour field): a press there never turns into scrolling.
  static void keepDrags(QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool pressed(QWidget* target, QMouseEvent* event);
  bool moved(QMouseEvent* event);
  bool released();
  bool wheeled(QWidget* target, QWheelEvent* event);
  void reset();

  QPointer<QWidget> m_pressed;
  QPoint m_start;
  QPoint m_last;
  quint64 m_pressTime = 0;
  bool m_dragging = false;
  bool m_cancelling = false;
  Qt::Orientation m_axis = Qt::Vertical;
  QPointer<QAbstractScrollArea> m_area;
  QPointer<TRefreshIndicator> m_indicator;
  // A touchpad's scroll that pulls an indicator, until its end.
  QPointer<TRefreshIndicator> m_wheelIndicator;
};
