// Fixed gaps in rows and columns.
#pragma once

#include <QWidget>

// Empty widgets that hold a fixed space along one axis of a layout and ask for none on the other.
class HGap : public QWidget {
  Q_OBJECT
 public:
  explicit HGap(double width, QWidget* parent = nullptr) : QWidget(parent) {
    // Rounds to whole pixels: 7.5 gives 8.
    setFixedSize(int(width + 0.5), 0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
  }
};

class VGap : public QWidget {
  Q_OBJECT
 public:
  explicit VGap(double height, QWidget* parent = nullptr) : QWidget(parent) {
    setFixedSize(0, int(height + 0.5));
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  }
};
