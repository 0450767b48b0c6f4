/*
 * Builds the positions panel: cards of rows, each pairing an object's symbol and name with its
 * position in the natal chart and, while transits are shown, in the transit chart. The list view
 * listens to the chart notifier and builds the whole page anew on each change, so the rows hold no
 * state to update. Which factors appear and what a column says come from positionCards and
 * positionEntry; the widgets here only arrange the results.
 */
#include "features/chart/ui/panels/positions.view.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "features/chart/domain/bloc/chart.notifier.h"
#include "astro/chart/chart.strings.h"
#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "features/chart/ui/panels/chart_panels.format.h"
#include "uikit/widgets/image.widget.h"
#include "uikit/widgets/page_layout.widget.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/text.widget.h"

namespace {

// The rows' texts are the theme's, at 0.8 of their size.
TText::StyleOf positionsScaled(TTextStyle TTextTheme::*role) {
  // Returns a function of the theme rather than a finished style, so the size is worked out from
  // whichever theme is passed in. A style without a font size counts as 14, which gives 11.2.
  return [role](const TThemeData& theme) {
    const TTextStyle style = theme.textTheme.*role;
    return style.copyWith(std::nullopt, style.fontSize.value_or(14) * 0.8);
  };
}

}  // namespace

TObjectColumn::TObjectColumn(const TObject& object, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  // An object that is not symbolic has no glyph to draw and shows its name alone.
  if (const auto* symbolic = dynamic_cast<const TSymbolicObject*>(&object))
    column->addWidget(TImage::symbolicObject(this, *symbolic, 24), 0, Qt::AlignHCenter);
  auto* name = new TText(object.name(), positionsScaled(&TTextTheme::bodySmall));
  name->setAlignment(Qt::AlignCenter);
  name->setWordWrap(true);
  column->addWidget(name);
}

// With symbolFirst the sign stands left of the text and everything is aligned left; without it the
// order and the alignment are mirrored. The tiles use this to turn columns towards or away from
// the name.
TPositionColumn::TPositionColumn(const TObject& object, const TChartData& natal, const TChartData* transit,
                                 bool symbolFirst, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  const Qt::Alignment align = (symbolFirst ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
  const std::optional<TPositionEntry> entry = positionEntry(object, natal, transit);
  if (!entry) {
    // A body the ephemeris files do not cover at this moment (an asteroid long ago) says so instead of a gap.
    const auto* luminary = dynamic_cast<const TLuminary*>(&object);
    // Validity is tested in the same chart positionEntry read from, so the message concerns the
    // position that is missing. Other objects without an entry leave the column empty.
    if (luminary && !luminary->isValid(transit ? *transit : natal)) {
      auto* reason = new TText(TChartStrings::outside_ephemeris_range, positionsScaled(&TTextTheme::bodySmall));
      reason->setObjectName(QStringLiteral("outsideEphemerisRange"));
      reason->setAlignment(align);
      reason->setWordWrap(true);
      column->addWidget(reason);
    }
    return;
  }
  if (entry->sign) {
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    QWidget* symbol = TImage::symbolicObject(this, *entry->sign, 16);
    auto* text = new TText(asTranslatable(entry->positionText), positionsScaled(&TTextTheme::bodyMedium));
    text->setObjectName(QStringLiteral("position"));
    // The stretch takes up the free width on one side only, pushing symbol and text together to
    // the edge the column is aligned to.
    if (!symbolFirst) line->addStretch(1);
    line->addWidget(symbolFirst ? symbol : static_cast<QWidget*>(text));
    line->addWidget(symbolFirst ? static_cast<QWidget*>(text) : symbol);
    if (symbolFirst) line->addStretch(1);
    column->addLayout(line);
  }
  // The English text stands for all languages here: an empty one means positionEntry set no second
  // line, and no blank label is added.
  if (!entry->secondLine.en().isEmpty()) {
    auto* second = new TText(entry->secondLine, positionsScaled(&TTextTheme::bodySmall));
    second->setAlignment(align);
    column->addWidget(second);
  }
}

// Reads the texts back from the child widgets, so it reports what was laid out: nothing for an
// empty column, or just the message when the body is out of range.
QStringList TPositionColumn::texts() const {
  QStringList texts;
  for (const TText* text : findChildren<TText*>()) texts << text->text();
  return texts;
}

// The null transit makes the column read the natal chart, which is also the only one that applies
// to houses.
TListTileNatal::TListTileNatal(const TObject& object, const TChartData& natal, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(new TObjectColumn(object), 1);
  row->addWidget(new TPositionColumn(object, natal, nullptr, false), 1);
}

// The name stands in the middle with the natal position on its left and the transit position on
// its right, at stretches of 2, 1 and 2, so both positions get equal shares.
TListTileTransit::TListTileTransit(const TFactor& factor, const TChartData& natal, const TChartData& transit,
                                   QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(new TPositionColumn(factor, natal, nullptr, true), 2);
  row->addWidget(new TObjectColumn(factor), 1);
  // Axis points have no transit position: the column stays empty.
  row->addWidget(new TPositionColumn(factor, natal, &transit, false), 2);
}

// The layout must exist before the first rebuild, which adds the page to it. That first call is
// needed because the signal reports only later changes.
TPositionListView::TPositionListView(ChartNotifier* chart, QWidget* parent)
    : QWidget(parent), m_chart(&providedOr(chart, chartProvider)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  connect(m_chart, &TNotifierBase::changed, this, &TPositionListView::rebuild);
  rebuild();
}

void TPositionListView::rebuild() {
  // The old page goes first, taking its rows with it. Clearing the pointer matters for the early
  // return below: otherwise the next rebuild would delete the same page again.
  delete m_page;
  m_page = nullptr;
  const TChartLoadedState* chart = m_chart ? loadedChart(m_chart->state()) : nullptr;
  if (!chart) return;
  // Both parts are required, because the transit rows dereference secondaryChartData without a
  // further check.
  const bool transitShown = chart->transitPlanets.has_value() && chart->secondaryChartData.has_value();
  const QMargins padding(16, 12, 16, 16);

  QList<QWidget*> cards;
  // Widgets are created without a parent here; adding the rows to the column's layout makes
  // content their parent, so they are deleted along with it.
  const auto card = [&](TTranslatable title, const QList<QWidget*>& rows) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (QWidget* row : rows) column->addWidget(row);
    cards.append(new TPageCard({.title = std::move(title), .content = content, .padding = padding}));
  };
  for (const TPositionCard& positionCard :
       positionCards(chart->horoscopeConfiguration, chart->mainChartData, transitShown)) {
    QList<QWidget*> rows;
    for (const TFactor* factor : positionCard.factors) {
      if (transitShown)
        rows.append(new TListTileTransit(*factor, chart->mainChartData, *chart->secondaryChartData));
      else
        rows.append(new TListTileNatal(*factor, chart->mainChartData));
    }
    card(positionCard.title, rows);
  }
  // Houses always use the natal tile, even while transits are shown, since positionEntry takes
  // them from the natal chart alone. Without houses the card is left out.
  if (chart->mainChartData.hasHouses()) {
    QList<QWidget*> rows;
    for (const THouse* house : THouse::instances()) rows.append(new TListTileNatal(*house, chart->mainChartData));
    card(TChartStrings::houses, rows);
  }
  // The page is put together last, once all cards are known, and adding it to the layout makes
  // this view its owner.
  m_page = new TPageLayout({.title = TTranslatable(TChartStrings::positions), .column = new TPageCardColumn(cards)});
  layout()->addWidget(m_page);
}
