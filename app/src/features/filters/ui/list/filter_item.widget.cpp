#include "features/filters/ui/list/filter_item.widget.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include "astro/chart/aspect.h"
#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"
#include "core/utils/extensions/color.extension.h"
#include "features/horoscopes/horoscopes.h"
#include "features/filters/ui/event_filters.strings.h"
#include "features/filters/ui/filter.strings.h"
#include "features/filters/ui/horoscope_filters.strings.h"
#include "uikit/design/design_context.h"
#include "uikit/design/design_math.h"
#include "uikit/widgets/icon.widget.h"
#include "uikit/widgets/image.widget.h"
#include "uikit/widgets/switch.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/widget_theme.h"
#include "uikit/widgets/wrap_layout.h"

namespace {

constexpr int kFilterItemBadge = 24;
constexpr int kFilterItemLongPressMs = 500;
const char32_t kFilterItemPlusIcon = 0xe145;   // add
const char32_t kFilterItemMinusIcon = 0xe15b;  // remove
const char32_t kFilterItemCheckIcon = 0xe5ca;  // check

TFilterSummaryItem filterSymbolItem(const TObject* object) {
  // An id the registry does not know as a symbol draws nothing.
  return {dynamic_cast<const TSymbolicObject*>(object), std::nullopt};
}

TFilterSummaryItem filterChipItem(const TObject* object) { return {nullptr, object->name()}; }

template <class T>
QList<TFilterSummaryItem> filterSymbolItems(const QList<const T*>& objects) {
  QList<TFilterSummaryItem> items;
  for (const T* object : objects) items.append(filterSymbolItem(object));
  return items;
}

template <class T>
QList<TFilterSummaryItem> filterChipItems(const QList<const T*>& objects) {
  QList<TFilterSummaryItem> items;
  for (const T* object : objects) items.append(filterChipItem(object));
  return items;
}

void addFilterSummaryRow(QList<TFilterSummaryRow>& rows, TTranslatable label, QList<TFilterSummaryItem> items) {
  if (!items.isEmpty()) rows.append({std::move(label), std::move(items)});
}

// A state's name on a small rounded background.
class TFilterSummaryChip : public QWidget {
 public:
  TFilterSummaryChip(TTranslatable text, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, 8, 2);
    row->addWidget(new TText(std::move(text), TText::role(&TTextTheme::labelSmall)));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TColorScheme& s = TWidgetTheme::scheme(this);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(shape, s.surfaceContainerHighest.isValid() ? s.surfaceContainerHighest : s.surface);
  }
};

