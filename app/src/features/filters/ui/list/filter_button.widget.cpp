#include "features/filters/ui/list/filter_button.widget.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "features/filters/domain/bloc/horoscope_filter.notifier.h"
#include "features/filters/filters.routes.h"
#include "features/horoscopes/horoscopes.h"
#include "uikit/widgets/icon.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/widget_theme.h"

namespace {
const char32_t kFilterButtonListIcon = 0xe152;     // filter_list
const char32_t kFilterButtonChevronIcon = 0xe5e1;  // arrow_forward_ios
const char32_t kFilterToggleIcon = 0xef4f;         // filter_alt

// The filters' state holder, when the application has one (screens shown without services have none).
HoroscopeFilterNotifier* filterButtonNotifier(HoroscopeFilterNotifier* given) {
  if (given) return given;
  return hasGlobalContainer() ? &readProvider(horoscopeFilterProvider) : nullptr;
}
}  // namespace

THoroscopeFilterButton::THoroscopeFilterButton(HoroscopeFilterNotifier* filters, QWidget* parent)
    : QWidget(parent), m_filters(filterButtonNotifier(filters)) {
  setObjectName(QStringLiteral("horoscope_filter_button"));
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 4, 16, 4);
  row->setSpacing(16);
  auto* icon = new TIconWidget(TIcon::material(kFilterButtonListIcon), std::nullopt, 24, this);
  m_text = new TText(TTranslatable(), TText::role(&TTextTheme::bodyLarge), {}, this);
  auto* chevron = new TIconWidget(TIcon::material(kFilterButtonChevronIcon), std::nullopt, 16, this);
  row->addWidget(icon);
  row->addWidget(m_text, 1);
  row->addWidget(chevron);
  setFixedHeight(48);
  if (m_filters) connect(m_filters, &TNotifierBase::changed, this, [this] { apply(); });
  TWidgetTheme::watch(this, [this] { update(); });
  apply();
}

void THoroscopeFilterButton::apply() {
  const bool on = m_filters && m_filters->state().filtersEnabled;
  // Off: no space at all.
  setVisible(on);
  if (!on) return;
  const int count = m_filters->state().getNumFiltersApplied();
  TTranslatable::Translations texts;
  for (const auto& [language, text] : TTranslatable(THoroscopesViewStrings::n_filters_applied).translations())
    texts.append({language, TTranslatable::plural(text, count).replace(QStringLiteral("{n}"), QString::number(count))});
  m_text->setTranslatable(TTranslatable::dynamic(texts));
}

QString THoroscopeFilterButton::text() const { return m_text->text(); }

void THoroscopeFilterButton::tap() {
  if (TFilterNavigation::instance().pushNamed) TFilterNavigation::instance().pushNamed(QStringLiteral("horoscope_filters"));
}

void THoroscopeFilterButton::paintEvent(QPaintEvent*) {}

void THoroscopeFilterButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
}

THoroscopeFilterToggleButton::THoroscopeFilterToggleButton(HoroscopeNotifier* horoscopes, HoroscopeFilterNotifier* filters,
                                                           QWidget* parent)
    : TIconButton(TIcon::material(kFilterToggleIcon), THoroscopesViewStrings::filter, 24, 8, parent),
      m_horoscopes(horoscopes),
      m_filters(filterButtonNotifier(filters)) {
  setObjectName(QStringLiteral("horoscope_filter_toggle"));
  setColorOf([this](const QWidget* self) {
    const TColorScheme& s = TWidgetTheme::scheme(self);
    return isOn() ? s.onSecondaryContainer : s.onSurfaceVariant;
  });
  connect(this, &TIconButton::clicked, this, [this] {
    if (m_filters && m_horoscopes) m_filters->toggleFiltersEnabled(*m_horoscopes);
  });
  if (m_filters) connect(m_filters, &TNotifierBase::changed, this, [this] { update(); });
}

bool THoroscopeFilterToggleButton::isOn() const { return m_filters && m_filters->state().filtersEnabled; }

void THoroscopeFilterToggleButton::paintEvent(QPaintEvent* event) {
  if (isOn()) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = qMin(width(), height());
    p.setPen(Qt::NoPen);
    p.setBrush(TWidgetTheme::scheme(this).secondaryContainer);
    p.drawEllipse(QRectF((width() - side) / 2, (height() - side) / 2, side, side));
  }
  TIconButton::paintEvent(event);
}
