// A dropdown of values with their labels. With a single item it shows the value as fixed text: no arrow,
// and it cannot be opened.
#pragma once

#include <QComboBox>
#include <QList>
#include <QVariant>
#include <functional>

#include "core/locale/translatable.h"

struct TDropdownItem {
  QVariant value;
  TTranslatable label;
};

class TDropdownButton : public QComboBox {
  Q_OBJECT
 public:
  struct Options {
    QList<TDropdownItem> items;
    QVariant value;
    std::function<void(const QVariant&)> onChanged;
    // The line under the button; off inside decorated fields.
    bool underline = true;
    // Takes the width it is given instead of its content's.
    bool expanded = false;
  };

  explicit TDropdownButton(Options options, QWidget* parent = nullptr);

  QVariant value() const { return currentData(); }
  void setValue(const QVariant& value);
  // One item: fixed text.
  bool isFixed() const { return count() <= 1; }

  void showPopup() override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void apply();

  Options m_options;
};
