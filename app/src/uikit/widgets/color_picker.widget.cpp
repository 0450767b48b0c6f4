/*
 * Lets the user choose a colour by wheel, opacity slider, hex code or recent swatch. TColorPicker
 * holds the only state: hue in degrees, saturation, value and alpha from 0 to 1, and an optional
 * exact colour that takes precedence. The child widgets read that state when they paint and hand
 * changes back through pick(). Each change runs through report(), which refreshes the display at
 * once but holds back colorChanged during a drag, so that flush() sends the latest colour at most
 * once per frame. A settled change is sent immediately and, except while a code is being typed,
 * joins the recent colours.
 */
#include "uikit/widgets/color_picker.widget.h"

#include <QConicalGradient>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QtMath>
#include <utility>

#include "core/utils/timer.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/text_field.widget.h"
#include "uikit/widgets/widget_theme.h"
#include "uikit/widgets/draggable_scroll.h"

namespace {
// The cells of the checkered ground under see-through colours.
void paintColorPickerChecks(QPainter& painter, const QPainterPath& shape) {
  // Saved because the clip set here would otherwise also cut what the caller draws next.
  painter.save();
  painter.setClipPath(shape, Qt::IntersectClip);
  const QRectF box = shape.boundingRect();
  constexpr double cell = 6;
  painter.fillRect(box, QColor(0xFF, 0xFF, 0xFF));
  // Odd rows start one cell further right: 6 pixels down, the row number is 1 and the first grey
  // cell begins at 6 instead of 0.
  for (double y = box.top(); y < box.bottom(); y += cell)
    for (double x = box.left() + (int((y - box.top()) / cell) % 2) * cell; x < box.right(); x += 2 * cell)
      painter.fillRect(QRectF(x, y, cell, cell), QColor(0xCC, 0xCC, 0xCC));
  painter.restore();
}

QColor colorPickerBorder(const QWidget* widget) {
  return TWidgetTheme::scheme(widget).isDark() ? QColor(255, 255, 255, qRound(0.3 * 255))
                                               : QColor(0, 0, 0, qRound(0.12 * 255));
}

// The English name is read as Latin-1 and the German one as UTF-8, so only the German column may
// hold umlauts. The colour carries no alpha.
struct TNamedColor {
  const char* name;
  const char* german;  // UTF-8
  QRgb rgb;
};
// The order matters only for ties: colorName() keeps the first of two equally near entries.
constexpr TNamedColor kColorPickerNames[] = {
    {"Black", "Schwarz", 0x000000}, {"White", "Weiß", 0xFFFFFF},
    {"Gray", "Grau", 0x808080}, {"Light Gray", "Hellgrau", 0xD3D3D3},
    {"Dark Gray", "Dunkelgrau", 0x404040}, {"Red", "Rot", 0xFF0000},
    {"Dark Red", "Dunkelrot", 0x8B0000}, {"Pink", "Rosa", 0xFFC0CB},
    {"Hot Pink", "Pink", 0xFF69B4}, {"Orange", "Orange", 0xFFA500},
    {"Dark Orange", "Dunkelorange", 0xFF8C00}, {"Gold", "Gold", 0xFFD700},
    {"Yellow", "Gelb", 0xFFFF00}, {"Olive", "Oliv", 0x808000},
    {"Lime", "Hellgrün", 0x00FF00}, {"Green", "Grün", 0x008000},
    {"Dark Green", "Dunkelgrün", 0x006400}, {"Light Green", "Blassgrün", 0x90EE90},
    {"Teal", "Blaugrün", 0x008080}, {"Cyan", "Cyan", 0x00FFFF},
    {"Sky Blue", "Himmelblau", 0x87CEEB}, {"Blue", "Blau", 0x0000FF},
    {"Dark Blue", "Dunkelblau", 0x00008B}, {"Navy", "Marineblau", 0x000080},
    {"Indigo", "Indigo", 0x4B0082}, {"Purple", "Purpur", 0x800080},
    {"Violet", "Violett", 0xEE82EE}, {"Magenta", "Magenta", 0xFF00FF},
    {"Brown", "Braun", 0xA52A2A}, {"Beige", "Beige", 0xF5F5DC},
    {"Maroon", "Kastanienbraun", 0x800000}, {"Salmon", "Lachs", 0xFA8072},
};
}  // namespace