// The include/exclude badge, or the check mark of a selected filter.
class TFilterItemBadge : public QWidget {
 public:
  TFilterItemBadge(TFilterIncludeType type, bool selected, QWidget* parent)
      : QWidget(parent), m_type(type), m_selected(selected) {
    setFixedSize(kFilterItemBadge, kFilterItemBadge);
    TWidgetTheme::watch(this, [this] { update(); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const TThemeData& theme = TWidgetTheme::theme(this);
    const QRectF circle(0, 0, kFilterItemBadge, kFilterItemBadge);
    if (m_selected) {
      p.setBrush(theme.colorScheme.primary);
      p.drawEllipse(circle);
      const QPixmap check = TIcon::material(kFilterItemCheckIcon).pixmap(theme.colorScheme.onPrimary, 16, devicePixelRatioF());
      p.drawPixmap(QRectF(4, 4, 16, 16), check, check.rect());
      return;
    }
    const TColorsExtension& colors = TDesignContext::colors(this);
    const bool dark = TDesignContext::isDarkTheme(this);
    const bool include = m_type == TFilterIncludeType::include;
    const QColor base = include ? colors.successColor : colors.errorColor;
    const QColor icon = include ? (dark ? lightenColor(base, 0.2) : darkenColor(base, 0.1))
                                : (dark ? lightenColor(base, 0.3) : base);
    p.setBrush(lerpColor(colors.scaffoldBackgroundColor, base, 0.35));
    p.drawEllipse(circle);
    const QPixmap glyph =
        TIcon::material(include ? kFilterItemPlusIcon : kFilterItemMinusIcon).pixmap(icon, 16, devicePixelRatioF());
    p.drawPixmap(QRectF(4, 4, 16, 16), glyph, glyph.rect());
  }

 private:
  TFilterIncludeType m_type;
  bool m_selected;
};

QWidget* buildFilterSummary(const QList<TFilterSummaryRow>& rows, QWidget* parent) {
  auto* summary = new QWidget(parent);
  auto* column = new QVBoxLayout(summary);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (int i = 0; i < rows.size(); ++i) {
    auto* label = new TText(rows[i].label,
                            [](const TThemeData& t) { return t.textTheme.labelSmall.copyWith({}, {}, 600); },
                            [](const TThemeData& t) {
                              return t.colorScheme.onSurfaceVariant.isValid() ? t.colorScheme.onSurfaceVariant
                                                                              : t.colorScheme.onSurface;
                            });
    label->setWordWrap(true);
    column->addWidget(label);
    column->addSpacing(4);
    auto* items = new QWidget(summary);
    auto* wrap = new TWrapLayout(8, 4, items);
    for (const TFilterSummaryItem& item : rows[i].items) {
      if (item.symbol) wrap->addWidget(TImage::symbolicObject(items, *item.symbol, 18));
      else if (item.chip) wrap->addWidget(new TFilterSummaryChip(*item.chip, items));
    }
    column->addWidget(items);
    if (i + 1 < rows.size()) column->addSpacing(8);
  }
  return summary;
}

}  // namespace

TTranslatable horoscopeFilterWhatLabel(THoroscopeFilterWhatType type) {
  static const THoroscopeFiltersStrings labels[] = {
      THoroscopeFiltersStrings::all_of_x,   THoroscopeFiltersStrings::any_of_x,   THoroscopeFiltersStrings::any_2_of_x,
      THoroscopeFiltersStrings::any_3_of_x, THoroscopeFiltersStrings::any_4_of_x, THoroscopeFiltersStrings::any_5_of_x};
  return labels[type.index()];
}

TTranslatable horoscopeFilterWhereLabel(THoroscopeFilterWhereType type) {
  static const THoroscopeFiltersStrings labels[] = {
      THoroscopeFiltersStrings::any_of_x_places, THoroscopeFiltersStrings::all_of_x_places,
      THoroscopeFiltersStrings::any_of_x_states, THoroscopeFiltersStrings::all_of_x_states,
      THoroscopeFiltersStrings::any_of_x_aspects};
  return labels[type.index()];
}

QList<TFilterSummaryRow> horoscopeFilterSummary(const THoroscopeFilter& filter) {
  QList<TFilterSummaryRow> rows;
  addFilterSummaryRow(rows, horoscopeFilterWhatLabel(filter.whatType), filterSymbolItems(filter.whatValues));
  QList<TFilterSummaryItem> where;
  for (const TObject* value : filter.whereValues) {
    // States are names; places and aspects are symbols. An id neither knows is skipped.
    if (dynamic_cast<const TState*>(value)) where.append(filterChipItem(value));
    else if (dynamic_cast<const TSymbolicObject*>(value)) where.append(filterSymbolItem(value));
  }
  addFilterSummaryRow(rows, horoscopeFilterWhereLabel(filter.whereType), where);
  if (filter.whereType.isAspects())
    addFilterSummaryRow(rows, THoroscopeFiltersStrings::to_any_of_x, filterSymbolItems(filter.toValues));
  return rows;
}

QList<TFilterSummaryRow> eventFilterSummary(const TEventFilter& filter) {
  QList<TFilterSummaryRow> rows;
  const auto what = [&] {
    return filter.whatType ? horoscopeFilterWhatLabel(*filter.whatType) : TTranslatable(TEventFiltersStrings::any_of_x);
  };
  const auto whereOr = [&](TEventFiltersStrings fallback) {
    return filter.whereType ? horoscopeFilterWhereLabel(*filter.whereType) : TTranslatable(fallback);
  };
  const std::optional<TEventType> kind = filter.filterType();
  if (!kind) {
    addFilterSummaryRow(rows, TEventFiltersStrings::any_of_x, filterSymbolItems(filter.selectedPlanets1));
    addFilterSummaryRow(rows, TEventFiltersStrings::to_any_of_x, filterSymbolItems(filter.selectedPlanets2));
    addFilterSummaryRow(rows, TEventFiltersStrings::any_of_x_aspects, filterSymbolItems(filter.selectedAspects()));
    addFilterSummaryRow(rows, TEventFiltersStrings::ingress_to_one_of_these_signs, filterSymbolItems(filter.selectedSigns()));
    addFilterSummaryRow(rows, TEventFiltersStrings::in_this_movement, filterChipItems(filter.selectedMovements()));
    return rows;
  }
  switch (*kind) {
    case TEventType::aspect:
      addFilterSummaryRow(rows, TEventFiltersStrings::any_of_x, filterSymbolItems(filter.selectedPlanets1));
      addFilterSummaryRow(rows, TEventFiltersStrings::any_of_x_exact_aspects, filterSymbolItems(filter.selectedAspects()));
      addFilterSummaryRow(rows, TEventFiltersStrings::to_any_of_x, filterSymbolItems(filter.selectedPlanets2));
      break;
    case TEventType::ingress:
      addFilterSummaryRow(rows, TEventFiltersStrings::any_of_x, filterSymbolItems(filter.selectedPlanets1));
      addFilterSummaryRow(rows, TEventFiltersStrings::ingress_to_one_of_these_signs, filterSymbolItems(filter.selectedSigns()));
      break;
    case TEventType::movement:
      addFilterSummaryRow(rows, TEventFiltersStrings::any_of_x, filterSymbolItems(filter.selectedPlanets1));
      addFilterSummaryRow(rows, TEventFiltersStrings::in_this_movement, filterChipItems(filter.selectedMovements()));
      break;
    case TEventType::computedAspect:
      addFilterSummaryRow(rows, what(), filterSymbolItems(filter.selectedPlanets1));
      addFilterSummaryRow(rows, whereOr(TEventFiltersStrings::any_of_x_aspects), filterSymbolItems(filter.selectedAspects()));
      addFilterSummaryRow(rows, TEventFiltersStrings::to_any_of_x, filterSymbolItems(filter.toValues));
      break;
    case TEventType::location: {
      addFilterSummaryRow(rows, what(), filterSymbolItems(filter.selectedPlanets1));
      QList<TFilterSummaryItem> places = filterSymbolItems(filter.selectedSigns());
      places += filterSymbolItems(filter.selectedHouses());
      addFilterSummaryRow(rows, whereOr(TEventFiltersStrings::any_of_x_places), places);
      break;
    }
    case TEventType::state: {
      addFilterSummaryRow(rows, what(), filterSymbolItems(filter.selectedPlanets1));
      QList<TFilterSummaryItem> states;
      for (const TObject* value : filter.selectedValues)
        if (dynamic_cast<const TState*>(value)) states.append(filterChipItem(value));
      addFilterSummaryRow(rows, whereOr(TEventFiltersStrings::any_of_x_states), states);
      break;
    }
  }
  return rows;
}

// ------------------------------------------------------------------------------------------------ TFilterItem

TFilterItem::TFilterItem(Options options, QWidget* parent) : QWidget(parent), m_options(std::move(options)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 16, 8);
  row->setSpacing(16);
  row->addWidget(new TFilterItemBadge(m_options.includeType, m_options.selected, this), 0, Qt::AlignVCenter);
  row->addWidget(buildFilterSummary(m_options.summary, this), 1);
  m_switch = new TSwitch(m_options.enabled, [onToggle = m_options.onToggle](bool) {
    if (onToggle) onToggle();
  }, this);
  row->addWidget(m_switch, 0, Qt::AlignVCenter);
  m_longPress = new QTimer(this);
  m_longPress->setSingleShot(true);
  m_longPress->setInterval(kFilterItemLongPressMs);
  connect(m_longPress, &QTimer::timeout, this, [this] {
    m_longPressed = true;
    longPress();
  });
  setCursor(Qt::PointingHandCursor);
  TWidgetTheme::watch(this, [this] { update(); });
}

