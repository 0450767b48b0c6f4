/*
 * Shows the aspect grid, an enlarged copy of it in a dialog, and the aspects as rows of symbols,
 * all fed by one chart notifier. TAspectListView keeps a page only while a chart is loaded and
 * rebuilds it when that changes or the sort order flips; in between, the grid and the row list
 * listen to the notifier themselves. The expand button opens the dialog, whose zoom view does not
 * show a live grid but renders a hidden one through its own pan and zoom transform.
 */
#include "features/chart/ui/panels/aspects.view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "astro/chart/aspect.h"
#include "features/chart/domain/bloc/chart.notifier.h"
#include "astro/chart/chart.strings.h"
#include "astro/chart/factor.h"
#include "features/chart/ui/chart.icons.h"
#include "features/chart/ui/chart_page.strings.h"
#include "features/chart/ui/painters/aspect_grid.painter.h"
#include "features/chart/ui/panels/chart_panels.format.h"
#include "uikit/screen/screen.notifier.h"
#include "uikit/design/design_context.h"
#include "core/locale/general.strings.h"
#include "uikit/widgets/dialog.widget.h"
#include "uikit/widgets/dialog_button.widget.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/image.widget.h"
#include "uikit/widgets/loading_indicator.widget.h"
#include "uikit/widgets/page_layout.widget.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/draggable_scroll.h"
#include "uikit/widgets/widget_theme.h"

namespace {

// Symbol over name, centred.
QWidget* aspectsObjectCell(const TSymbolicObject& object) {
  // Created without a parent; the layout that takes the cell in gives it one.
  auto* cell = new QWidget;
  auto* column = new QVBoxLayout(cell);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(TImage::symbolicObject(cell, object, 24), 0, Qt::AlignHCenter);
  auto* name = new TText(object.name(), TText::role(&TTextTheme::bodySmall));
  name->setAlignment(Qt::AlignCenter);
  name->setWordWrap(true);
  column->addWidget(name);
  return cell;
}

// The grid painted at the view's size, zoomed and panned like the wheel.
class TAspectGridZoomView : public QWidget {
 public:
  TAspectGridZoomView(ChartNotifier* chart, QWidget* parent = nullptr) : QWidget(parent), m_grid(new TAspectGrid(chart)) {
    m_grid->hide();  // measured only
    // The view owns the grid from here on. setParent() does not show a widget, so the grid stays
    // hidden and appears only through render().
    m_grid->setParent(this);
    // A drag pans the grid.
    TDraggableScrollBehavior::keepDrags(this);
    // A hidden grid's own update() brings nothing to the screen, so the view has to follow the
    // notifier itself.
    connect(chart, &TNotifierBase::changed, this, qOverload<>(&QWidget::update));
    TWidgetTheme::watch(this, [this] { update(); });  // the corner's titles are in the language
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return m_grid->heightForWidth(width); }
  QSize sizeHint() const override { return {1200, heightForWidth(1200)}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Translating before scaling puts a grid point p at p * scale + translation. The translation
    // is therefore in view pixels, and a drag can add its distance without dividing by the scale.
    painter.translate(m_transform.translation);
    painter.scale(m_transform.scale, m_transform.scale);
    // No layout sizes the hidden grid, so it takes the view's size before each render.
    // DrawChildren alone leaves out the grid's window background.
    m_grid->resize(size());
    m_grid->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  }
  void wheelEvent(QWheelEvent* event) override {
    // One notch of a common wheel is 120 units: a notch up scales by 1.1, two by 1.21, one down by
    // about 0.91. Purely horizontal scrolling gives 0 and changes nothing.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return;
    m_transform = zoomViewerTransform(m_transform, std::pow(1.1, steps), event->position(), size(), bound());
    update();
  }
  void mousePressEvent(QMouseEvent* event) override { m_from = event->position(); }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!m_from) return;
    // Adds only the distance since the last event, then moves m_from along; measuring from the
    // press position would count earlier movement again.
    m_transform.translation += event->position() - *m_from;
    m_from = event->position();
    m_transform = clampViewerTransform(m_transform, size(), bound());
    update();
  }
  // An empty m_from marks that no drag is running, which mouseMoveEvent() checks.
  void mouseReleaseEvent(QMouseEvent*) override { m_from.reset(); }

 private:
  // No margin around the grid: it can be dragged only as far as its edges.
  double bound() const { return std::max(width(), height()); }

  TAspectGrid* m_grid;
  TViewerTransform m_transform;
  // Last pointer position of the running drag.
  std::optional<QPointF> m_from;
};

}  // namespace