// --- wheel ----------------------------------------------------------------------------------------------------

TColorWheel::TColorWheel(TColorPicker* picker, QWidget* parent) : QWidget(parent), m_picker(picker) {
  setFixedSize(kDiameter, kDiameter);
  setCursor(Qt::CrossCursor);
  TDraggableScrollBehavior::keepDrags(this);
}

QRectF TColorWheel::shadeSquare() const {
  // The largest square inside the ring with a gap of 6. Its diagonal is the inner diameter, hence
  // the root of two: an inner radius of 100 gives a side of about 141.4.
  const double inner = kDiameter / 2.0 - kRingWidth - 6;
  const double side = inner * std::sqrt(2.0);
  return {kDiameter / 2.0 - side / 2, kDiameter / 2.0 - side / 2, side, side};
}

QPointF TColorWheel::huePoint(double hue) const {
  const double radius = kDiameter / 2.0 - kRingWidth / 2.0;
  // Hue 0 lies at the right and grows counter-clockwise. The sine is subtracted because y grows
  // downwards, so hue 90 is at the top. drag() reverses this mapping.
  const double angle = qDegreesToRadians(hue);
  return {kDiameter / 2.0 + radius * std::cos(angle), kDiameter / 2.0 - radius * std::sin(angle)};
}

void TColorWheel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF centre(kDiameter / 2.0, kDiameter / 2.0);
  // A conical gradient also starts at the right and runs counter-clockwise, so the painted hues
  // match huePoint().
  QConicalGradient hues(centre, 0);
  // Seven stops 60 degrees apart; fmod() turns the last one back into hue 0, so the ring closes
  // without a seam.
  for (int i = 0; i <= 6; ++i) hues.setColorAt(i / 6.0, QColor::fromHsvF(std::fmod(i / 6.0, 1.0), 1, 1));
  QPainterPath ring;
  // The path's default odd-even fill turns the second, smaller ellipse into a hole.
  ring.addEllipse(centre, kDiameter / 2.0, kDiameter / 2.0);
  ring.addEllipse(centre, kDiameter / 2.0 - kRingWidth, kDiameter / 2.0 - kRingWidth);
  painter.fillPath(ring, hues);

  const QRectF square = shadeSquare();
  // Two layers build the shades: white to the pure hue from left to right, then clear to black
  // from top to bottom. The top right corner is therefore the full colour, and the whole bottom
  // edge is black.
  QLinearGradient saturation(square.topLeft(), square.topRight());
  saturation.setColorAt(0, Qt::white);
  saturation.setColorAt(1, QColor::fromHsvF(m_picker->hue() / 360.0, 1, 1));
  painter.fillRect(square, saturation);
  QLinearGradient value(square.topLeft(), square.bottomLeft());
  value.setColorAt(0, QColor(0, 0, 0, 0));
  value.setColorAt(1, Qt::black);
  painter.fillRect(square, value);

  const auto marker = [&painter](QPointF at) {
    painter.setBrush(Qt::NoBrush);
    // A wide black ring under a thin white one stays visible on light and dark colours alike.
    painter.setPen(QPen(Qt::black, 3));
    painter.drawEllipse(at, 6, 6);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.drawEllipse(at, 6, 6);
  };
  marker(huePoint(m_picker->hue()));
  marker({square.left() + m_picker->saturation() * square.width(),
          square.top() + (1 - m_picker->value()) * square.height()});
}

