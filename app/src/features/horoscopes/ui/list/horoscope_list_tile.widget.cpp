/*
 * Measures and paints a row of the horoscope list: avatar, name, date, then either the ascendant's
 * symbol or a warning with a note. The drawing of the avatar and of its selection mark sits in
 * static functions that take a painter; the two small widgets call them from their paint events,
 * and the tile calls the avatar's one directly with the caller's painter. The tile's layout() is
 * the single source of positions and elided texts: paint() draws from it and toolTipAt() tests the
 * pointer against it. Each computes it afresh, so both must be given the same row rectangle and
 * theme to agree. Null chart data changes the row throughout: initials replace the sun sign and
 * the warning follows the date.
 */
#include "features/horoscopes/ui/list/horoscope_list_tile.widget.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "features/horoscopes/ui/horoscopes_view.strings.h"
#include "astro/settings/horoscope_settings.h"
#include "uikit/design/design.h"
#include "uikit/widgets/icon.widget.h"
#include "uikit/widgets/image.widget.h"
#include "uikit/widgets/widget_theme.h"
#include "astro/dates/date_time.extension.h"

namespace {
const char32_t kListTileWarningIcon = 0xe002;  // warning
const QColor kListTileWarningColor(0xc6, 0x28, 0x28);
// The proportions of the avatar's parts are written for this size, so a list row gets them
// unscaled: a circle of 20, a check of 12 and a margin of 5.
constexpr int kListTileAvatarSize = 48;
constexpr int kListTileSymbolSize = 14;
constexpr int kListTileWarningSize = 16;
constexpr int kListTileGap = 10;      // between the date and what follows it
constexpr int kListTileNoteGap = 4;   // between the warning sign and its note
constexpr int kListTileLineGap = 2;   // between the name and the line below

// The room a one-line label asks for its text.
int listTileTextWidth(const QFontMetrics& metrics, const QString& text) {
  // The ink of a text can be wider than its advance, so the larger measure wins. An ink width of
  // 100 with an advance of 99 gives 101; a slot that is a pixel short would make elidedText cut a
  // text that should fit.
  return qMax(metrics.boundingRect(text).width(), metrics.horizontalAdvance(text) + 2);
}
}  // namespace

// ------------------------------------------------------------------------------------------- TSelectedIcon

TSelectedIcon::TSelectedIcon(double avatarSize, QWidget* parent) : QWidget(parent), m_size(avatarSize) {
  // Clicks pass through to the widget underneath, so the mark does not take them from what it
  // decorates.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  resize(sizeHint());
}

QSize TSelectedIcon::sizeHint() const {
  // Rounded up because paint() draws the circle at its exact fractional size: an avatar of 40
  // gives 16.67, and a widget of 16 would clip the edge, so it is 17.
  const int d = int(std::ceil(20 * m_size / 48));
  return {d, d};
}

void TSelectedIcon::paint(QPainter& p, QPointF at, double avatarSize, const TThemeData& theme, double ratio) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const double circle = 20 * avatarSize / 48;
  const double mark = 12 * avatarSize / 48;
  p.setPen(Qt::NoPen);
  p.setBrush(theme.colorScheme.primary);
  p.drawEllipse(QRectF(at.x(), at.y(), circle, circle));
  // The icon colour of the opposite theme.
  const TThemeData& other = theme.isDark() && hasDesign() ? design().lightTheme() : hasDesign() ? design().darkTheme() : theme;
  // The check lies on a disc in the current theme's primary colour, hence the opposite theme's
  // icon colour. Without a design `other` is the current theme itself; if the chosen theme sets no
  // icon colour, a dark theme gets a black check and a light one a white check.
  const QColor markColor = other.iconTheme.color.value_or(theme.isDark() ? QColor(Qt::black) : QColor(Qt::white));
  const QPixmap glyph = TIcon::material(0xe5ca).pixmap(markColor, mark, ratio);  // check
  // The source rectangle is in the pixmap's own pixels and the target in painter units, so a glyph
  // rendered for a high-density screen still covers just `mark` units. At avatar size 48 it starts
  // (20 - 12) / 2 = 4 units inside the circle.
  p.drawPixmap(QRectF(at.x() + (circle - mark) / 2, at.y() + (circle - mark) / 2, mark, mark), glyph, glyph.rect());
  p.restore();
}

void TSelectedIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint(p, QPointF(0, 0), m_size, TWidgetTheme::theme(this), devicePixelRatioF());
}

// -------------------------------------------------------------------------------- THoroscopeListTileAvatar

