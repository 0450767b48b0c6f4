// What the render data needs from the widget kit: the symbols' pictures and the surface the wheel is drawn
// on. The symbol image cache provides them; the engine itself decodes nothing.
#pragma once

#include <QColor>
#include <QFuture>
#include <QString>

#include "core/image/picture.h"

struct TSymbolSource;

class TChartPaintResources {
 public:
  virtual ~TChartPaintResources() = default;
  // The picture of a symbol source; fails when it cannot be loaded.
  virtual QFuture<TPicture> getSymbol(const TSymbolSource& source) = 0;
  // The cached picture of the asset, or nullptr; loads nothing.
  virtual const TPicture* findCached(const QString& assetPath) const = 0;
  // The colour of the surface behind the wheel in the light or dark theme.
  virtual QColor surfaceColor(bool isLight) const = 0;
};
