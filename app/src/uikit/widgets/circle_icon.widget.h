// Round badges: a filled circle with an icon or a child (TCircleIcon), and an outlined circle.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "uikit/widgets/icon.widget.h"

class TSymbolicObject;
class THoroscopeTheme;

class TCircleIcon : public QWidget {
  Q_OBJECT
 public:
  // The child, else an icon of the glyph at the icon size in the icon colour, else nothing inside.
  TCircleIcon(std::optional<TIcon> icon, QWidget* child, double iconSize, double diameter, QColor backgroundColor,
              QColor iconColor, double elevation = 0, QWidget* parent = nullptr);

  // A badge (elevation 1) with the object's symbol under the theme: its asset or text, an icon's glyph,
  // or a question mark when there is no object or no glyph.
  static TCircleIcon* sign(QColor backgroundColor, const TSymbolicObject* object, QColor iconColor,
                           const THoroscopeTheme& theme, double diameter, double iconSize, int symbolNr = 0,
                           QWidget* parent = nullptr);

  QSize sizeHint() const override;
  double diameter() const { return m_diameter; }
  // Above 20 across the circle is raised with its elevation; smaller ones get a ring in the surface colour.
  bool hasRing() const { return m_diameter <= 20; }
  static constexpr double kRingWidth = 1.5;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPointer<QWidget> m_inner;
  double m_diameter;
  QColor m_backgroundColor;
  double m_elevation;
};

class TOutlinedCircle : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kDefaultDiameter = 24;
  static constexpr double kBorderWidth = 2;

  TOutlinedCircle(QColor borderColor, QColor fillColor, std::optional<double> diameter = std::nullopt,
                  QWidget* parent = nullptr);

  QSize sizeHint() const override;
  double diameter() const { return m_diameter; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor m_borderColor;
  QColor m_fillColor;
  double m_diameter;
};
