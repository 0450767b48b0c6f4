// What the render data needs from the widget kit: the symbols' pictures and the surface the wheel is drawn
// on. The symbol image cache provides them; the engine itself decodes nothing.
#pragma once

#include <QColor>
#include <QFuture>
#include <QString>

#include "core/image/dynamic_image.h"
#include "core/image/picture.h"

struct TSymbolSource;

class TChartPaintResources {
 public:
  virtual ~TChartPaintResources() = default;
  // The picture of a symbol source; fails when it cannot be loaded.
  virtual QFuture<TPicture> getSymbol(const TSymbolSource& source) = 0;
  // The cached picture of a symbol asset as a drawing's image, found by the source's number, or nullptr (also
  // for text sources and sources without a number); loads nothing.
  virtual const TDynamicImage* findCachedSymbol(const TSymbolSource& source) const = 0;
  // The colour of the surface behind the wheel in the light or dark theme.
  virtual QColor surfaceColor(bool isLight) const = 0;
};
