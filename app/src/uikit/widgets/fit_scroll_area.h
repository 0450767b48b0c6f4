// A scroll area as large as its content wants to be: it scrolls only when its parent gives it less room
// (dialog bodies, bottom sheets).
#pragma once

#include <QScrollArea>

class TFitScrollArea : public QScrollArea {
  Q_OBJECT
 public:
  explicit TFitScrollArea(QWidget* content, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  // A change of the content's size reaches the layouts above (a scroll area keeps it to itself).
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void keepContentHeight();
};
