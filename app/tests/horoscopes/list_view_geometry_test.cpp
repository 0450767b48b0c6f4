// The list's scroll range with the empty band after the last row, at every pane height around the rows' height:
// the view settles, with the bar shown exactly when the rows and the band do not fit.
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "features/horoscopes/ui/list/horoscope_list.model.h"
#include "features/horoscopes/ui/list/horoscope_list_tile.widget.h"
#include "features/horoscopes/ui/list/horoscope_list_view.widget.h"
#include "horoscopes_fixture.h"

namespace {

// Rows of the tile's height, painted plainly: the geometry is what is tested.
class TListGeometryDelegate : public QStyledItemDelegate {
 public:
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {1, THoroscopeListTile::kHeight}; }
};

// Counts the scroll bar being shown and hidden. A bar that keeps flipping (the fault: each flip posts the next
// layout, and the event loop never gets out) is stopped here by pinning it, so the test ends and says so.
class TBarToggles : public QObject {
 public:
  explicit TBarToggles(QAbstractScrollArea* view) : m_view(view) {}
  int count = 0;
  bool fought = false;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Show && event->type() != QEvent::Hide) return false;
    if (++count > 20 && !fought) {
      fought = true;
      m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    return false;
  }

 private:
  QAbstractScrollArea* m_view;
};

}  // namespace

TEST(HoroscopeListGeometry, SettlesAtEveryHeightAroundTheRowsAndTheBand) {
  const int row = THoroscopeListTile::kHeight;
  const int band = THoroscopeListView::kEndBand;
  for (int rows = 1; rows <= 10; ++rows) {
    QList<THoroscope> horoscopes;
    for (int i = 0; i < rows; ++i) horoscopes << makeHoroscope(QStringLiteral("H%1").arg(i));
    THoroscopeListModel model([](const THoroscope&) -> const TChartData* { return nullptr; });
    model.setHoroscopes(horoscopes);
    for (const int height : {rows * row - 1, rows * row, rows * row + 1, rows * row + band / 2, rows * row + band - 1,
                             rows * row + band, rows * row + band + 1}) {
      SCOPED_TRACE(QStringLiteral("%1 rows, %2 px").arg(rows).arg(height).toStdString());
      THoroscopeListView view(&model, {});
      TListGeometryDelegate delegate;
      view.setItemDelegate(&delegate);
      TBarToggles toggles(&view);
      view.verticalScrollBar()->installEventFilter(&toggles);
      view.resize(320, height);
      view.show();
      drainEvents();
      EXPECT_FALSE(toggles.fought) << "the scroll bar flipped on and off";
      // Settled: a further round of events changes nothing.
      toggles.count = 0;
      drainEvents();
      EXPECT_EQ(toggles.count, 0);
      const int range = qMax(0, rows * row + band - view.viewport()->height());
      EXPECT_EQ(view.verticalScrollBar()->maximum(), range);
      EXPECT_EQ(view.verticalScrollBar()->isVisible(), range > 0);
    }
  }
}
