// The base of our painted buttons: it tracks hover and keyboard focus (focus that came by Tab, which shows a
// ring), lets Enter press the button as Space does, and tells the paint code which state layer to draw.
#pragma once

#include <QAbstractButton>

#include "uikit/widgets/widget_theme.h"

class TInteractiveButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit TInteractiveButton(QWidget* parent = nullptr);

  bool isHovered() const { return m_hovered; }
  bool hasKeyboardFocus() const { return m_keyboardFocus && hasFocus(); }
  // Pressed, then keyboard focus, then hover.
  TWidgetTheme::TInteraction interaction() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool m_hovered = false;
  bool m_keyboardFocus = false;
};
