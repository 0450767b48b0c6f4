/*
 * Paints a sliding switch and wraps it, or other content, in widgets that show a new value at once
 * and pass it on to the owner. User input reaches the owner through the clicked signal, while the
 * setValue methods change the display without reporting, so an owner can answer a report with
 * setValue and cause no loop. TSwitch, TSwitchBuilder and TSwitchIconButton report later, from
 * callbacks that hold copies or shared state instead of the widget. TFormSwitch reports directly
 * within the click.
 */
#include "uikit/widgets/switch.widget.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/widget_theme.h"
#include "uikit/frame.h"
#include "core/utils/timer.h"

using namespace TWidgetTheme;

// -------------------------------------------------------------------------------------------- TSwitchControl

TSwitchControl::TSwitchControl(bool value, QWidget* parent)
    : TInteractiveButton(parent), m_animation(new QVariantAnimation(this)), m_position(value ? 1 : 0) {
  // Has to precede setChecked, which does nothing for a button that is not checkable.
  setCheckable(true);
  QAbstractButton::setChecked(value);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  m_animation->setDuration(150);
  m_animation->setEasingCurve(QEasingCurve::OutCubic);
  connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    m_position = v.toDouble();
    update();
  });
  watch(this, [this] { update(); });
}

void TSwitchControl::setValue(bool value) {
  if (isChecked() == value) return;
  // Silences toggled as well. Only this object's signals are blocked, so the animation's
  // valueChanged still arrives and the thumb slides.
  const QSignalBlocker block(this);
  setChecked(value);
  animateTo(value);
}

void TSwitchControl::checkStateSet() {
  QAbstractButton::checkStateSet();
  animateTo(isChecked());
}

// While Qt handles a click it holds back checkStateSet(), so a flip by the user starts its slide
// here; a call of setChecked() goes through checkStateSet() instead.
void TSwitchControl::nextCheckState() {
  QAbstractButton::nextCheckState();
  animateTo(isChecked());
}

void TSwitchControl::animateTo(bool value) {
  m_animation->stop();
  // Starts from where the thumb is now: a flip back at 0.4 slides from 0.4 to 0 without a jump.
  m_animation->setStartValue(m_position);
  m_animation->setEndValue(value ? 1.0 : 0.0);
  // Nobody sees a hidden switch slide, so it takes its end position at once and is right when
  // first shown.
  if (!isVisible()) {
    m_position = value ? 1 : 0;
    update();
    return;
  }
  m_animation->start();
}

void TSwitchControl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const TColorScheme& s = scheme(this);
  const bool on = isChecked();
  // Centred in the widget and drawn in by 1 so that the border, 2 wide, is not cut. At 52 × 32 the
  // track spans 1 to 51 across and 1 to 31 down, with a corner radius of 15.
  const QRectF track = QRectF(0, 0, 52, 32).translated((width() - 52) / 2.0, (height() - 32) / 2.0).adjusted(1, 1, -1, -1);
  QPainterPath trackPath;
  trackPath.addRoundedRect(track, track.height() / 2, track.height() / 2);
  QColor trackColour = on ? s.primary : s.surfaceContainerHighest;
  QColor borderColour = on ? s.primary : s.outline;
  QColor thumbColour = on ? s.onPrimary : s.outline;
  if (!isEnabled()) {
    trackColour = on ? withOpacity(s.onSurface, 0.12) : withOpacity(s.surfaceContainerHighest, 0.12);
    borderColour = withOpacity(s.onSurface, 0.12);
    thumbColour = on ? s.surface : withOpacity(s.onSurface, 0.38);
  }
  p.fillPath(trackPath, trackColour);
  // An enabled switch that is on has a border of the fill's own colour, so the stroke is left out.
  if (!on || !isEnabled()) {
    p.setPen(QPen(borderColour, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(trackPath);
  }
  // The thumb slides and grows from 16 (off) to 24 (on).
  const double diameter = 16 + 8 * m_position + (isDown() ? 4 : 0);
  // At the size of 52 the thumb's centre runs from 17 to 35; at m_position 0.5 it stands at 26.
  const double left = track.left() + 16;
  const double right = track.right() - 16;
  const QPointF centre(left + (right - left) * m_position, track.center().y());
  QPainterPath halo;
  halo.addEllipse(centre, 20, 20);
  paintStateLayer(p, halo, on ? s.primary : s.onSurface, interaction());
  p.setPen(Qt::NoPen);
  p.setBrush(thumbColour);
  p.drawEllipse(centre, diameter / 2, diameter / 2);
  if (hasKeyboardFocus()) {
    QPainterPath ring;
    ring.addRoundedRect(track.adjusted(-2, -2, 2, 2), track.height() / 2 + 2, track.height() / 2 + 2);
    paintFocusRing(p, ring, s.secondary);
  }
}






// --------------------------------------------------------------------------------------------------- TSwitch

TSwitch::TSwitch(bool value, std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent), m_control(new TSwitchControl(value, this)), m_displayed(std::make_shared<bool>(value)),
      m_onChanged(std::move(onChanged)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_control);
  setFocusProxy(m_control);
  // Listens to clicked, not toggled, so that only the user's flips are reported. Each flip starts
  // its own timer: on at 0 ms and off at 100 ms gives two reports, at 200 and 300 ms, both false.
  // The shared bool keeps the value readable after the switch is gone.
  connect(m_control, &QAbstractButton::clicked, this, [this](bool checked) {
    *m_displayed = checked;
    // The report is not cancelled with the switch: it reads the value shown at that moment.
    TTimer::singleShot(kReportDelayMs, QCoreApplication::instance(), [displayed = m_displayed, report = m_onChanged] {
      if (report) report(*displayed);
    });
  });
}