QString THoroscopeListTileAvatar::initials(const THoroscope& horoscope) {
  // A missing or empty last name adds nothing, and with both names empty the result is empty,
  // which leaves the avatar's circle blank.
  QString text;
  if (!horoscope.name().isEmpty()) text += horoscope.name().left(1).toUpper();
  if (horoscope.lastName() && !horoscope.lastName()->isEmpty()) text += horoscope.lastName()->left(1).toUpper();
  return text;
}

// Depends on whether the mark can be shown, not on whether the row is selected, so the symbol does
// not move when the selection changes. Size 48 gives 5; size 40 gives 4.17, rounded to 4.
int THoroscopeListTileAvatar::markMargin(double size, bool showSelected) {
  // The mark sits up and left of the symbol by size / 48 x 5; the avatar keeps room for it.
  return showSelected ? int(std::lround(size / 48 * 5)) : 0;
}

THoroscopeListTileAvatar::THoroscopeListTileAvatar(const THoroscope& horoscope, const std::optional<TChartData>& chartData,
                                                   const THoroscopeTheme& theme, double size, bool showSelected,
                                                   bool selected, QWidget* parent)
    : QWidget(parent),
      m_initials(initials(horoscope)),
      m_sunSign(chartData ? TPlanet::sun().getSign(*chartData) : nullptr),
      m_size(size),
      m_showSelected(showSelected),
      m_selected(selected) {
  // Without a chart there is no sign, and the colour stays at its default; paint() then takes the
  // initials branch, which does not read it.
  if (m_sunSign) m_signColor = m_sunSign->getColor(theme);
  setFixedSize(sizeHint());
  TWidgetTheme::watch(this, [this] { update(); });
}

QSize THoroscopeListTileAvatar::sizeHint() const {
  const int side = int(m_size) + markMargin(m_size, m_showSelected);
  return {side, side};
}

// `at` is the top left corner of the whole avatar, margin included: the symbol or circle is
// shifted by the margin while the mark starts at `at` itself. The caller must therefore reserve
// `size` plus markMargin() on each side length.
void THoroscopeListTileAvatar::paint(QPainter& p, QPointF at, const QString& initials, const TSign* sunSign,
                                     const QColor& signColor, const THoroscopeTheme& chartTheme, double size,
                                     bool showSelected, bool selected, const TThemeData& theme, double ratio) {
  const int shift = markMargin(size, showSelected);
  if (sunSign) {
    const QPixmap symbol = TImage::symbolPixmap(*sunSign, chartTheme, size, signColor, ratio);
    p.drawPixmap(at + QPointF(shift, shift), symbol);
    if (showSelected && selected) TSelectedIcon::paint(p, at, size, theme, ratio);
    return;
  }
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(theme.colorScheme.primaryContainer);
  const QRectF circle(at.x() + shift, at.y() + shift, size, size);
  p.drawEllipse(circle);
  p.setFont(TWidgetTheme::font(theme.textTheme.titleMedium));
  p.setPen(theme.colorScheme.onPrimaryContainer);
  p.drawText(circle, Qt::AlignCenter, initials);
  p.restore();
}

void THoroscopeListTileAvatar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint(p, QPointF(0, 0), m_initials, m_sunSign, m_signColor, TImage::currentChartTheme(), m_size, m_showSelected,
        m_selected, TWidgetTheme::theme(this), devicePixelRatioF());
}

// ------------------------------------------------------------------------------------------ THoroscopeListTile

THoroscopeListTile::THoroscopeListTile(const THoroscope& horoscope, bool selected, const TChartData* chartData,
                                       const THoroscopeTheme& theme, bool divider)
    : m_horoscope(horoscope), m_selected(selected), m_chartData(chartData), m_theme(theme), m_divider(divider) {}

