/*
 * Draws radio buttons and keeps their common choice in an ancestor group. The buttons store no
 * selected flag: each compares its own value with the group's whenever it paints. A click goes to
 * the group's choose(), which stores the value, signals the attached buttons to repaint and then
 * calls the change callback. Buttons find their group by walking up the parents, so the link is
 * checked again when they are reparented or shown.
 */
#include "uikit/widgets/radio_button.widget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/widget_theme.h"

using namespace TWidgetTheme;

TRadioGroup::TRadioGroup(QVariant value, std::function<void(const QVariant&)> onChanged, QWidget* parent)
    : QWidget(parent), m_value(std::move(value)), m_onChanged(std::move(onChanged)) {}

// An equal value emits nothing. The change callback is not called from here, so setting the value
// in code does not report back as a user's choice.
void TRadioGroup::setValue(const QVariant& value) {
  if (m_value == value) return;
  m_value = value;
  emit valueChanged(value);
}

// The value is stored first, so the callback already sees it in value(). Choosing the selected
// button again emits no signal but still calls the callback.
void TRadioGroup::choose(const QVariant& value) {
  setValue(value);
  if (m_onChanged) m_onChanged(value);
}

TRadioButton::TRadioButton(QVariant value, QWidget* label, QWidget* parent)
    : TInteractiveButton(parent), m_value(std::move(value)), m_label(label) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  // The left margin, 4 + 20 + 6 = 30, keeps the label clear of the mark that paintEvent() draws
  // there.
  row->setContentsMargins(4 + kMarkSize + kGap, 4, 8, 4);
  row->setSpacing(0);
  if (label) {
    // Clicks on the label must fall through to the button, which emits clicked.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(label, 1, Qt::AlignVCenter);
  }
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (TRadioGroup* g = group()) g->choose(m_value);
  });
  watch(this, [this] { attach(); });
  attach();
}

// Groups of another value type are passed over, so a button holding an int inside a string group
// can still belong to an int group further out.
TRadioGroup* TRadioButton::group() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* g = qobject_cast<TRadioGroup*>(w)) {
      if (g->value().metaType() == m_value.metaType()) return g;
    }
  }
  return nullptr;
}

bool TRadioButton::isSelected() const {
  TRadioGroup* g = group();
  return g && g->value() == m_value;
}

void TRadioButton::attach() {
  TRadioGroup* g = group();
  // Connects only when the group has changed; otherwise every show would add another connection.
  if (g != m_group) {
    if (m_group) disconnect(m_group, nullptr, this, nullptr);
    m_group = g;
    if (g) connect(g, &TRadioGroup::valueChanged, this, [this] { update(); });
  }
  const bool usable = g != nullptr;
  setEnabled(usable);
  setFocusPolicy(usable ? Qt::StrongFocus : Qt::NoFocus);
  setCursor(usable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (auto* text = qobject_cast<TText*>(m_label.data())) {
    text->setColorOf(usable ? TText::ColorOf() : TText::ColorOf([this](const TThemeData&) { return disabledColor(this); }));
  } else if (m_label) {
    m_label->setEnabled(usable);
  }
  update();
}

bool TRadioButton::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ParentChange:
    // ParentChange reaches only the widget that was moved itself. Show catches the case where an
    // ancestor was put into a group later.
    case QEvent::Show: attach(); break;
    default: break;
  }
  return TInteractiveButton::event(event);
}

// A label of 100 by 24 gives 4 + 20 + 6 + 100 + 8 = 138 wide and 24 + 8 = 32 high; the height
// never falls below 28.
QSize TRadioButton::sizeHint() const {
  const QSize label = m_label ? m_label->sizeHint() : QSize();
  return {4 + kMarkSize + kGap + label.width() + 8, qMax(kMarkSize + 8, label.height() + 8)};
}

void TRadioButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const TColorScheme& s = scheme(this);
  QPainterPath row;
  row.addRoundedRect(QRectF(rect()), 8, 8);
  paintStateLayer(p, row, s.onSurface, interaction());
  if (hasKeyboardFocus()) paintFocusRing(p, row, s.secondary);
  const bool selected = isSelected();
  const QColor colour = !isEnabled() ? disabledColor(this) : (selected ? s.primary : s.onSurfaceVariant);
  const QPointF centre(4 + kMarkSize / 2.0, height() / 2.0);
  p.setPen(QPen(colour, 2));
  p.setBrush(Qt::NoBrush);
  // Radius 9 with a pen 2 wide puts the outer edge at 10, which fills the 20 wide mark exactly.
  p.drawEllipse(centre, kMarkSize / 2.0 - 1, kMarkSize / 2.0 - 1);
  if (selected) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(centre, 5, 5);
  }
}

