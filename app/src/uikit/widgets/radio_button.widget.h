// Radio buttons and their group. A radio button is usable only inside a group (an ancestor widget) whose
// value has the same type as the button's; elsewhere it is shown disabled and ignores clicks.
//
//   auto* group = new TRadioGroup(QVariant::fromValue(current), [](const QVariant& v) { … });
//   auto* column = new QVBoxLayout(group);
//   column->addWidget(new TRadioButton(QVariant::fromValue(TChartType::radix), label));
#pragma once

#include "uikit/widgets/interactive_button.h"
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>

class TRadioGroup : public QWidget {
  Q_OBJECT
 public:
  TRadioGroup(QVariant value, std::function<void(const QVariant&)> onChanged, QWidget* parent = nullptr);

  const QVariant& value() const { return m_value; }
  void setValue(const QVariant& value);
  // What a radio button calls when it is chosen.
  void choose(const QVariant& value);

 signals:
  void valueChanged(const QVariant& value);

 private:
  QVariant m_value;
  std::function<void(const QVariant&)> m_onChanged;
};

class TRadioButton : public TInteractiveButton {
  Q_OBJECT
 public:
  static constexpr int kMarkSize = 20;
  static constexpr int kGap = 6;

  TRadioButton(QVariant value, QWidget* label, QWidget* parent = nullptr);

  // The enclosing group of the button's value type, or null.
  TRadioGroup* group() const;
  bool isSelected() const;
  QWidget* label() const { return m_label; }

  QSize sizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void attach();

  QVariant m_value;
  QPointer<QWidget> m_label;
  QPointer<TRadioGroup> m_group;
};