void TColorWheel::mousePressEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  const double distance = QLineF(QPointF(kDiameter / 2.0, kDiameter / 2.0), at).length();
  // The part under the press stays in charge until release, even when the pointer leaves it. The
  // ring can be caught 4 pixels inside its edge; that does not reach the square, whose corners lie
  // 6 inside.
  if (shadeSquare().contains(at)) m_dragging = Part::square;
  else if (distance <= kDiameter / 2.0 && distance >= kDiameter / 2.0 - kRingWidth - 4) m_dragging = Part::ring;
  else m_dragging = Part::none;
  drag(at);
}

void TColorWheel::mouseMoveEvent(QMouseEvent* event) { drag(event->position()); }

void TColorWheel::mouseReleaseEvent(QMouseEvent* event) {
  drag(event->position());
  if (m_dragging != Part::none) m_picker->flush();
  m_dragging = Part::none;
  // The colour overload stores the final colour as exact and adds it to the recent colours.
  m_picker->pick(m_picker->color(), true);
}

void TColorWheel::drag(QPointF at) {
  const TColorPicker& p = *m_picker;
  if (m_dragging == Part::ring) {
    // Only the angle counts, not the distance from the centre. atan2() returns negative angles for
    // the lower half, so straight down is -90 and becomes 270.
    double hue = qRadiansToDegrees(std::atan2(kDiameter / 2.0 - at.y(), at.x() - kDiameter / 2.0));
    if (hue < 0) hue += 360;
    m_picker->pick(hue, p.saturation(), p.value(), p.opacity(), false);
  } else if (m_dragging == Part::square) {
    const QRectF square = shadeSquare();
    // Clamped, so a drag beyond the square stays on its nearest edge.
    const double s = std::clamp((at.x() - square.left()) / square.width(), 0.0, 1.0);
    const double v = std::clamp(1 - (at.y() - square.top()) / square.height(), 0.0, 1.0);
    m_picker->pick(p.hue(), s, v, p.opacity(), false);
  }
}

// --- opacity ------------------------------------------------------------------------------------------------

TOpacitySlider::TOpacitySlider(TColorPicker* picker, QWidget* parent) : QWidget(parent), m_picker(picker) {
  setFixedHeight(kTrackHeight);
  setMinimumWidth(2 * kThumbRadius + 40);
  TDraggableScrollBehavior::keepDrags(this);
  setCursor(Qt::PointingHandCursor);
}

double TOpacitySlider::thumbX(double opacity) const {
  // The thumb's centre stays one radius away from both ends, so the thumb is never cut off;
  // opacity 0.5 is exactly the middle. drag() applies the inverse.
  return kThumbRadius + opacity * (width() - 2.0 * kThumbRadius);
}

void TOpacitySlider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF track(0, 0, width(), kTrackHeight);
  QPainterPath shape;
  shape.addRoundedRect(track, kTrackHeight / 2.0, kTrackHeight / 2.0);
  paintColorPickerChecks(painter, shape);
  QColor opaque = m_picker->color();
  opaque.setAlphaF(1);
  // Both ends share the same red, green and blue, so only the opacity changes along the track.
  QColor clear = opaque;
  clear.setAlphaF(0);
  QLinearGradient fade(track.topLeft(), track.topRight());
  fade.setColorAt(0, clear);
  fade.setColorAt(1, opaque);
  painter.fillPath(shape, fade);
  painter.setPen(QPen(colorPickerBorder(this), 1));
  painter.drawPath(shape);
  const QPointF thumb(thumbX(m_picker->opacity()), kTrackHeight / 2.0);
  painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
  // The white disc lies under the current colour, so a see-through colour is blended with white
  // here and not with the track.
  painter.setBrush(Qt::white);
  painter.drawEllipse(thumb, kThumbRadius - 2, kThumbRadius - 2);
  painter.setBrush(m_picker->color());
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(thumb, kThumbRadius - 6, kThumbRadius - 6);
}

