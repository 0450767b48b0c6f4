/*
 * Builds a form's submit button and its text link on top of TButton and TText. The button only
 * picks a style and wires its action, while the link handles mouse, keys and focus itself and
 * reports through both a callback and the tapped signal.
 */
#include "uikit/widgets/submit_button.widget.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "uikit/design/button_styles.h"
#include "uikit/widgets/widget_theme.h"

TSubmitButton::TSubmitButton(TTranslatable label, std::function<void()> onPressed, bool filled, QWidget* parent)
    : TButton(std::move(label), TButton::fromStyle(TButtonStyles::roundButtonStyle(), filled ? Variant::filled : Variant::elevated),
              parent) {
  // Must come before the connect below, which moves onPressed into the lambda and leaves nothing
  // to test.
  setEnabled(bool(onPressed));
  if (onPressed) connect(this, &QAbstractButton::clicked, this, [fn = std::move(onPressed)] { fn(); });
}

THyperLink::THyperLink(TTranslatable text, std::function<void()> onTap, QWidget* parent)
    : TText(std::move(text), [](const TThemeData& t) { return t.textStyles().smallTitleTextStyle; },
            [](const TThemeData& t) { return t.colors().hyperlinkColor; }, parent),
      m_onTap(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
}

void THyperLink::mouseReleaseEvent(QMouseEvent* event) {
  TText::mouseReleaseEvent(event);
  // Dragging off the link before letting go cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    if (m_onTap) m_onTap();
    emit tapped();
  }
}

void THyperLink::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    if (m_onTap) m_onTap();
    emit tapped();
    return;
  }
  TText::keyPressEvent(event);
}

void THyperLink::focusInEvent(QFocusEvent* event) {
  TText::focusInEvent(event);
  QFont f = font();
  // The link has no focus ring; the underline marks keyboard focus.
  f.setUnderline(true);
  setFont(f);
}

void THyperLink::focusOutEvent(QFocusEvent* event) {
  TText::focusOutEvent(event);
  QFont f = font();
  f.setUnderline(false);
  setFont(f);
}
