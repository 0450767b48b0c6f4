// A drag handle beside a side panel: dragging it changes the panel's width within [375, maximum]. The
// change callback gets every new width during the drag, the end callback the final one.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class TResizableDivider : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHandleWidth = 6;
  static constexpr double kMinimumWidth = 375;

  struct Options {
    // A panel on the right grows when the handle moves left.
    bool isRight = false;
    double minimumWidth = kMinimumWidth;
    double maximumWidth = 800;
    std::function<double()> width;
    std::function<void(double)> onChanged;
    std::function<void(double)> onEnd;
  };

  explicit TResizableDivider(Options options, QWidget* parent = nullptr);

  // The drag, by the pointer's global x (the mouse events call these).
  void dragStart(double globalX);
  void dragUpdate(double globalX);
  void dragEnd();
  bool isDragging() const { return m_startX.has_value(); }

  QSize sizeHint() const override { return {kHandleWidth, 0}; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Options m_options;
  std::optional<double> m_startX;
  std::optional<double> m_startWidth;
  std::optional<double> m_lastWidth;
};