void TFilterItem::tap() {
  if (m_options.onTap) m_options.onTap();
}

void TFilterItem::longPress() {
  if (m_options.onLongPress) m_options.onLongPress();
}

void TFilterItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const TColorScheme& s = TWidgetTheme::scheme(this);
  if (m_options.selected) {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(shape, TWidgetTheme::withOpacity(s.onSurface, 0.05));
  }
  const QColor line = TWidgetTheme::withOpacity(s.outline, 0.5);
  const double middle = height() / 2.0;
  if (m_options.showTopLine) p.fillRect(QRectF(kRailX, 0, 2, middle), line);
  if (m_options.showBottomLine) p.fillRect(QRectF(kRailX, middle, 2, height() - middle), line);
}

void TFilterItem::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  m_longPressed = false;
  m_longPress->start();
}

void TFilterItem::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  const bool wasPending = m_longPress->isActive();
  m_longPress->stop();
  if (wasPending && !m_longPressed && rect().contains(event->position().toPoint())) tap();
}

// ----------------------------------------------------------------------------------- TFilterOperatorConnector

TFilterLogicOperator otherFilterOperator(TFilterLogicOperator op) {
  return op == TFilterLogicOperator::and_ ? TFilterLogicOperator::or_ : TFilterLogicOperator::and_;
}

