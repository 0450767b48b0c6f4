/*
 * Turns the weights of the loaded chart into pies with legends and keeps them current. A signal
 * from the chart notifier or the locale leads to TWeightsView::refresh, which passes new values to
 * the existing charts while the presence of houses is unchanged, and otherwise deletes the page
 * and builds it anew. A TWeightChart hands shares to its legend rows and sections to its pie, both
 * in the order of its list of types. The pie then blends from the values on screen to the new ones
 * through m_from, m_target and m_progress.
 */
#include "features/chart/ui/panels/weights.view.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "features/chart/domain/bloc/chart.notifier.h"
#include "astro/chart/chart.strings.h"
#include "astro/chart/fundamental_type.h"
#include "core/locale/localization.h"
#include "features/chart/ui/panels/chart_panels.format.h"
#include "uikit/design/design_context.h"
#include "uikit/widgets/image.widget.h"
#include "uikit/widgets/page_layout.widget.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/text.widget.h"

namespace {

// A plural title in its plural form, in every language.
TTranslatable weightsPluralTitle(const TTranslatable& title) {
  TTranslatable::Translations plural;
  // The 2 asks for the plural form; the language keys stay as they are, so the result covers the
  // same languages as the title.
  for (const auto& [language, text] : title.translations()) plural.append({language, TTranslatable::plural(text, 2)});
  return TTranslatable::dynamic(plural);
}

// Blends the values alone: colours and titles come from `to` at once. A value going from 20 to 40
// is 25 at t = 0.25. Lists of different length have no matching slices, so `to` is returned
// unblended, which also covers the first data after an empty pie.
QList<TPieSection> weightsLerpSections(const QList<TPieSection>& from, const QList<TPieSection>& to, double t) {
  QList<TPieSection> sections = to;
  if (from.size() != to.size()) return sections;
  for (int i = 0; i < sections.size(); ++i) sections[i].value = from[i].value + (to[i].value - from[i].value) * t;
  return sections;
}

}  // namespace

// The sections follow the order of `types`. The pie blends old and new sections by index, so the
// same type has to keep its place from one call to the next.
QList<TPieSection> chartSections(const TWeightData& weights, TPlaceType placeType,
                                 const QList<const TFundamentalType*>& types, const THoroscopeTheme& theme) {
  QList<TPieSection> sections;
  for (const TFundamentalType* type : types)
    sections.append({weightSectionValue(weights.share(*type, placeType)), type->getColor(theme),
                     weightSectionTitle(*type), 40});
  return sections;
}

TIndicator::TIndicator(TTranslatable name, double share, const TFundamentalType& type, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(TImage::symbolicObject(this, type, 14), 0, Qt::AlignVCenter);
  row->addSpacing(8);
  auto* label = new TText(std::move(name), TText::role(&TTextTheme::bodyMedium));
  row->addWidget(label, 1);
  m_share = new TText(weightShareTranslatable(share), [](const TThemeData& theme) {
    return theme.textTheme.bodyMedium.copyWith(std::nullopt, 14.0, 700);
  });
  // A fixed width keeps the names from shifting when setShare changes the length of the
  // percentage.
  m_share->setFixedWidth(75);
  row->addWidget(m_share);
}

void TIndicator::setShare(double share) { m_share->setTranslatable(weightShareTranslatable(share)); }

QString TIndicator::shareText() const { return m_share->text(); }

TWeightPie::TWeightPie(QWidget* parent) : QWidget(parent), m_animation(new QVariantAnimation(this)) {
  m_animation->setDuration(kAnimationMs);
  m_animation->setEasingCurve(QEasingCurve::Linear);
  m_animation->setStartValue(0.0);
  m_animation->setEndValue(1.0);
  connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_progress = value.toDouble();
    update();
  });
}

// Equal sections return early, so a repeated refresh does not restart a running animation. The
// first sections, and those set while the pie is hidden, appear at once without animation.
void TWeightPie::setSections(QList<TPieSection> sections) {
  if (sections == m_target) return;
  const bool animate = !m_target.isEmpty() && isVisible();
  // Has to run before m_target and m_progress are overwritten, since it freezes what is on screen.
  // If new data arrives halfway from 20 to 40, m_from becomes 30 and the next blend starts there
  // instead of jumping.
  m_from = weightsLerpSections(m_from, m_target, m_progress);
  m_target = std::move(sections);
  m_progress = animate ? 0 : 1;
  if (animate) {
    // Starting a running QVariantAnimation has no effect, so it is stopped first to begin again at
    // 0.
    m_animation->stop();
    m_animation->start();
  }
  update();
}

void TWeightPie::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The pie is given a side of 0.4 of the chart's width by TWeightChart::resizeEvent, so dividing
  // by 0.4 recovers that width: a side of 160 means a chart of 400 and a hole of 12.
  const double side = std::min(width(), height());
  // The hole is 0.03 of the whole chart's width, of which the pie takes 0.4.
  const double hole = side / 0.4 * 0.03;
  const TColorScheme& scheme = TDesignContext::theme(this).colorScheme;
  const TWeightPiePainter pie(weightsLerpSections(m_from, m_target, m_progress), hole, 1, 0, scheme.outlineVariant,
                              scheme.onSurface);
  pie.paint(painter, size());
}

