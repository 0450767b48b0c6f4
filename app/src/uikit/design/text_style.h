// Text styles and the text theme (the fifteen Material 3 type roles).
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <functional>
#include <optional>

enum class TBrightness;

// A text style; unset members are taken from where the style is used.
struct TTextStyle {
  std::optional<QString> fontFamily;
  std::optional<double> fontSize;    // logical pixels
  std::optional<int> fontWeight;     // 100 … 900
  std::optional<QColor> color;
  std::optional<double> letterSpacing;
  std::optional<double> height;      // line height as a multiple of the size

  bool operator==(const TTextStyle&) const = default;

  TTextStyle copyWith(std::optional<QString> fontFamily = {}, std::optional<double> fontSize = {},
                      std::optional<int> fontWeight = {}, std::optional<QColor> color = {}) const;
  // The members set in `other` win.
  TTextStyle merge(const TTextStyle& other) const;
  // A font with this style's family, size and weight on top of `base`.
  QFont toFont(const QFont& base = QFont()) const;

  static TTextStyle lerp(const TTextStyle& a, const TTextStyle& b, double t);
};

struct TTextTheme {
  TTextStyle displayLarge, displayMedium, displaySmall;
  TTextStyle headlineLarge, headlineMedium, headlineSmall;
  TTextStyle titleLarge, titleMedium, titleSmall;
  TTextStyle bodyLarge, bodyMedium, bodySmall;
  TTextStyle labelLarge, labelMedium, labelSmall;

  bool operator==(const TTextTheme&) const = default;

  // The default Material 3 type scale (sizes, weights, spacing, line heights) in the default colours of
  // the brightness.
  static TTextTheme material3(TBrightness brightness);

  // Sets the family of every style; the body colour goes to the body, title and label styles, the display
  // colour to the display, headline and small body styles.
  TTextTheme apply(std::optional<QString> fontFamily, std::optional<QColor> bodyColor = {},
                   std::optional<QColor> displayColor = {}) const;

  // The title-large style when the condition holds, else title-medium.
  TTextStyle titleConditional(const std::function<bool()>& condition) const;
  // The headline-medium style when the condition holds, else headline-small.
  TTextStyle headlineConditional(const std::function<bool()>& condition) const;
};
