// The aspects panel: the aspectarium (enlargeable in a dialog) and the list of aspects, which can be sorted
// by aspect.
#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include "features/chart/ui/chart_viewer.widget.h"

class ChartNotifier;
class QVBoxLayout;

// The aspect grid at the width it is given: square, or as much higher than wide as there are more transit
// than natal factors. A progress indicator while no chart is loaded.
class TAspectGrid : public QWidget {
  Q_OBJECT
 public:
  explicit TAspectGrid(ChartNotifier* chart = nullptr, QWidget* parent = nullptr);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  // Height over width of the grid; 1 without a chart.
  double aspectRatio() const;
  bool hasChart() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<ChartNotifier> m_chart;
  QWidget* m_progress;
};

// The aspectarium enlarged to at most 1200 wide, zoomable and draggable.
class TAspectGridDialog : public QWidget {
  Q_OBJECT
 public:
  explicit TAspectGridDialog(ChartNotifier* chart = nullptr, QWidget* parent = nullptr);
};

// The rows: factor 1, the aspect, factor 2, each a symbol over its name. (TAspectList names the aspect
// lists of the settings.)
class TAspectRowList : public QWidget {
  Q_OBJECT
 public:
  TAspectRowList(bool sortByAspect, ChartNotifier* chart = nullptr, QWidget* parent = nullptr);
  int rowCount() const { return m_rows; }

 private:
  void rebuild();

  bool m_sortByAspect;
  QPointer<ChartNotifier> m_chart;
  QVBoxLayout* m_layout;
  int m_rows = 0;
};

class TAspectListView : public QWidget {
  Q_OBJECT
 public:
  explicit TAspectListView(ChartNotifier* chart = nullptr, QWidget* parent = nullptr);
  bool sortByAspect() const { return m_sortByAspect; }
  void toggleSort();
  TAspectRowList* list() const { return m_list; }

 private:
  void rebuild();

  QPointer<ChartNotifier> m_chart;
  bool m_sortByAspect = false;
  QWidget* m_page = nullptr;
  TAspectRowList* m_list = nullptr;
};