TFilterOperatorConnector::TFilterOperatorConnector(TFilterLogicOperator op, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_operator(op), m_onTap(std::move(onTap)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  TWidgetTheme::watch(this, [this] {
    setToolTip(text());
    updateGeometry();
    update();
  });
}

QString TFilterOperatorConnector::text() const {
  return TTranslatable(m_operator == TFilterLogicOperator::and_ ? TFilterStrings::and_ : TFilterStrings::or_).tr().toUpper();
}

void TFilterOperatorConnector::tap() {
  if (m_onTap) m_onTap();
}

QRectF TFilterOperatorConnector::pill() const {
  QFont font = TWidgetTheme::font(TWidgetTheme::theme(this).textTheme.labelSmall);
  font.setWeight(QFont::DemiBold);
  const double width = QFontMetricsF(font).horizontalAdvance(text()) + 20;
  return {16, 16, std::max(width, 28.0), 20};
}

QSize TFilterOperatorConnector::sizeHint() const { return {int(pill().right()) + 16, 16 + 20 + 16}; }

void TFilterOperatorConnector::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const TColorScheme& s = TWidgetTheme::scheme(this);
  const QColor line = TWidgetTheme::withOpacity(s.outline, 0.5);
  const QRectF box = pill();
  p.fillRect(QRectF(TFilterItem::kRailX, 0, 2, box.top()), line);
  p.fillRect(QRectF(TFilterItem::kRailX, box.bottom(), 2, height() - box.bottom()), line);
  QPainterPath shape;
  shape.addRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 16, 16);
  p.fillPath(shape, s.primaryContainer);
  p.setPen(QPen(s.primary, 1.5));
  p.drawPath(shape);
  QFont font = TWidgetTheme::font(TWidgetTheme::theme(this).textTheme.labelSmall);
  font.setWeight(QFont::DemiBold);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
  p.setFont(font);
  p.setPen(s.onPrimaryContainer);
  p.drawText(box, Qt::AlignCenter, text());
}

void TFilterOperatorConnector::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && pill().contains(event->position())) tap();
}

// -------------------------------------------------------------------------------------------- TFilterGroupBox

TFilterGroupBox::TFilterGroupBox(bool highlighted, QWidget* parent)
    : QWidget(parent), m_highlighted(highlighted), m_content(new QVBoxLayout(this)) {
  m_content->setContentsMargins(0, 0, 0, 0);
  m_content->setSpacing(0);
  TWidgetTheme::watch(this, [this] { update(); });
}

void TFilterGroupBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const TColorScheme& s = TWidgetTheme::scheme(this);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  const QColor container = s.surfaceContainerHighest.isValid() ? s.surfaceContainerHighest : s.surface;
  p.fillPath(shape, m_highlighted ? TWidgetTheme::withOpacity(s.onSurface, 0.05) : TWidgetTheme::withOpacity(container, 0.5));
  p.setPen(QPen(TWidgetTheme::withOpacity(s.outline, 0.3), 1));
  p.drawPath(shape);
}

// ---------------------------------------------------------------------------------------- TDeleteFilterDialog

TDeleteFilterDialog::TDeleteFilterDialog(QWidget* parent)
    : TDeleteCancelDialog(TDialog::titleText(TFilterStrings::delete_filter),
                          TDialog::bodyText(TFilterStrings::delete_filter_confirmation),
                          [](TDialog* d) { TDialog::close(d, true); }, [](TDialog* d) { TDialog::close(d, false); },
                          parent) {}

std::function<QFuture<bool>(QWidget* context)>& TDeleteFilterDialog::asker() {
  static std::function<QFuture<bool>(QWidget*)> ask = [](QWidget* context) {
    return TDialog::show(context, [] { return new TDeleteFilterDialog(); }).then([](const QVariant& answer) {
      return answer.toBool();
    });
  };
  return ask;
}

QFuture<bool> TDeleteFilterDialog::ask(QWidget* context) { return asker()(context); }