TAspectGrid::TAspectGrid(ChartNotifier* chart, QWidget* parent)
    : QWidget(parent), m_chart(&providedOr(chart, chartProvider)), m_progress(new TLoadingIndicator(40, this)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Also called once below for the state the notifier already has. updateGeometry() is needed
  // because a new chart can change the aspect ratio, and with it the height the layout should
  // give.
  const auto refresh = [this] {
    m_progress->setVisible(!hasChart());
    updateGeometry();
    update();
  };
  connect(m_chart, &TNotifierBase::changed, this, refresh);
  TWidgetTheme::watch(this, [this] { update(); });  // the corner's titles are in the language
  refresh();
}

// m_chart is a QPointer and turns null when the notifier is destroyed, hence the test here and in
// the methods below.
bool TAspectGrid::hasChart() const { return m_chart && loadedChart(m_chart->state()); }

// Without transit items the grid is square, since it then has no second list of factors to
// compare.
double TAspectGrid::aspectRatio() const {
  const TChartLoadedState* chart = m_chart ? loadedChart(m_chart->state()) : nullptr;
  if (!chart || chart->aspectGrid.transitItems.isEmpty()) return 1;
  // A transit grid without natal factors has nothing to scale by: square.
  if (chart->aspectGrid.natalItems.isEmpty()) return 1;
  // 12 transit and 10 natal factors give 1.2, so a width of 300 asks for a height of 360. The cast
  // keeps this from being an integer division.
  return double(chart->aspectGrid.transitItems.size()) / chart->aspectGrid.natalItems.size();
}

int TAspectGrid::heightForWidth(int width) const { return int(std::round(width * aspectRatio())); }

QSize TAspectGrid::sizeHint() const { return {300, heightForWidth(300)}; }

