/*
 * Paints an event as three cells in a row, with static functions so that a list row can draw the
 * same picture without creating a widget. The widget keeps its own horoscope and passes it to
 * paint(), which chooses the cells by the event's type.
 */
#include "features/events/ui/event_list_tile_avatar.widget.h"

#include <QPainter>
#include <cmath>

#include "astro/chart/aspect.h"
#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"
#include "features/horoscopes/horoscopes.h"
#include "uikit/widgets/icon.widget.h"
#include "uikit/widgets/image.widget.h"
#include "uikit/widgets/widget_theme.h"

namespace {

const char32_t kEventAvatarArrowIcon = 0xe5c8;  // arrow_forward
const char32_t kEventAvatarCheckIcon = 0xe5ca;  // check

}  // namespace

TEventListTileAvatar::TEventListTileAvatar(THoroscope horoscope, double size, bool selected, QWidget* parent)
    : QWidget(parent), m_horoscope(std::move(horoscope)), m_size(size), m_selected(selected) {
  // As wide as the three cells and as high as one, with room for the selection mark above.
  setFixedSize(int(std::ceil(size)), int(std::ceil((size - 8) / 3)) + 8);
  TWidgetTheme::watch(this, [this] { update(); });
}

void TEventListTileAvatar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // paint() centres the row in a square of side m_size, taller than this widget, so the offset is
  // negative. For size 80 the height is 32 and y is -24; the 24 high symbols then start at -24 +
  // 28 = 4.
  paint(p, QPointF(0, (height() - m_size) / 2.0), m_size, m_horoscope, m_selected, this);
}

// Empty for a horoscope without an event; otherwise taken from the translated name, so the letter
// depends on the language.
QString TEventListTileAvatar::movementLetter(const THoroscope& horoscope) {
  const TEvent* event = eventOf(horoscope);
  if (!event) return {};
  return event->value->name().tr().left(1).toUpper();
}

void TEventListTileAvatar::paint(QPainter& p, QPointF at, double size, const THoroscope& horoscope, bool selected,
                                 const QWidget* context) {
  const TEvent* event = eventOf(horoscope);
  if (!event) return;
  const TThemeData& theme = TWidgetTheme::theme(context);
  const THoroscopeTheme chartTheme = TImage::currentChartTheme();
  const double ratio = context->devicePixelRatioF();
  // Two gaps of 4 separate the cells: size 80 gives cells of 24, starting at 0, 28 and 56.
  const double cell = (size - 8) / 3;
  const auto symbol = [&](const TObject* object, double x, double side) {
    const auto* symbolic = dynamic_cast<const TSymbolicObject*>(object);
    // A null object fails the cast as well, so its cell stays blank.
    if (!symbolic) return;
    const QPixmap pixmap = TImage::symbolPixmap(*symbolic, chartTheme, side, std::nullopt, ratio);
    p.drawPixmap(QRectF(x + (cell - side) / 2, at.y() + (size - side) / 2, side, side), pixmap, pixmap.rect());
  };
  symbol(event->planet1, at.x(), cell);
  const double middle = at.x() + cell + 4;
  const double typeSize = cell * 2 / 3;
  if (event->type == TEventType::aspect) {
    symbol(event->value, middle, typeSize);
  } else {
    const QPixmap arrow = TIcon::material(kEventAvatarArrowIcon).pixmap(theme.colorScheme.onSurface, typeSize, ratio);
    p.drawPixmap(QRectF(middle + (cell - typeSize) / 2, at.y() + (size - typeSize) / 2, typeSize, typeSize), arrow,
                 arrow.rect());
  }
  const double last = at.x() + 2 * (cell + 4);
  if (event->type == TEventType::aspect) {
    symbol(event->planet2, last, cell);
  } else if (event->type == TEventType::ingress) {
    symbol(event->value, last, cell);
  } else {
    // The font and pen are restored afterwards, because the painter belongs to the caller, which
    // goes on drawing with it.
    p.save();
    p.setFont(theme.textTheme.titleLarge.toFont());
    p.setPen(theme.colorScheme.onSurface);
    p.drawText(QRectF(last, at.y(), cell, size), Qt::AlignCenter, movementLetter(horoscope));
    p.restore();
  }
  if (selected) {
    // The selection mark over the top left corner.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Starts 4 left of and 4 above the first symbol. A cell of 24 gives a circle 14.4 wide.
    const QRectF mark(at.x() - 4, at.y() + (size - cell) / 2 - 4, cell * 0.6, cell * 0.6);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.colorScheme.primary);
    p.drawEllipse(mark);
    const QPixmap check = TIcon::material(kEventAvatarCheckIcon).pixmap(theme.colorScheme.onPrimary, mark.width() * 0.7, ratio);
    // 0.35 is half of the check's 0.7 share of the circle, which centres it.
    p.drawPixmap(QRectF(mark.center() - QPointF(mark.width() * 0.35, mark.width() * 0.35),
                        QSizeF(mark.width() * 0.7, mark.width() * 0.7)),
                 check, check.rect());
    p.restore();
  }
}

