// The five application-defined extensions a theme record carries, found by their type.
#pragma once

#include <QColor>
#include <memory>

#include "uikit/design/button_styles.h"
#include "uikit/design/gradients.h"
#include "uikit/design/shadows.h"
#include "uikit/design/text_style.h"

// The shared_from_this base lets lerp hand out the extension itself as a shared pointer. An
// extension therefore has to be owned by a shared_ptr before lerp is called on it; a plain local
// object is enough only for lerpWith and comparisons.
class TThemeExtension : public std::enable_shared_from_this<TThemeExtension> {
 public:
  virtual ~TThemeExtension() = default;
  // Extensions compare by their members; the base holds none.
  bool operator==(const TThemeExtension&) const { return true; }
  // The interpolation towards another extension at t; another type answers this extension unchanged.
  virtual std::shared_ptr<const TThemeExtension> lerp(const TThemeExtension* other, double t) const = 0;
};

// Each extension passes its own type as Self, so the type check and the wrapping are written once
// here, and a derived class supplies just a typed lerpWith.
template <class Self>
class TThemeExtensionOf : public TThemeExtension {
 public:
  // The defaulted comparisons of the derived classes compare their base first. This level has no
  // data, so it answers true and leaves the result to the members.
  bool operator==(const TThemeExtensionOf&) const { return true; }
  std::shared_ptr<const TThemeExtension> lerp(const TThemeExtension* other, double t) const override {
    const auto* same = dynamic_cast<const Self*>(other);
    // A null other also ends here, because dynamic_cast gives null for it. Without an owning
    // shared_ptr this call throws std::bad_weak_ptr.
    if (!same) return shared_from_this();
    // The cast needs no run-time check, as Self is the class derived from this very template.
    return std::make_shared<Self>(static_cast<const Self&>(*this).lerpWith(*same, t));
  }
};

class TColorsExtension : public TThemeExtensionOf<TColorsExtension> {
 public:
  QColor hyperlinkColor, messageInfoColor, messageWarningColor, messageErrorColor, snackBarBackgroundColor,
      desktopBackgroundColor, scaffoldBackgroundColor, dividerColor, successColor, errorColor, selectedIconColor,
      iconColor, inverseIconColor;

  // The defaulted comparison takes in a newly added colour by itself; the interpolation does not,
  // so lerpWith must be extended by hand.
  bool operator==(const TColorsExtension&) const = default;
  TColorsExtension lerpWith(const TColorsExtension& other, double t) const;
};

class TTextStylesExtension : public TThemeExtensionOf<TTextStylesExtension> {
 public:
  TTextStyle bigTitleTextStyle, mediumTitleTextStyle, smallTitleTextStyle, listTileSubTitleTextStyle;

  bool operator==(const TTextStylesExtension&) const = default;
  TTextStylesExtension lerpWith(const TTextStylesExtension& other, double t) const;
};

class TButtonStylesExtension : public TThemeExtensionOf<TButtonStylesExtension> {
 public:
  TButtonStyle roundButtonStyle, squareButtonStyle;

  bool operator==(const TButtonStylesExtension&) const = default;
  TButtonStylesExtension lerpWith(const TButtonStylesExtension& other, double t) const;
};

class TGradientsExtension : public TThemeExtensionOf<TGradientsExtension> {
 public:
  TLinearGradient mainGradient;

  bool operator==(const TGradientsExtension&) const = default;
  TGradientsExtension lerpWith(const TGradientsExtension& other, double t) const;
};

class TBoxShadowsExtension : public TThemeExtensionOf<TBoxShadowsExtension> {
 public:
  TBoxShadow sheetShadow, appBarShadow, navBarShadow;

  bool operator==(const TBoxShadowsExtension&) const = default;
  TBoxShadowsExtension lerpWith(const TBoxShadowsExtension& other, double t) const;
};
