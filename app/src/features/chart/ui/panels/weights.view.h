// The weights panel: for modalities, elements, quadrants and polarities a pie chart with a legend of
// percentages, counted by sign and, for a chart with houses, by house.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include "astro/chart/place_type.enum.h"
#include "astro/chart/weight_data.h"
#include "features/chart/ui/painters/weight_pie.painter.h"
#include "astro/settings/horoscope_settings.h"
#include "core/locale/translatable.h"

class ChartNotifier;
class TFundamentalType;
class TText;
class QVariantAnimation;

// The pie sections of one chart: share x 100, the type's colour in the theme, its initial as the title.
QList<TPieSection> chartSections(const TWeightData& weights, TPlaceType placeType,
                                 const QList<const TFundamentalType*>& types, const THoroscopeTheme& theme);

// One legend row: symbol, name, "(33.3 %)".
class TIndicator : public QWidget {
  Q_OBJECT
 public:
  TIndicator(TTranslatable name, double share, const TFundamentalType& type, QWidget* parent = nullptr);
  void setShare(double share);
  QString shareText() const;

 private:
  TText* m_share;
};

// The pie, animating from the values it showed to new ones over 150 ms.
class TWeightPie : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kAnimationMs = 150;

  explicit TWeightPie(QWidget* parent = nullptr);
  void setSections(QList<TPieSection> sections);
  const QList<TPieSection>& sections() const { return m_target; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<TPieSection> m_from;
  QList<TPieSection> m_target;
  double m_progress = 1;
  QVariantAnimation* m_animation;
};

class TWeightChart : public QWidget {
  Q_OBJECT
 public:
  TWeightChart(TPlaceType placeType, QList<const TFundamentalType*> types, const TWeightData& weights,
               const THoroscopeTheme& theme, QWidget* parent = nullptr);
  void setData(const TWeightData& weights, const THoroscopeTheme& theme);
  TWeightPie* pie() const { return m_pie; }
  const QList<TIndicator*>& indicators() const { return m_indicators; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return {360, heightForWidth(360)}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  TPlaceType m_placeType;
  QList<const TFundamentalType*> m_types;
  TWeightPie* m_pie;
  QList<TIndicator*> m_indicators;
};

class TWeightsView : public QWidget {
  Q_OBJECT
 public:
  explicit TWeightsView(ChartNotifier* chart = nullptr, QWidget* parent = nullptr);

  // Sign charts first, then house charts, per family in display order; empty without a chart.
  QList<TWeightChart*> charts() const { return m_charts; }

 private:
  void refresh();

  QPointer<ChartNotifier> m_chart;
  QWidget* m_page = nullptr;
  bool m_pageHasHouses = false;
  QList<TWeightChart*> m_charts;
};