THoroscopeListTile::Layout THoroscopeListTile::layout(const QRect& rect, const TThemeData& theme) const {
  Layout l;
  // Padding 16 across and 8 down, 16 between the avatar and the texts.
  const QRect inner = rect.adjusted(16, 8, -16, -8);
  // The margin is always included, matching the `true` that paint() passes for showSelected: 48 +
  // 5 = 53. In a row 360 wide starting at 0 the texts then begin at 16 + 53 + 16 = 85.
  const int avatarSide = kListTileAvatarSize + THoroscopeListTileAvatar::markMargin(kListTileAvatarSize, true);
  l.avatar = QPointF(inner.left(), inner.top() + (inner.height() - avatarSide) / 2);
  const int textLeft = inner.left() + avatarSide + 16;
  // QRect::right() is the last column inside the rectangle, hence the + 1. In the same row, 343 +
  // 1 - 85 leaves 259 for the texts; a very narrow row gives 0 instead of a negative width.
  const int textWidth = qMax(0, inner.right() + 1 - textLeft);

  const QFontMetrics nameMetrics(TWidgetTheme::font(theme.textTheme.bodyLarge));
  const QFontMetrics dateMetrics(TWidgetTheme::font(theme.textTheme.bodyMedium));
  const QFontMetrics noteMetrics(TWidgetTheme::font(theme.textTheme.bodySmall));
  // The order of the tests matters: the chart is dereferenced only once it is known to exist, and
  // a sign is asked for only when the chart has houses.
  const bool ascendant = m_chartData && m_chartData->hasHouses() && TAxisPoint::ascendant().getSign(*m_chartData);
  if (!m_chartData) l.noteText = TTranslatable(THoroscopesViewStrings::chart_not_calculated).tr();

  // The name line over the subtitle line, the room left shared between them.
  const int nameHeight = nameMetrics.height();
  int lineHeight = dateMetrics.height();
  if (ascendant) lineHeight = qMax(lineHeight, kListTileSymbolSize);
  if (!m_chartData) lineHeight = std::max({lineHeight, kListTileWarningSize, noteMetrics.height()});
  // With 56 inside the padding, a name of 24 and a line of 20, spare is 56 - 24 - 2 - 20 = 10, so
  // the slots become 29 and 25. The second slot takes the odd pixel, so slots and gap fill the
  // height exactly; when the row is too low, spare is 0 and the lines keep their own heights.
  const int spare = qMax(0, inner.height() - nameHeight - kListTileLineGap - lineHeight);
  const int nameSlot = nameHeight + spare / 2;
  const int lineSlot = lineHeight + spare - spare / 2;
  l.name = QRect(textLeft, inner.top(), textWidth, nameSlot);
  l.nameText = nameMetrics.elidedText(m_horoscope.getFullName().simplified(), Qt::ElideRight, textWidth);
  const int lineTop = inner.top() + nameSlot + kListTileLineGap;

  // The date is as wide as its text, cut only when the row is too narrow for it and what follows.
  const QString date = TDateTimeExtension::toDateTimeString(m_horoscope.timeStamp());
  int trailing = 0;
  int noteWidth = 0;
  if (ascendant) trailing = kListTileGap + kListTileSymbolSize;
  if (!m_chartData) {
    noteWidth = listTileTextWidth(noteMetrics, l.noteText);
    trailing = kListTileGap + kListTileWarningSize + kListTileNoteGap + noteWidth;
  }
  int dateWidth = listTileTextWidth(dateMetrics, date);
  if (!m_chartData) {
    // Too narrow for both: the date and the note give up the same amount each.
    const int room = textWidth - (trailing - noteWidth);
    const int overdraft = dateWidth + noteWidth - room;
    // With 259 for the texts, room is 229. A date of 130 and a note of 150 exceed it by 51: the
    // date drops by 26 to 104 and the note gets the remaining 125. The date keeps at least 1 and
    // the note may shrink to 0.
    if (overdraft > 0) {
      dateWidth = qMax(1, dateWidth - (overdraft + 1) / 2);
      noteWidth = qMax(0, room - dateWidth);
    }
  } else {
    // The ascendant's symbol has a fixed size, so only the date gives way here; without an
    // ascendant, trailing is 0 and the date may use the full width.
    dateWidth = qMax(1, qMin(dateWidth, textWidth - trailing));
  }
  l.date = QRect(textLeft, lineTop, dateWidth, lineSlot);
  l.dateText = dateMetrics.elidedText(date.simplified(), Qt::ElideRight, dateWidth);
  int x = textLeft + dateWidth + kListTileGap;
  if (ascendant) l.ascendant = QRect(x, lineTop + (lineSlot - kListTileSymbolSize) / 2, kListTileSymbolSize, kListTileSymbolSize);
  if (!m_chartData) {
    l.warning = QRect(x, lineTop + (lineSlot - kListTileWarningSize) / 2, kListTileWarningSize, kListTileWarningSize);
    x += kListTileWarningSize + kListTileNoteGap;
    const int noteHeight = noteMetrics.height();
    l.note = QRect(x, lineTop + (lineSlot - noteHeight) / 2, noteWidth, noteHeight);
    // Until here noteText held the full translation, which the width was measured from; now it
    // becomes what is drawn.
    l.noteText = noteMetrics.elidedText(l.noteText, Qt::ElideRight, l.note.width());
  }
  return l;
}

