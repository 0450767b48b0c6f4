// Builds the drawing records of a chart under one configuration (visibility, alignment) and one theme
// (colours, symbols, switches). The asynchronous calculations wait for symbol images only; the charts and
// aspect data are read before they return, so the caller need not keep them.
#pragma once

#include <QFuture>
#include <QList>
#include <memory>
#include <optional>

#include "astro/chart/chart_type.enum.h"
#include "astro/chart/render_data.h"
#include "astro/settings/horoscope_settings.h"

struct TChartData;
struct TAspectData;
class TChartPaintResources;
class TSymbolicObject;
class TConfigurationSnapshot;
class TThemeSnapshot;

class TRenderDataCalculator {
 public:
  TRenderDataCalculator(std::shared_ptr<TChartPaintResources> resources, THoroscopeConfiguration configuration,
                        THoroscopeTheme theme);

  // Every record of a chart in one go: the parts below, with the second chart's planets as transit planets
  // when the charts differ (pass the same object twice for a single chart). Plain values in one ready future
  // once the symbol pictures are cached.
  QFuture<TRenderData> calculateRenderData(const TChartData& first, const TChartData& second,
                                           const TAspectData& aspectData) const;
  // The same records at once when the cache holds every symbol picture they take (as it does once the canvas
  // images are loaded); nothing when one must be waited for. Spares a chart the future's set-up and result store.
  std::optional<TRenderData> cachedRenderData(const TChartData& first, const TChartData& second,
                                              const TAspectData& aspectData) const;

  TChartViewOptionsRenderData calculateViewOptionsRenderData(const TChartData& chart) const;
  // The luminaries present in the chart and visible in it for the chart type.
  QFuture<QList<TPlanetRenderData>> calculatePlanetRenderData(const TChartData& chart, TChartType chartType) const;
  // Twelve records; none for a chart without houses.
  QFuture<QList<THouseRenderData>> calculateHouseRenderData(const TChartData& chart) const;
  QFuture<QList<TSignRenderData>> calculateSignRenderData(const TChartData& chart) const;
  // The axis points visible in the natal chart; none for a chart without houses.
  QFuture<QList<TAxisRenderData>> calculateAxisRenderData(const TChartData& chart) const;
  // Pass the same chart object twice for a single chart; two different objects make a transit display.
  QList<TAspectRenderData> calculateAspectRenderData(const TChartData& first, const TChartData& second,
                                                     const TAspectData& aspectData) const;
  QFuture<TAspectGridRenderData> calculateAspectGridRenderData(const TChartData& first, const TChartData& second,
                                                               const TAspectData& aspectData) const;

  // The theme's symbol of the object; an image holder without image when the theme chooses no symbol.
  QFuture<TDynamicImage> _getObjectImage(const TSymbolicObject& object) const;
  // The wheel's rotation: 360 - first cusp (ac), 360 - (tenth cusp + 90) (mc), else and without houses 360.
  double _getAlignmentOffset(const TChartData& chart) const;

 private:
  // Every record, with the pictures that must be waited for left to `images`.
  template <class Images>
  TRenderData buildRenderData(Images& images, const TChartData& first, const TChartData& second,
                              const TAspectData& aspectData) const;

  std::shared_ptr<TChartPaintResources> m_resources;
  THoroscopeConfiguration m_configuration;
  THoroscopeTheme m_theme;
  std::shared_ptr<const TConfigurationSnapshot> m_settings;
  std::shared_ptr<const TThemeSnapshot> m_look;
};