void TOpacitySlider::mousePressEvent(QMouseEvent* event) { drag(event->position().x(), false); }
void TOpacitySlider::mouseMoveEvent(QMouseEvent* event) { drag(event->position().x(), false); }
void TOpacitySlider::mouseReleaseEvent(QMouseEvent* event) { drag(event->position().x(), true); }

void TOpacitySlider::drag(double x, bool settled) {
  // At least 1, so a widget no wider than its thumb does not cause a division by zero.
  const double span = std::max(1.0, width() - 2.0 * kThumbRadius);
  const double alpha = std::clamp((x - kThumbRadius) / span, 0.0, 1.0);
  const TColorPicker& p = *m_picker;
  m_picker->pick(p.hue(), p.saturation(), p.value(), alpha, settled);
}

// --- swatches -----------------------------------------------------------------------------------------------

TColorSwatches::TColorSwatches(TColorPicker* picker, QWidget* parent) : QWidget(parent), m_picker(picker) {
  setCursor(Qt::PointingHandCursor);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Without this flag the layout would not ask heightForWidth(), and wrapped rows would get no
  // space.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void TColorSwatches::setColors(QList<QColor> colors) {
  m_colors = std::move(colors);
  updateGeometry();
  update();
}

// The last swatch needs no gap after it, so one gap is added to the width before dividing. At
// least one column is returned, because swatchRect() and heightForWidth() divide by the result.
int TColorSwatches::columns(int width) const { return std::max(1, (width + kSpacing) / (kSize + kSpacing)); }

QRect TColorSwatches::swatchRect(int index) const {
  const int perRow = columns(width());
  return {(index % perRow) * (kSize + kSpacing), (index / perRow) * (kSize + kSpacing), kSize, kSize};
}

QSize TColorSwatches::sizeHint() const {
  // Prefers one row of up to 8 swatches; an empty list still counts as one column wide.
  const int perRow = std::min<int>(std::max<qsizetype>(1, m_colors.size()), 8);
  return {perRow * (kSize + kSpacing) - kSpacing, heightForWidth(perRow * (kSize + kSpacing) - kSpacing)};
}

int TColorSwatches::heightForWidth(int width) const {
  // Zero rows would otherwise give a negative height of one gap.
  if (m_colors.isEmpty()) return 0;
  // Rounds up: 9 colours in 8 columns give (9 + 7) / 8 = 2 rows.
  const int rows = int((m_colors.size() + columns(width) - 1) / columns(width));
  return rows * (kSize + kSpacing) - kSpacing;
}

void TColorSwatches::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < m_colors.size(); ++i) {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(swatchRect(i)).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    if (m_colors[i].alpha() < 255) paintColorPickerChecks(painter, shape);
    painter.fillPath(shape, m_colors[i]);
    painter.setPen(QPen(colorPickerBorder(this), 1));
    painter.drawPath(shape);
  }
}

void TColorSwatches::mouseReleaseEvent(QMouseEvent* event) {
  // Acts on the swatch under the release; a release in a gap picks nothing.
  for (int i = 0; i < m_colors.size(); ++i)
    if (swatchRect(i).contains(event->position().toPoint())) {
      m_picker->pick(m_colors[i], true);
      return;
    }
}

// --- picker -------------------------------------------------------------------------------------------------

