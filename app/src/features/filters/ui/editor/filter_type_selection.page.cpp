/*
 * Builds the two pages on which a new filter's kind is picked, one for horoscope filters and one
 * for event filters. Each constructor gets a scrolling column from filterTypeScaffold and fills it
 * through a local card lambda, which creates the card, connects its click, adds it to the column
 * and records it in m_cards. A click goes through the TFilterNavigation singleton with a route
 * that carries the card's kind. The card paints itself, so the measurements in its sizeHint and
 * paintEvent have to be kept in step.
 */
#include "features/filters/ui/editor/filter_type_selection.page.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "features/horoscopes/horoscopes.h"
#include "features/filters/filters.routes.h"
#include "features/filters/ui/event_filters.strings.h"
#include "features/filters/ui/filter_page.h"
#include "features/filters/ui/horoscope_filters.strings.h"
#include "uikit/widgets/app_scaffold.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/widget_theme.h"

namespace {

const char32_t kFilterTypePlaceIcon = 0xe0c8;    // location_on
const char32_t kFilterTypeChevronIcon = 0xe5cc;  // chevron_right
// Read by both sizeHint and paintEvent. The 16 pixel padding, the 24 pixel chevron and the 4 pixel
// gap under the title are written out in both, so a change to one needs the same change in the
// other.
constexpr int kFilterTypeTile = 40;

// The scaffold with a scrolling column; returns the column.
QVBoxLayout* filterTypeScaffold(QWidget* page, TTranslatable title) {
  // Created without a parent; setWidget in filterScrollArea takes ownership. The returned column
  // belongs to this widget, so callers may go on adding cards after the scaffold is in place.
  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  filterPageScaffold(page, std::move(title), std::nullopt, filterScrollArea(content));
  return column;
}

QWidget* filterTypeHeading(TTranslatable text) {
  return new TText(std::move(text), [](const TThemeData& t) { return t.textTheme.titleSmall.copyWith({}, {}, 700); },
                   TText::primary());
}

}  // namespace

TFilterTypeCard::TFilterTypeCard(TTranslatable title, TTranslatable description, TIcon icon, QWidget* parent)
    : TInteractiveButton(parent), m_title(std::move(title)), m_description(std::move(description)), m_icon(std::move(icon)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  // The text is painted and not set as the button's text, so the accessible name has to be given
  // here. The callback reads m_title, because the constructor's title has been moved from.
  TWidgetTheme::watch(this, [this] {
    setAccessibleName(m_title.tr());
    updateGeometry();
    update();
  });
}

QSize TFilterTypeCard::sizeHint() const {
  const TThemeData& theme = TWidgetTheme::theme(this);
  const QFontMetrics body(TWidgetTheme::font(theme.textTheme.bodySmall));
  // At a width of 400 this gives 400 - 40 - 48 - 16 - 24 = 272, while paintEvent has 288 to draw
  // in, so the height is measured for slightly narrower lines. The floor of 120 keeps the wrap
  // usable while the width is still small.
  const int textWidth = std::max(120, width() - kFilterTypeTile - 24 * 2 - 16 - 24);
  const QRect described = body.boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, m_description.tr());
  // The taller of tile and text decides, plus 16 above and below. A 20 pixel title and a 16 pixel
  // description give max(40, 20 + 4 + 16) + 32 = 72. The Fixed vertical policy makes this the
  // card's height in the column.
  return {320, std::max(kFilterTypeTile, QFontMetrics(TWidgetTheme::font(theme.textTheme.titleSmall)).height() + 4 +
                                             described.height()) + 32};
}

void TFilterTypeCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const TThemeData& theme = TWidgetTheme::theme(this);
  const TColorScheme& s = theme.colorScheme;
  QPainterPath card;
  // The outline pen is 1 wide and centred on the path, so the half pixel inset keeps the stroke
  // inside the widget.
  card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.fillPath(card, s.surfaceContainerLow.isValid() ? s.surfaceContainerLow : s.surface);
  p.setPen(QPen(TWidgetTheme::withOpacity(s.outline, 0.3), 1));
  p.drawPath(card);
  // Painted after the fill and before the tile and text, so it tints the card without covering its
  // contents.
  TWidgetTheme::paintStateLayer(p, card, s.onSurface, interaction());
  const QRectF tile(16, (height() - kFilterTypeTile) / 2.0, kFilterTypeTile, kFilterTypeTile);
  QPainterPath tileShape;
  tileShape.addRoundedRect(tile, 8, 8);
  p.fillPath(tileShape, s.primary);
  const QPixmap icon = m_icon.pixmap(s.onPrimary, 24, devicePixelRatioF());
  // The pixmap is made for the screen's pixel ratio; naming its full rect as the source fits it
  // into 24 logical pixels.
  p.drawPixmap(QRectF(tile.center() - QPointF(12, 12), QSizeF(24, 24)), icon, icon.rect());
  const double textX = tile.right() + 16;
  const double textWidth = width() - textX - 24 - 16;
  const QFont titleFont = TWidgetTheme::font(theme.textTheme.titleSmall.copyWith({}, {}, 700));
  const QFont bodyFont = TWidgetTheme::font(theme.textTheme.bodySmall);
  const int titleHeight = QFontMetrics(titleFont).height();
  const QRect described = QFontMetrics(bodyFont).boundingRect(QRect(0, 0, int(textWidth), 1000), Qt::TextWordWrap,
                                                              m_description.tr());
  // Centres title, gap and description as one block. A height of 72 with a 20 pixel title and a 16
  // pixel description gives (72 - 20 - 4 - 16) / 2 = 16.
  const double top = (height() - titleHeight - 4 - described.height()) / 2.0;
  p.setFont(titleFont);
  p.setPen(s.onSurface);
  p.drawText(QRectF(textX, top, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, m_title.tr());
  p.setFont(bodyFont);
  p.setPen(s.onSurfaceVariant);
  p.drawText(QRectF(textX, top + titleHeight + 4, textWidth, described.height()), Qt::TextWordWrap, m_description.tr());
  const QPixmap chevron = TIcon::material(kFilterTypeChevronIcon).pixmap(s.onSurfaceVariant, 24, devicePixelRatioF());
  p.drawPixmap(QRectF(width() - 16 - 24, (height() - 24) / 2.0, 24, 24), chevron, chevron.rect());
}

