// Draws one picture from a symbol source: an asset (vector or raster), a text glyph or an icon glyph,
// including the symbol of an astrological object under the current chart theme.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "astro/chart/object.h"
#include "astro/settings/horoscope_settings.h"
#include "core/utils/notifier.h"

class QPainter;

class TImage : public QWidget {
  Q_OBJECT
 public:
  TImage(QString value, TSymbolSourceType type, std::optional<double> width, double height,
         std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);

  // The object's symbol, size by size, in the given colour or else the object's colour in the current
  // chart theme; follows changes of the chart theme by itself.
  static TImage* symbolicObject(QWidget* context, const TSymbolicObject& object, double size,
                                std::optional<QColor> color = std::nullopt, std::optional<int> symbolNr = std::nullopt,
                                QWidget* parent = nullptr);

  // Where symbols read the current chart theme: the theme holder announcing changes and its current theme.
  // Without one they use the built-in theme of the design's mode.
  struct ChartThemeSource {
    QPointer<TNotifierBase> notifier;
    std::function<THoroscopeTheme()> current;
  };
  static void setChartThemeSource(ChartThemeSource source);
  static THoroscopeTheme currentChartTheme();

  // Draws a picture of the source into `box` exactly as the widget does; `ratio` is the device pixel ratio and
  // `declaredWidth` the width the picture was asked for (none: as wide as it is shown).
  static void paintPicture(QPainter& painter, const QRectF& box, const QString& value, TSymbolSourceType type,
                           const std::optional<QColor>& color, double ratio, std::optional<double> declaredWidth);
  // The object's symbol under the chart theme, square at `size`, as symbolicObject() shows it: drawn once per
  // picture, colour, size and pixel ratio, then kept, so that lists painting many rows decode nothing while
  // they scroll.
  static QPixmap symbolPixmap(const TSymbolicObject& object, const THoroscopeTheme& theme, double size,
                              std::optional<QColor> color, double ratio);

  const QString& value() const { return m_value; }
  TSymbolSourceType type() const { return m_type; }
  std::optional<QColor> color() const { return m_color; }
  // Another colour (a switch of light and dark); none takes a symbol's colour in the chart theme.
  void setColor(std::optional<QColor> color);
  // The asset a raster image loads at the drawn size and the screen's pixel ratio.
  QString realPath() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void followChartTheme();
  void resolveSymbol();

  QString m_value;
  TSymbolSourceType m_type;
  std::optional<double> m_width;
  double m_height;
  std::optional<QColor> m_color;
  // Set for a symbolic object.
  const TSymbolicObject* m_object = nullptr;
  std::optional<QColor> m_givenColor;
  std::optional<int> m_symbolNr;
};