TColorPicker::TColorPicker(Options options, QWidget* parent)
    : QWidget(parent),
      m_wheel(new TColorWheel(this)),
      m_opacity(new TOpacitySlider(this)),
      m_name(new TText(TTranslatable(), TText::role(&TTextTheme::titleMedium))),
      m_hex(new TTextField({.label = asTranslatable(QStringLiteral("Hex")), .border = TTextField::Border::outlined})),
      m_swatches(new TColorSwatches(this)) {
  // An invalid start colour becomes black.
  const QColor start = options.color.isValid() ? options.color : QColor(Qt::black);
  QColor hsv = start.toHsv();
  // Grey has a hue of -1, and with no earlier hue to keep the wheel starts at 0.
  m_hue = std::max(0.0, hsv.hsvHueF() * 360.0);
  m_saturation = hsv.hsvSaturationF();
  m_value = hsv.valueF();
  m_alpha = hsv.alphaF();
  m_exact = start.toRgb();
  // Keeps the first of any duplicates, then drops entries from the end down to the limit.
  for (const QColor& color : options.recentColors)
    if (!m_recent.contains(color)) m_recent << color;
  while (m_recent.size() > kRecentLimit) m_recent.removeLast();

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(m_wheel, 0, Qt::AlignHCenter);
  column->addWidget(new TText(std::move(options.opacityLabel), TText::role(&TTextTheme::labelLarge)));
  // Leaves the thumb's centre a travel of at least the wheel's diameter.
  m_opacity->setMinimumWidth(TColorWheel::kDiameter + 2 * TOpacitySlider::kThumbRadius);
  column->addWidget(m_opacity);
  column->addWidget(m_name, 0, Qt::AlignHCenter);
  m_hex->setObjectName(QStringLiteral("colorPickerHex"));
  m_hex->setMaximumWidth(220);
  column->addWidget(m_hex, 0, Qt::AlignHCenter);
  column->addWidget(new TText(std::move(options.recentLabel), TText::role(&TTextTheme::labelLarge)));
  column->addWidget(m_swatches);
  connect(m_hex, &TTextField::textChanged, this, [this](const QString& text) {
    // Only a whole code that names another colour is taken; a code on its way is left alone. It is reported
    // at once but joins the used colours only when the field is done: "FF00A000" passes "FF00A0" on its way.
    if (const std::optional<QColor> typed = parseHexCode(text); typed && typed->rgba() != color().rgba()) {
      take(*typed);
      report(true, false);
      m_typed = true;
    }
  });
  // The flag is cleared as it is read, so a typed colour is remembered once, and finishing the
  // field without a new code remembers nothing.
  connect(m_hex->lineEdit(), &QLineEdit::editingFinished, this, [this] {
    if (std::exchange(m_typed, false)) remember(color());
  });
  // Comes last because it fills the name, hex field and swatches from the state set above.
  showColor();
}

QColor TColorPicker::color() const {
  // Converted to RGB like the exact colour, because comparing two QColors also compares their
  // colour model.
  if (m_exact) return *m_exact;
  return QColor::fromHsvF(m_hue / 360.0, m_saturation, m_value, m_alpha).toRgb();
}

void TColorPicker::pick(double hue, double saturation, double value, double alpha, bool settled) {
  // The exact colour must go first, or color() would keep returning it and ignore the new values.
  m_exact.reset();
  m_hue = hue;
  m_saturation = saturation;
  m_value = value;
  m_alpha = alpha;
  report(settled);
}

void TColorPicker::report(bool settled, bool remembered) {
  showColor();
  // Marks a change that flush() still has to send; without it flush() emits nothing.
  m_pending = true;
  if (settled) {
    flush();
    if (remembered) remember(color());
    return;
  }
  // A running timer is not restarted, so a long drag keeps sending. Ten moves within one frame
  // give a single signal with the tenth colour.
  if (!m_frame) m_frame = TTimer::singleShot(kFrameMs, this, [this] { flush(); });
}

void TColorPicker::pick(const QColor& picked, bool settled) {
  take(picked);
  report(settled);
}

void TColorPicker::take(const QColor& picked) {
  // Only updates the state; the display and the signal wait until the caller runs report().
  const QColor hsv = picked.toHsv();
  // Grey has no hue: the ring keeps its place.
  const double hue = hsv.hsvHueF() < 0 ? m_hue : hsv.hsvHueF() * 360.0;
  m_hue = hue;
  m_saturation = hsv.hsvSaturationF();
  m_value = hsv.valueF();
  m_alpha = hsv.alphaF();
  // A typed code or a swatch is kept exactly, not as its nearest point of the wheel.
  m_exact = picked.toRgb();
}

