// Icons: a glyph of an icon font or a monochrome asset image, with the application's named icons.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <optional>

struct TIconGlyph {
  QString fontFamily;
  char32_t codePoint = 0;
  bool operator==(const TIconGlyph&) const = default;
};

class TIcon {
 public:
  static TIcon glyph(const QString& fontFamily, char32_t codePoint) { return TIcon(TIconGlyph{fontFamily, codePoint}, {}); }
  static TIcon material(char32_t codePoint);
  static TIcon materialOutlined(char32_t codePoint);
  static TIcon asset(const QString& assetPath) { return TIcon(std::nullopt, assetPath); }

  const std::optional<TIconGlyph>& iconGlyph() const { return m_glyph; }
  const QString& assetPath() const { return m_assetPath; }
  bool operator==(const TIcon&) const = default;

  // The widget for the icon; absent colour and size take the surrounding icon theme.
  QWidget* build(std::optional<QColor> color = std::nullopt, std::optional<double> size = std::nullopt,
                 QWidget* parent = nullptr) const;
  // The icon drawn in the colour into a square of `size` logical pixels.
  QPixmap pixmap(const QColor& color, double size, double devicePixelRatio = 1.0) const;
  QIcon icon(const QColor& color, double size = 24) const;

  static const TIcon nav_chart, nav_chart_selected, vis_chart, natal_chart;
  static const TIcon nav_horoscopes, nav_horoscopes_selected;
  static const TIcon nav_events, nav_events_selected;
  static const TIcon nav_settings, nav_settings_selected;
  static const TIcon nav_admin, nav_admin_selected;
  static const TIcon aspects, nav_aspects, nav_aspects_selected;
  static const TIcon feedback, feedback_selected;
  static const TIcon transits, orbs, astro_clock, ingress, movement;
  // Glyphs the shared widgets use.
  static const TIcon arrow_back, close, question_mark;

 private:
  TIcon(std::optional<TIconGlyph> glyph, QString assetPath) : m_glyph(std::move(glyph)), m_assetPath(std::move(assetPath)) {}

  std::optional<TIconGlyph> m_glyph;
  QString m_assetPath;
};

// Paints a TIcon; the colour and size default to the theme's icon colour and 24.
class TIconWidget : public QWidget {
  Q_OBJECT
 public:
  TIconWidget(TIcon icon, std::optional<QColor> color, std::optional<double> size, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  double iconSize() const;
  QColor iconColor() const;
  // Another colour (a switch of light and dark); none takes the icon theme's.
  void setColor(std::optional<QColor> color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TIcon m_icon;
  std::optional<QColor> m_color;
  std::optional<double> m_size;
};
