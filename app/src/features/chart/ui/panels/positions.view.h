// The positions panel: sign, degree and house of every visible factor, grouped by kind, and the cusps of the
// houses with the house of each ruler. With a transit chart the natal position stands left of the factor and
// the transit position right of it.
#pragma once

#include <QPointer>
#include <QWidget>

class ChartNotifier;
class TObject;
class TFactor;
struct TChartData;

// Symbol over name.
class TObjectColumn : public QWidget {
  Q_OBJECT
 public:
  explicit TObjectColumn(const TObject& object, QWidget* parent = nullptr);
};

// Sign symbol and position, then the house line; symbol first and aligned to the start, or text first and
// aligned to the end.
class TPositionColumn : public QWidget {
  Q_OBJECT
 public:
  TPositionColumn(const TObject& object, const TChartData& natal, const TChartData* transit, bool symbolFirst,
                  QWidget* parent = nullptr);
  // The texts shown, top to bottom (tests read them).
  QStringList texts() const;
};

class TListTileNatal : public QWidget {
  Q_OBJECT
 public:
  TListTileNatal(const TObject& object, const TChartData& natal, QWidget* parent = nullptr);
};

class TListTileTransit : public QWidget {
  Q_OBJECT
 public:
  TListTileTransit(const TFactor& factor, const TChartData& natal, const TChartData& transit, QWidget* parent = nullptr);
};

class TPositionListView : public QWidget {
  Q_OBJECT
 public:
  explicit TPositionListView(ChartNotifier* chart = nullptr, QWidget* parent = nullptr);

 private:
  void rebuild();

  QPointer<ChartNotifier> m_chart;
  QWidget* m_page = nullptr;
};