void TColorPicker::cancelFrame() {
  if (m_frame) {
    m_frame->stop();
    // Deleted later because flush() may be running from this very timer. Clearing the pointer lets
    // report() start the next one.
    m_frame->deleteLater();
    m_frame.clear();
  }
}

void TColorPicker::setStartColor(const QColor& start) {
  // Drops any change still waiting, so setting a start colour emits nothing and does not touch the
  // recent colours.
  cancelFrame();
  m_pending = false;
  const QColor hsv = start.toHsv();
  if (hsv.hsvHueF() >= 0) m_hue = hsv.hsvHueF() * 360.0;
  m_saturation = hsv.hsvSaturationF();
  m_value = hsv.valueF();
  m_alpha = hsv.alphaF();
  m_exact = start.toRgb();
  showColor();
}

void TColorPicker::flush() {
  cancelFrame();
  if (!m_pending) return;
  // Reset before the signal, so a slot that picks another colour marks a new change that is not
  // wiped out afterwards.
  m_pending = false;
  emit colorChanged(color());
}

void TColorPicker::remember(const QColor& picked) {
  // A known colour keeps its place and is not moved to the front.
  if (m_recent.contains(picked)) return;
  m_recent.prepend(picked);
  while (m_recent.size() > kRecentLimit) m_recent.removeLast();
  m_swatches->setColors(m_recent);
}

void TColorPicker::showColor() {
  const QColor current = color();
  m_name->setTranslatable(colorName(current));
  // While the user types, the field is left alone, since rewriting it would replace a half-entered
  // code. The blocker stops setText() from coming back through textChanged as typed input.
  if (!m_hex->lineEdit() || !m_hex->lineEdit()->hasFocus()) {
    const QSignalBlocker block(m_hex);
    m_hex->setText(hexCode(current));
  }
  // Compared first so that a drag does not lay out the swatches again on each move.
  if (m_swatches->colors() != m_recent) m_swatches->setColors(m_recent);
  m_wheel->update();
  m_opacity->update();
}

QString TColorPicker::hexCode(const QColor& color) {
  // Alpha comes first and zeros are kept: opaque red is FFFF0000, fully transparent black
  // 00000000.
  return QStringLiteral("%1").arg(color.rgba(), 8, 16, QLatin1Char('0')).toUpper();
}

std::optional<QColor> TColorPicker::parseHexCode(QString text) {
  text = text.trimmed();
  if (text.startsWith(u'#')) text.remove(0, 1);
  if (text.size() != 6 && text.size() != 8) return std::nullopt;
  bool ok = false;
  const quint32 value = text.toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  // Six digits mean an opaque colour: 00A000 becomes FF00A000. With eight digits the first two are
  // the alpha.
  return QColor::fromRgba(text.size() == 6 ? (0xFF000000u | value) : value);
}

TTranslatable TColorPicker::colorName(const QColor& color) {
  // Only full transparency has its own name; any other alpha is ignored in the search below.
  if (color.alpha() == 0)
    return TTranslatable::dynamic({{QStringLiteral("en"), QStringLiteral("Transparent")},
                                   {QStringLiteral("de"), QStringLiteral("Transparent")}});
  const TNamedColor* best = &kColorPickerNames[0];
  double bestDistance = std::numeric_limits<double>::max();
  for (const TNamedColor& named : kColorPickerNames) {
    const QColor other = QColor::fromRgb(named.rgb);
    // Weighted as the eye weighs the channels.
    const double dr = color.red() - other.red(), dg = color.green() - other.green(), db = color.blue() - other.blue();
    const double distance = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
    // The smallest distance wins: for (250, 0, 0), Red is 2 * 5 * 5 = 50 away and Dark Red 2 * 111
    // * 111 = 24642, so the name is Red.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = &named;
    }
  }
  return TTranslatable::dynamic({{QStringLiteral("en"), QString::fromLatin1(best->name)},
                                 {QStringLiteral("de"), QString::fromUtf8(best->german)}});
}