void THoroscopeListTile::paint(QPainter& p, const QRect& rect, const QWidget* context, bool focused) const {
  const TThemeData& theme = TWidgetTheme::theme(context);
  const TColorScheme& scheme = theme.colorScheme;
  // The context may be null here, in which case pixmaps are rendered at a ratio of 1.
  const double ratio = context ? context->devicePixelRatioF() : 1.0;
  // The painter belongs to the caller, so the pens and fonts set below must not leak into what it
  // draws next.
  p.save();
  if (m_selected) p.fillRect(rect, TWidgetTheme::withOpacity(scheme.onSurface, 0.05));
  if (m_divider) {
    QPen pen(scheme.outlineVariant);
    pen.setWidthF(0.3);
    p.setPen(pen);
    p.drawLine(QPointF(rect.left() + 80, rect.top() + rect.height() - 0.5), QPointF(rect.right() + 1 - 10, rect.top() + rect.height() - 0.5));
  }
  const Layout l = layout(rect, theme);
  const TSign* sun = m_chartData ? TPlanet::sun().getSign(*m_chartData) : nullptr;
  THoroscopeListTileAvatar::paint(p, l.avatar, THoroscopeListTileAvatar::initials(m_horoscope), sun,
                                  sun ? sun->getColor(m_theme) : QColor(), m_theme, kListTileAvatarSize, true, m_selected,
                                  theme, ratio);
  // Each text must be drawn in the font layout() measured it with, here bodyLarge, then bodyMedium
  // for the date and bodySmall for the note; otherwise the elided texts would no longer fit their
  // rectangles.
  p.setFont(TWidgetTheme::font(theme.textTheme.bodyLarge));
  p.setPen(scheme.onSurface);
  p.drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter, l.nameText);
  p.setFont(TWidgetTheme::font(theme.textTheme.bodyMedium));
  p.setPen(scheme.onSurfaceVariant);
  p.drawText(l.date, Qt::AlignLeft | Qt::AlignVCenter, l.dateText);
  // The rectangle is set only when layout() found a chart with an ascendant sign, so neither the
  // chart nor the sign can be null inside this branch.
  if (!l.ascendant.isNull()) {
    const TSign* ascendant = TAxisPoint::ascendant().getSign(*m_chartData);
    p.drawPixmap(l.ascendant.topLeft(), TImage::symbolPixmap(*ascendant, m_theme, kListTileSymbolSize, ascendant->getColor(m_theme), ratio));
  }
  if (!l.warning.isNull()) {
    // The chart could not be calculated: say so, the row stays usable.
    p.drawPixmap(l.warning.topLeft(), TIcon::material(kListTileWarningIcon).pixmap(kListTileWarningColor, kListTileWarningSize, ratio));
    p.setFont(TWidgetTheme::font(theme.textTheme.bodySmall));
    p.setPen(scheme.error);
    p.drawText(l.note, Qt::AlignLeft | Qt::AlignVCenter, l.noteText);
  }
  // Painted last, so that the state layer and the ring lie over the row's content.
  if (focused) {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect).adjusted(2, 2, -2, -2), 4, 4);
    TWidgetTheme::paintStateLayer(p, shape, scheme.onSurface, TWidgetTheme::TInteraction::focused);
    TWidgetTheme::paintFocusRing(p, shape, scheme.secondary);
  }
  p.restore();
}

QString THoroscopeListTile::toolTipAt(const QPoint& position, const QRect& rect, const QWidget* context) const {
  const Layout l = layout(rect, TWidgetTheme::theme(context));
  const QString name = m_horoscope.getFullName();
  // The name is compared in its simplified form because that is what layout() elides. Against the
  // raw name, a doubled space alone would bring up a tooltip for a name shown in full.
  if (l.name.contains(position) && l.nameText != name.simplified()) return name;
  const QString date = TDateTimeExtension::toDateTimeString(m_horoscope.timeStamp());
  if (l.date.contains(position) && l.dateText != date.simplified()) return date;
  // With chart data the note's rectangle stays null and contains no point, so this branch is
  // reached only for rows that show the warning.
  if (l.note.contains(position)) {
    const QString note = TTranslatable(THoroscopesViewStrings::chart_not_calculated).tr();
    if (l.noteText != note) return note;
  }
  return {};
}
