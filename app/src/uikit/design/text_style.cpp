/*
 * Holds text styles whose attributes may each be unset, and the text theme made of fifteen such
 * styles. Unset means "leave to someone else": merge falls back to the style it is called on, and
 * toFont to the base font. Blending mixes attributes that both sides set and otherwise switches at
 * the midpoint.
 */
#include "uikit/design/text_style.h"

#include "uikit/design/color_scheme.h"
#include "uikit/design/design_math.h"

namespace {
template <class T>
std::optional<T> pick(const std::optional<T>& over, const std::optional<T>& base) {
  return over ? over : base;
}

// With a value on one side only there is nothing to mix, so the result is that side's value for
// its half of the animation and unset for the other.
std::optional<double> lerpNumber(const std::optional<double>& a, const std::optional<double>& b, double t) {
  if (a && b) return *a + (*b - *a) * t;
  return t < 0.5 ? a : b;
}

// The line height comes in pixels but is stored as a multiple of the font size: 64 for size 57
// becomes about 1.12. It therefore scales when the size is changed later.
TTextStyle style(double size, int weight, double letterSpacing, double lineHeight, const QColor& color) {
  TTextStyle s;
  s.fontFamily = QStringLiteral("Roboto");
  s.fontSize = size;
  s.fontWeight = weight;
  s.letterSpacing = letterSpacing;
  s.height = lineHeight / size;
  s.color = color;
  return s;
}
}  // namespace

// An argument left out keeps the present value, so this cannot clear an attribute.
TTextStyle TTextStyle::copyWith(std::optional<QString> family, std::optional<double> size, std::optional<int> weight,
                                std::optional<QColor> colour) const {
  TTextStyle s = *this;
  if (family) s.fontFamily = family;
  if (size) s.fontSize = size;
  if (weight) s.fontWeight = weight;
  if (colour) s.color = colour;
  return s;
}

// Attributes set in `other` win; this style fills the gaps.
TTextStyle TTextStyle::merge(const TTextStyle& other) const {
  TTextStyle s;
  s.fontFamily = pick(other.fontFamily, fontFamily);
  s.fontSize = pick(other.fontSize, fontSize);
  s.fontWeight = pick(other.fontWeight, fontWeight);
  s.color = pick(other.color, color);
  s.letterSpacing = pick(other.letterSpacing, letterSpacing);
  s.height = pick(other.height, height);
  return s;
}

// Colour and line height are not carried over, as QFont has no place for them; whoever paints the
// text must apply those separately.
QFont TTextStyle::toFont(const QFont& base) const {
  QFont font = base;
  if (fontFamily) font.setFamilies({*fontFamily});
  // QFont takes whole pixel sizes above zero, so 0.4 would round to 0 and is raised to 1.
  if (fontSize) font.setPixelSize(qMax(1, qRound(*fontSize)));
  if (fontWeight) font.setWeight(QFont::Weight(*fontWeight));
  if (letterSpacing) font.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
  return font;
}

TTextStyle TTextStyle::lerp(const TTextStyle& a, const TTextStyle& b, double t) {
  TTextStyle s;
  s.fontFamily = t < 0.5 ? a.fontFamily : b.fontFamily;
  s.fontSize = lerpNumber(a.fontSize, b.fontSize, t);
  if (a.fontWeight && b.fontWeight) {
    // Snaps to whole hundreds. From 400 to 500, t = 0.4 gives 440 and so 400, while t = 0.5 gives
    // 450 and so 500.
    s.fontWeight = qRound((*a.fontWeight + (*b.fontWeight - *a.fontWeight) * t) / 100.0) * 100;
  } else {
    s.fontWeight = t < 0.5 ? a.fontWeight : b.fontWeight;
  }
  if (a.color && b.color) s.color = lerpColor(*a.color, *b.color, t);
  else s.color = t < 0.5 ? a.color : b.color;
  s.letterSpacing = lerpNumber(a.letterSpacing, b.letterSpacing, t);
  s.height = lerpNumber(a.height, b.height, t);
  return s;
}

// Brightness affects only the colour; the metrics are the same in both modes. The numbers for each
// style are size, weight, letter spacing and line height.
TTextTheme TTextTheme::material3(TBrightness brightness) {
  // The default on-surface colours of Material 3's baseline schemes.
  const QColor c = brightness == TBrightness::dark ? QColor(0xFFE6E0E9) : QColor(0xFF1D1B20);
  TTextTheme t;
  t.displayLarge = style(57, 400, -0.25, 64, c);
  t.displayMedium = style(45, 400, 0, 52, c);
  t.displaySmall = style(36, 400, 0, 44, c);
  t.headlineLarge = style(32, 400, 0, 40, c);
  t.headlineMedium = style(28, 400, 0, 36, c);
  t.headlineSmall = style(24, 400, 0, 32, c);
  t.titleLarge = style(22, 400, 0, 28, c);
  t.titleMedium = style(16, 500, 0.15, 24, c);
  t.titleSmall = style(14, 500, 0.1, 20, c);
  t.bodyLarge = style(16, 400, 0.5, 24, c);
  t.bodyMedium = style(14, 400, 0.25, 20, c);
  t.bodySmall = style(12, 400, 0.4, 16, c);
  t.labelLarge = style(14, 500, 0.1, 20, c);
  t.labelMedium = style(12, 500, 0.5, 16, c);
  t.labelSmall = style(11, 500, 0.5, 16, c);
  return t;
}

// Works on a copy, and an argument left out leaves that attribute alone in all fifteen styles.
TTextTheme TTextTheme::apply(std::optional<QString> family, std::optional<QColor> bodyColor,
                             std::optional<QColor> displayColor) const {
  TTextTheme t = *this;
  auto set = [&](TTextStyle& s, const std::optional<QColor>& colour) {
    if (family) s.fontFamily = family;
    if (colour) s.color = colour;
  };
  // The small body style belongs to this group, so it follows displayColor and not bodyColor.
  for (TTextStyle* s : {&t.displayLarge, &t.displayMedium, &t.displaySmall, &t.headlineLarge, &t.headlineMedium,
                        &t.headlineSmall, &t.bodySmall}) {
    set(*s, displayColor);
  }
  for (TTextStyle* s : {&t.titleLarge, &t.titleMedium, &t.titleSmall, &t.bodyLarge, &t.bodyMedium, &t.labelLarge,
                        &t.labelMedium, &t.labelSmall}) {
    set(*s, bodyColor);
  }
  return t;
}

// The condition is called once, right here, and the style is returned as a copy, so a later change
// of the condition needs a new call. An empty function throws std::bad_function_call.
TTextStyle TTextTheme::titleConditional(const std::function<bool()>& condition) const {
  return condition() ? titleLarge : titleMedium;
}

// Works like titleConditional; in the material3 theme the choice is between size 28 when true and
// 24 when false.
TTextStyle TTextTheme::headlineConditional(const std::function<bool()>& condition) const {
  return condition() ? headlineMedium : headlineSmall;
}
