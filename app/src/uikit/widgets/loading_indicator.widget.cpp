/*
 * Paints a spinner from a single looping animation whose value, 0 to 1, is kept as the phase;
 * start and length of the arc both follow from it. The animation runs between show and hide, so a
 * hidden spinner does no work.
 */
#include "uikit/widgets/loading_indicator.widget.h"

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

#include "uikit/widgets/widget_theme.h"

TLoadingIndicator::TLoadingIndicator(int size, QWidget* parent)
    : QWidget(parent), m_spin(new QVariantAnimation(this)), m_size(size) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setMinimumSize(size, size);
  m_spin->setStartValue(0.0);
  m_spin->setEndValue(1.0);
  m_spin->setDuration(1400);
  m_spin->setLoopCount(-1);
  connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    m_phase = v.toDouble();
    update();
  });
  TWidgetTheme::watch(this, [this] { update(); });
}

void TLoadingIndicator::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  m_spin->start();
}

void TLoadingIndicator::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  m_spin->stop();
}

void TLoadingIndicator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Size 40 gives a stroke of 4, sizes below 30 keep 3. The pen is centred on its line, so the
  // side gives up one stroke: 40 becomes 36.
  const double stroke = qMax(3.0, m_size / 10.0);
  const double side = qMin(width(), height()) - stroke;
  const QRectF arc((width() - side) / 2, (height() - side) / 2, side, side);
  const TColorScheme& s = TWidgetTheme::scheme(this);
  p.setPen(QPen(TWidgetTheme::withOpacity(s.primary, 0.16), stroke, Qt::SolidLine, Qt::RoundCap));
  p.drawEllipse(arc);
  // The arc grows and shrinks while it turns.
  const double sweep = 40 + 220 * (0.5 - 0.5 * std::cos(m_phase * 2 * M_PI));
  // Two whole turns per loop, and a sweep of 40 degrees at both ends (260 halfway), so the restart
  // doesn't jump.
  const double start = -m_phase * 720;
  p.setPen(QPen(s.primary, stroke, Qt::SolidLine, Qt::RoundCap));
  // Qt counts arcs in sixteenths of a degree, counter-clockwise; the minus signs turn it
  // clockwise.
  p.drawArc(arc, int(start * 16), int(-sweep * 16));
}