// A report still waiting reads the same shared bool, so it delivers the owner's value rather than
// the one clicked.
void TSwitch::setValue(bool value) {
  *m_displayed = value;
  m_control->setValue(value);
}

// ---------------------------------------------------------------------------------------------- TSwitchBuilder

TSwitchBuilder::TSwitchBuilder(bool initialValue, bool allowOff, Builder builder, QWidget* parent)
    : QWidget(parent), m_value(initialValue), m_allowOff(allowOff), m_builder(std::move(builder)),
      m_layout(new QVBoxLayout(this)) {
  m_layout->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

void TSwitchBuilder::setValue(bool value) {
  if (m_value == value) return;
  m_value = value;
  rebuild();
}

void TSwitchBuilder::toggle(ToggleOptions options) {
  // With allowOff false, on stays on and off turns on; with allowOff true the value simply flips.
  // The content is rebuilt only on a real change, before the callback is scheduled.
  const bool next = m_value && !m_allowOff ? true : !m_value;
  if (next != m_value) {
    m_value = next;
    rebuild();
  }
  if (!options.callback) return;
  if (options.afterFrame) {
    postFrame(options.callback);
    update();  // so that a frame follows
  } else {
    TTimer::singleShot(options.delay, QCoreApplication::instance(), options.callback);
  }
}

void TSwitchBuilder::rebuild() {
  // The builder must not be empty, since calling an empty std::function throws. The toggle it
  // receives captures this and may be used only while this widget lives.
  QWidget* next = m_builder(this, m_value, [this](ToggleOptions options) { toggle(std::move(options)); });
  // The toggle is often called from a signal of the old content, so deleting that at once would
  // destroy the sender inside its own handler.
  if (m_content) m_content->deleteLater();
  m_content = next;
  if (next) {
    m_layout->addWidget(next);
    setFocusProxy(next);
  }
}

// ------------------------------------------------------------------------------------------ TSwitchIconButton

TSwitchIconButton::TSwitchIconButton(TIcon onIcon, TIcon offIcon, bool value, std::function<void(bool)> onChanged,
                                     QWidget* parent)
    : QWidget(parent), m_onIcon(std::move(onIcon)), m_offIcon(std::move(offIcon)), m_value(value),
      m_onChanged(std::move(onChanged)), m_button(new TIconButton(m_onIcon, {}, 20, 4, this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_button);
  setFocusProxy(m_button);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(m_button, &QAbstractButton::clicked, this, [this] {
    m_value = !m_value;
    apply();
    // The value is copied per click, unlike in TSwitch: two quick clicks report both values in
    // turn.
    const bool reported = m_value;
    postFrame([report = m_onChanged, reported] {
      if (report) report(reported);
    });
  });
  // The button was built with the on icon; this puts the right icon and colour in place for an
  // initial value of off.
  apply();
}

void TSwitchIconButton::setValue(bool value) {
  if (m_value == value) return;
  m_value = value;
  apply();
}

void TSwitchIconButton::apply() {
  m_button->setIcon(m_value ? m_onIcon : m_offIcon);
  const bool on = m_value;
  // The colour is given as a function of the widget, so it is looked up in the theme when asked
  // for. It holds a copy of the value, hence the new function after each change.
  m_button->setColorOf([on](const QWidget* w) {
    return on ? TWidgetTheme::theme(w).colors().iconColor : TWidgetTheme::disabledColor(w);
  });
}

// ------------------------------------------------------------------------------------------------ TFormSwitch

TFormSwitch::TFormSwitch(TTranslatable title, std::function<void(bool)> onChanged, bool value,
                         std::optional<TIcon> leadingIcon, QWidget* parent)
    : QWidget(parent), m_control(new TSwitchControl(value)), m_onChanged(std::move(onChanged)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 8, 0, 8);
  row->setSpacing(0);
  if (leadingIcon) {
    row->addWidget(leadingIcon->build(std::nullopt, 24, this), 0, Qt::AlignVCenter);
    row->addSpacing(16);
  }
  auto* text = new TText(std::move(title), TText::role(&TTextTheme::bodyLarge), TText::onSurface(), this);
  text->setWordWrap(true);
  row->addWidget(text, 1, Qt::AlignVCenter);
  row->addSpacing(16);
  row->addWidget(m_control, 0, Qt::AlignVCenter);
  setFocusProxy(m_control);
  setCursor(Qt::PointingHandCursor);
  connect(m_control, &QAbstractButton::clicked, this, [this](bool checked) {
    if (m_onChanged) m_onChanged(checked);
  });
}

void TFormSwitch::setValue(bool value) { m_control->setValue(value); }
bool TFormSwitch::value() const { return m_control->isChecked(); }

void TFormSwitch::mouseReleaseEvent(QMouseEvent* event) {
  // click() flips the control and emits clicked, so a click on the row reaches m_onChanged by the
  // same path as one on the switch.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_control->click();
  QWidget::mouseReleaseEvent(event);
}
