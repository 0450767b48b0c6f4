// The submit button of forms (stadium shape, padding 20; filled or elevated) and the text link.
#pragma once

#include <functional>

#include "uikit/widgets/button.widget.h"
#include "uikit/widgets/text.widget.h"

class TSubmitButton : public TButton {
  Q_OBJECT
 public:
  // Without an action the button is disabled.
  TSubmitButton(TTranslatable label, std::function<void()> onPressed, bool filled = true, QWidget* parent = nullptr);
};

// A text in the link colour and the small title style; a click (or Enter) runs the action.
class THyperLink : public TText {
  Q_OBJECT
 public:
  THyperLink(TTranslatable text, std::function<void()> onTap, QWidget* parent = nullptr);

 signals:
  void tapped();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  std::function<void()> m_onTap;
};
