// A choice chip: a rounded label that shows whether it is selected (tonal with a check mark) or not
// (outlined). A click emits clicked(); the owner decides what it selects.
#pragma once

#include "uikit/widgets/interactive_button.h"

#include "core/locale/translatable.h"

class TChoiceChip : public TInteractiveButton {
  Q_OBJECT
 public:
  TChoiceChip(TTranslatable label, bool selected = false, QWidget* parent = nullptr);

  void setSelected(bool selected);
  bool isSelected() const { return m_selected; }
  QString labelText() const { return m_label.tr(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TTranslatable m_label;
  bool m_selected;
};
