// A theme record: colour scheme, text theme, component themes and the application's extensions.
#pragma once

#include <QColor>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "uikit/design/color_scheme.h"
#include "uikit/design/text_style.h"
#include "uikit/design/theme_extensions.h"

// Two records are equal when each member is either unset in both or set to equal values in both;
// an unset colour never equals a set one.
struct TIconThemeData {
  std::optional<QColor> color;
  std::optional<double> size;
  bool operator==(const TIconThemeData&) const = default;
};

struct TAppBarThemeData {
  std::optional<QColor> backgroundColor;
  std::optional<TBrightness> statusBarBrightness;
  std::optional<TBrightness> statusBarIconBrightness;
  bool operator==(const TAppBarThemeData&) const = default;
};

struct TPopupMenuThemeData {
  std::optional<QColor> color;
  bool operator==(const TPopupMenuThemeData&) const = default;
};

struct TDialogThemeData {
  std::optional<QColor> backgroundColor;
  bool operator==(const TDialogThemeData&) const = default;
};

struct TBottomSheetThemeData {
  std::optional<QColor> backgroundColor;
  bool operator==(const TBottomSheetThemeData&) const = default;
};

// Being a logic_error, it passes by handlers that catch only std::runtime_error.
class TMissingThemeExtensionError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Copying a theme copies the list of extensions but shares the extension objects, which are const
// and so can belong to several themes at once.
struct TThemeData {
  bool useMaterial3 = true;
  TBrightness brightness = TBrightness::light;
  TColorScheme colorScheme;
  TTextTheme textTheme;
  TIconThemeData iconTheme;
  // These two have no unset state as the optional members do: until assigned they hold an invalid
  // QColor.
  QColor scaffoldBackgroundColor;
  QColor canvasColor;
  TAppBarThemeData appBarTheme;
  TPopupMenuThemeData popupMenuTheme;
  TDialogThemeData dialogTheme;
  TBottomSheetThemeData bottomSheetTheme;
  // Attached in order; each found by its type.
  std::vector<std::shared_ptr<const TThemeExtension>> extensions;

  bool isDark() const { return brightness == TBrightness::dark; }

  // The extension of type E, or null.
  template <class E>
  const E* extension() const {
    // The first match wins, so a second extension of the same type further down is not found. A
    // null entry is passed over, since dynamic_cast of null gives null.
    for (const auto& e : extensions) {
      if (const auto* found = dynamic_cast<const E*>(e.get())) return found;
    }
    return nullptr;
  }

  // The extension of type E; fails when the theme does not carry it.
  template <class E>
  const E& requireExtension(const char* name) const {
    // The reference points into an object held by the extension list, so it must not be kept
    // longer than something owns that extension.
    if (const E* e = extension<E>()) return *e;
    // The name serves the message alone and is not checked against E, so the two have to be kept
    // in step, as in the accessors below.
    throw TMissingThemeExtensionError(std::string("The theme has no ") + name);
  }

  // Like its siblings below, this searches the list on each call and throws when the theme was
  // built without the extension.
  const TColorsExtension& colors() const { return requireExtension<TColorsExtension>("TColorsExtension"); }
  const TTextStylesExtension& textStyles() const { return requireExtension<TTextStylesExtension>("TTextStylesExtension"); }
  const TButtonStylesExtension& buttonStyles() const {
    return requireExtension<TButtonStylesExtension>("TButtonStylesExtension");
  }
  const TGradientsExtension& gradients() const { return requireExtension<TGradientsExtension>("TGradientsExtension"); }
  const TBoxShadowsExtension& shadows() const { return requireExtension<TBoxShadowsExtension>("TBoxShadowsExtension"); }
};
