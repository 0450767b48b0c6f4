// The frame of modal sheets: a centred title row (optional leading widget and trailing image), then the
// content; as tall as its content, at most 95 % of the window, scrolling when longer. TBottomSheet::show
// slides it up from the bottom of the window; Escape or a click above it closes it.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "core/locale/translatable.h"

class TFitScrollArea;

class TBottomSheet : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kMaximumHeightShare = 0.95;
  static constexpr double kRadius = 28;

  TBottomSheet(TTranslatable title, QWidget* content, QWidget* leading = nullptr, QWidget* trailingImage = nullptr,
               QWidget* parent = nullptr);

  // Opens the builder's widget as a modal sheet over the window of `context`. A scroll-controlled sheet may
  // take the whole window height, another at most 9/16 of it. It does not wait for the sheet.
  static void show(QWidget* context, const std::function<QWidget*()>& builder, bool isScrollControlled = true);
  // Closes the sheet that holds `inside`.
  static bool close(const QWidget* inside);

  QWidget* content() const { return m_content; }
  TFitScrollArea* scrollArea() const { return m_scroll; }
  QColor backgroundColor() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<QWidget> m_content;
  TFitScrollArea* m_scroll = nullptr;
};