TSelectHoroscopeFilterTypeView::TSelectHoroscopeFilterTypeView(QWidget* parent) : QWidget(parent) {
  QVBoxLayout* column = filterTypeScaffold(this, THoroscopeFiltersStrings::select_filter_type);
  const auto card = [&](THoroscopeFiltersStrings title, THoroscopeFiltersStrings description, TIcon icon,
                        THoroscopeFilterWhereType kind) {
    auto* widget = new TFilterTypeCard(title, description, std::move(icon));
    // kind is captured by value because the click comes long after the constructor has returned.
    // The navigation hook is tested at the click, so it may be set after the page is built; while
    // it is empty, a click does nothing.
    connect(widget, &QAbstractButton::clicked, this, [kind] {
      if (TFilterNavigation::instance().pushAddHoroscopeFilter)
        TFilterNavigation::instance().pushAddHoroscopeFilter(TAddHoroscopeFilterRoute{.whereType = kind});
    });
    widget->setProperty("filterKind", kind.name());
    column->addWidget(widget);
    m_cards.append(widget);
  };
  // The cards pass the any_of_x variants. The all_of_x places and states have texts too, but no
  // card here.
  card(THoroscopeFiltersStrings::filter_type_places_title, THoroscopeFiltersStrings::filter_type_places_description,
       TIcon::material(kFilterTypePlaceIcon), THoroscopeFilterWhereType::any_of_x_places);
  card(THoroscopeFiltersStrings::filter_type_states_title, THoroscopeFiltersStrings::filter_type_states_description,
       TIcon::movement, THoroscopeFilterWhereType::any_of_x_states);
  card(THoroscopeFiltersStrings::filter_type_aspects_title, THoroscopeFiltersStrings::filter_type_aspects_description,
       TIcon::aspects, THoroscopeFilterWhereType::any_of_x_aspects);
  // Takes up the spare height, so the cards stay together at the top.
  column->addStretch(1);
}

TSelectEventFilterTypeView::TSelectEventFilterTypeView(QWidget* parent) : QWidget(parent) {
  QVBoxLayout* column = filterTypeScaffold(this, TEventFiltersStrings::select_filter_type);
  const auto card = [&](TEventFiltersStrings title, TEventFiltersStrings description, TIcon icon, TEventType kind) {
    auto* widget = new TFilterTypeCard(title, description, std::move(icon));
    connect(widget, &QAbstractButton::clicked, this, [kind] {
      if (TFilterNavigation::instance().pushAddEventFilter)
        TFilterNavigation::instance().pushAddEventFilter(TAddEventFilterRoute{.filterType = kind});
    });
    widget->setProperty("filterKind", kind.name());
    column->addWidget(widget);
    m_cards.append(widget);
  };
  // Headings go into the column but not into m_cards, which therefore holds the exact kinds at 0
  // to 2 and the computed kinds at 3 to 5.
  column->addWidget(filterTypeHeading(TEventFiltersStrings::exact_filters_section));
  card(TEventFiltersStrings::filter_type_aspects_title, TEventFiltersStrings::filter_type_aspects_description,
       TIcon::aspects, TEventType::aspect);
  card(TEventFiltersStrings::filter_type_ingress_title, TEventFiltersStrings::filter_type_ingress_description,
       TIcon::ingress, TEventType::ingress);
  card(TEventFiltersStrings::filter_type_movement_title, TEventFiltersStrings::filter_type_movement_description,
       TIcon::movement, TEventType::movement);
  column->addSpacing(8);
  column->addWidget(filterTypeHeading(TEventFiltersStrings::computed_filters_section));
  // The computed kinds use the same three icons in the same order as the exact ones, so title,
  // description and section tell them apart.
  card(TEventFiltersStrings::filter_type_computed_aspect_title,
       TEventFiltersStrings::filter_type_computed_aspect_description, TIcon::aspects, TEventType::computedAspect);
  card(TEventFiltersStrings::filter_type_location_title, TEventFiltersStrings::filter_type_location_description,
       TIcon::ingress, TEventType::location);
  card(TEventFiltersStrings::filter_type_state_title, TEventFiltersStrings::filter_type_state_description,
       TIcon::movement, TEventType::state);
  column->addStretch(1);
}