// The legend rows are created in the order of m_types, and setData relies on that to pair them by
// index. The loop reads m_types because the parameter has been moved from.
TWeightChart::TWeightChart(TPlaceType placeType, QList<const TFundamentalType*> types, const TWeightData& weights,
                           const THoroscopeTheme& theme, QWidget* parent)
    : QWidget(parent), m_placeType(placeType), m_types(std::move(types)), m_pie(new TWeightPie(this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(m_pie, 0, Qt::AlignVCenter);
  auto* legend = new QVBoxLayout;
  legend->setSpacing(4);
  // This stretch and the one after the rows centre the legend vertically beside the pie.
  legend->addStretch(1);
  for (const TFundamentalType* type : m_types) {
    auto* indicator = new TIndicator(type->name(), weights.share(*type, placeType), *type);
    m_indicators.append(indicator);
    legend->addWidget(indicator);
  }
  legend->addStretch(1);
  row->addLayout(legend, 1);
  m_pie->setSections(chartSections(weights, placeType, m_types, theme));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// Updates values in place for the types given at construction. The pie may animate to them, while
// the legend's percentages change at once.
void TWeightChart::setData(const TWeightData& weights, const THoroscopeTheme& theme) {
  for (int i = 0; i < m_types.size(); ++i) m_indicators[i]->setShare(weights.share(*m_types[i], m_placeType));
  m_pie->setSections(chartSections(weights, m_placeType, m_types, theme));
}

// The larger of the pie's side and the legend's height, with 4 pixels of spacing counted per row.
// For rows adding up to 96, a width of 400 gives 160 from the pie and a width of 200 gives 96 from
// the legend.
int TWeightChart::heightForWidth(int width) const {
  int legend = 0;
  for (const TIndicator* indicator : m_indicators) legend += indicator->sizeHint().height() + 4;
  return std::max(int(0.4 * width), legend);
}

void TWeightChart::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int side = int(0.4 * width());
  // Both settings are compared first, because setting a fixed size or a minimum height asks for
  // another layout pass, which can lead back here.
  if (m_pie->width() != side) m_pie->setFixedSize(side, side);
  // The layout asks for the height at the width it now has.
  if (minimumHeight() != heightForWidth(width())) setMinimumHeight(heightForWidth(width()));
}

TWeightsView::TWeightsView(ChartNotifier* chart, QWidget* parent)
    : QWidget(parent), m_chart(&providedOr(chart, chartProvider)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  connect(m_chart, &TNotifierBase::changed, this, &TWeightsView::refresh);
  // The pie's initials are the types' names in the language of the day.
  connect(&TLocalization::instance(), &TLocalization::localeChanged, this, &TWeightsView::refresh);
  refresh();
}

// Also serves a change of language: the in-place path recomputes the section titles, so the page
// need not be rebuilt for them.
void TWeightsView::refresh() {
  const TChartLoadedState* chart = m_chart ? loadedChart(m_chart->state()) : nullptr;
  const bool hasHouses = chart && chart->mainChartData.hasHouses();
  if (chart && m_page && hasHouses == m_pageHasHouses) {
    // Same cards: new values animate in place.
    for (TWeightChart* weightChart : m_charts) weightChart->setData(chart->weightData, chart->horoscopeTheme);
    return;
  }
  // Deleting the page takes the charts inside it along, so m_charts has to be emptied before
  // anything reads it. The pointer is reset because the function may return below without a new
  // page.
  delete m_page;
  m_page = nullptr;
  m_charts.clear();
  if (!chart) return;
  m_pageHasHouses = hasHouses;

  QList<QWidget*> cards;
  // Kept apart so that m_charts lists the sign charts before the house charts, although a card
  // shows both kinds together. Families A and B give A sign, B sign, A house, B house.
  QList<TWeightChart*> houseCharts;
  for (const TWeightFamily& family : weightFamilies()) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto addChart = [&](TPlaceType placeType, TChartStrings caption) {
      column->addSpacing(16);
      auto* title = new TText(caption, TText::role(&TTextTheme::titleSmall));
      title->setContentsMargins(16, 0, 16, 0);
      column->addWidget(title);
      auto* weightChart = new TWeightChart(placeType, family.types, chart->weightData, chart->horoscopeTheme);
      column->addWidget(weightChart);
      return weightChart;
    };
    m_charts.append(addChart(TPlaceType::sign, TChartStrings::in_sign));
    if (hasHouses) houseCharts.append(addChart(TPlaceType::house, TChartStrings::in_house));
    cards.append(new TPageCard({.title = weightsPluralTitle(family.title),
                                .content = content,
                                .padding = QMargins(0, 8, 0, 16)}));
  }
  m_charts.append(houseCharts);
  m_page = new TPageLayout({.title = TTranslatable(TChartStrings::weights), .column = new TPageCardColumn(cards)});
  layout()->addWidget(m_page);
}
