// A modal layer over a window: a scrim that blocks everything below and one panel, a dialog in the middle
// or a sheet at the bottom. The route keeps the keyboard inside its panel (Tab cycles there), Escape or a
// click on the scrim closes it without a result, and its future completes with the value it was closed with.
// Enter presses the panel's default button (a dialog's confirming one) unless the focus is on another button
// or in a field with an Enter of its own; a panel that starts with a button or a text opens with the focus on
// it.
// Routes over the same window stack; the newest is on top.
#pragma once

#include <QFuture>
#include <QMargins>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <memory>

class QAbstractButton;
class QKeyEvent;
class QVariantAnimation;
template <class T>
class QPromise;

class TModalRoute : public QWidget {
  Q_OBJECT
 public:
  enum class Placement { centre, bottom };

  struct Options {
    Placement placement = Placement::centre;
    // Escape and a click on the scrim close the route without a result.
    bool dismissible = true;
    // Distance of a centred panel to the window's edges.
    QMargins insetPadding{40, 24, 40, 24};
    // Bottom panels: widest width, share of the window height they may take, and the share of that height
    // the panel may fill.
    int maximumWidth = 640;
    double heightFactor = 1.0;
    double maximumHeightShare = 1.0;
    // Corner radius of the panel, for the shadow the route paints under it.
    double panelRadius = 28;
  };

  // Shows `panel` modally over the window of `context`; the route takes ownership of the panel.
  static TModalRoute* open(QWidget* context, QWidget* panel, Options options);

  // The route that holds the widget, or null.
  static TModalRoute* of(const QWidget* inside);
  // Closes the route that holds the widget with the result; false when it is not inside a route.
  static bool pop(const QWidget* inside, QVariant result = {});
  // The routes open over the window, bottom first.
  static QList<TModalRoute*> routesOver(const QWidget* window);
  // Marks the button that Enter presses in the panel holding it (or takes the mark away).
  static void setDefaultButton(QAbstractButton* button, bool isDefault = true);
  // Whether the widget a key goes to claims it for itself, as Qt asks before a shortcut: a list open under a
  // field takes Escape, so the dialog or panel around it stays.
  static bool isKeyClaimed(QObject* target, const QKeyEvent* key);

  // The panel's default button, when one is marked, shown and enabled.
  QAbstractButton* defaultButton() const;

  ~TModalRoute() override;

  // Completes with the value the route was closed with; an empty QVariant means no result.
  QFuture<QVariant> result() const;
  void close(QVariant result = {});
  bool isClosed() const { return m_closed; }
  QWidget* panel() const { return m_panel; }
  const Options& options() const { return m_options; }
  // Where the panel sits once any entrance animation has ended.
  QRect panelGeometry() const;

 signals:
  void closed(const QVariant& result);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  TModalRoute(QWidget* window, QWidget* panel, Options options);
  void relayout();
  QList<QWidget*> focusChain() const;

  QPointer<QWidget> m_window;
  QPointer<QWidget> m_panel;
  QPointer<QWidget> m_previousFocus;
  Options m_options;
  std::shared_ptr<QPromise<QVariant>> m_promise;
  QVariantAnimation* m_entrance = nullptr;
  double m_progress = 1.0;  // entrance: 0 hidden, 1 in place
  bool m_closed = false;
};
