// Draws one picture from a symbol source: an asset (vector or raster), a text glyph or an icon glyph,
// including the symbol of an astrological object under the current chart theme.
#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "features/chart/domain/object.h"
#include "features/settings/domain/horoscope_settings.h"
#include "utils/notifier.h"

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

  const QString& value() const { return m_value; }
  TSymbolSourceType type() const { return m_type; }
  std::optional<QColor> color() const { return m_color; }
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