void TAspectGrid::paintEvent(QPaintEvent*) {
  const TChartLoadedState* chart = m_chart ? loadedChart(m_chart->state()) : nullptr;
  if (!chart) {
    // No layout holds the indicator, so it is centred by hand whenever the widget paints without a
    // chart.
    m_progress->move((width() - m_progress->width()) / 2, (height() - m_progress->height()) / 2);
    return;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double w = width();
  // Spare height is split above and below the grid: a square grid 300 wide in a widget 400 high is
  // drawn 300 high, starting at 50. A widget that is too low gives the painter just its own
  // height.
  const double h = std::min<double>(height(), heightForWidth(width()));
  painter.translate(0, (height() - h) / 2);
  TAspectGridPainter(chart->aspectGrid, devicePixelRatioF()).paint(painter, QSizeF(w, h));
}

TAspectGridDialog::TAspectGridDialog(ChartNotifier* chart, QWidget* parent) : QWidget(parent) {
  ChartNotifier& notifier = providedOr(chart, chartProvider);
  TDialogOptions options{.maximumWidth = 1200};
  // Off the desktop the dialog gets empty inset margins, leaving more of a small screen to the
  // grid.
  if (!readProvider(screenProvider).state().isDesktop) options.insetPadding = QMargins();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* close = new TDialogButton({.label = TTranslatable(TGeneralStrings::close),
                                   .onPressed = [this] { TDialog::close(this); }});
  auto* dialog = new TDialog(TDialog::titleText(TChartStrings::aspectarium), new TAspectGridZoomView(&notifier), {close},
                             options);
  // Set inside watch() so that the choice is made again when the theme changes between light and
  // dark.
  TWidgetTheme::watch(dialog, [dialog] {
    dialog->setBackgroundColor(TDesignContext::isDarkTheme(dialog) ? std::optional(TWidgetTheme::scheme(dialog).surface)
                                                                   : std::nullopt);
  });
  layout->addWidget(dialog);
}

// The sort order is fixed for the list's lifetime; another order takes a new list, as in
// TAspectListView::rebuild().
TAspectRowList::TAspectRowList(bool sortByAspect, ChartNotifier* chart, QWidget* parent)
    : QWidget(parent), m_sortByAspect(sortByAspect), m_chart(&providedOr(chart, chartProvider)),
      m_layout(new QVBoxLayout(this)) {
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(4);
  connect(m_chart, &TNotifierBase::changed, this, &TAspectRowList::rebuild);
  rebuild();
}

void TAspectRowList::rebuild() {
  // takeAt() removes only the layout item. Its widget remains a child of this list and would stay
  // visible, so both are deleted.
  while (QLayoutItem* item = m_layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // Reset before the early return, so rowCount() is 0 while no chart is loaded.
  m_rows = 0;
  const TChartLoadedState* chart = m_chart ? loadedChart(m_chart->state()) : nullptr;
  if (!chart) return;
  const TChartType chartType = chart->transitPlanets ? TChartType::transit : TChartType::natal;
  for (const TAspectInstance& instance :
       aspectListRows(chart->aspectData, chart->horoscopeConfiguration, chartType, m_sortByAspect)) {
    // Lines go between rows only: three rows get two lines.
    if (m_rows > 0) {
      auto* line = new QFrame;
      line->setFixedHeight(1);
      TWidgetTheme::watch(line, [line] {
        line->setStyleSheet(QStringLiteral("background: %1;").arg(
            TWidgetTheme::css(TWidgetTheme::withOpacity(TWidgetTheme::scheme(line).outlineVariant, 0.6))));
      });
      m_layout->addWidget(line);
    }
    auto* row = new QWidget;
    auto* cells = new QHBoxLayout(row);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(0);
    cells->addStretch(1);
    QWidget* first = aspectsObjectCell(*instance.factor1);
    // Every row has its own layout, so the equal fixed widths and stretch factors are what line up
    // the columns from row to row.
    first->setFixedWidth(75);
    cells->addWidget(first);
    QWidget* aspect = aspectsObjectCell(*instance.aspect);
    aspect->setMaximumWidth(300);
    cells->addWidget(aspect, 4);
    QWidget* second = aspectsObjectCell(*instance.factor2);
    second->setFixedWidth(75);
    cells->addWidget(second);
    cells->addStretch(1);
    m_layout->addWidget(row);
    ++m_rows;
  }
}

TAspectListView::TAspectListView(ChartNotifier* chart, QWidget* parent)
    : QWidget(parent), m_chart(&providedOr(chart, chartProvider)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  connect(m_chart, &TNotifierBase::changed, this, [this] {
    // Only the presence of a chart changes the page; the grid and the list follow the state themselves.
    if (bool(m_page) != bool(loadedChart(m_chart->state()))) rebuild();
  });
  rebuild();
}

// The whole page is rebuilt because the list takes its order in the constructor and the button's
// text depends on it too. Without a chart the flag is still kept for the next page.
void TAspectListView::toggleSort() {
  m_sortByAspect = !m_sortByAspect;
  rebuild();
}

void TAspectListView::rebuild() {
  delete m_page;
  // Cleared before the early return: the connection above reads m_page as the sign that a chart is
  // shown, and m_list points into the old page.
  m_page = nullptr;
  m_list = nullptr;
  if (!loadedChart(m_chart->state())) return;

  auto* expand = new TIconButton(TChartIcons::expand(), TChartPageStrings::fullscreen, 20);
  connect(expand, &TInteractiveButton::clicked, this, [this] {
    // The dialog's builder captures the notifier and not this view, so it needs nothing from the
    // page that opened it.
    ChartNotifier* chart = m_chart;
    TDialog::show(this, [chart] { return new TAspectGridDialog(chart); });
  });
  // The text names the order a click leads to, not the current one.
  auto* sort = new TIconButton(TChartIcons::swapVertical(),
                               m_sortByAspect ? TChartStrings::sort_by_planet : TChartStrings::sort_by_aspect, 20);
  connect(sort, &TInteractiveButton::clicked, this, &TAspectListView::toggleSort);

  m_list = new TAspectRowList(m_sortByAspect, m_chart);
  QList<QWidget*> cards{
      new TPageCard({.title = TTranslatable(TChartStrings::aspectarium),
                     .content = new TAspectGrid(m_chart),
                     .headerActions = {expand}}),
      new TPageCard({.title = TTranslatable(TChartStrings::aspect_list), .content = m_list, .headerActions = {sort}}),
  };
  m_page = new TPageLayout({.title = TTranslatable(TChartStrings::aspects), .column = new TPageCardColumn(cards)});
  layout()->addWidget(m_page);
}
