/*
 * Interpolates the theme extensions member by member. TThemeExtensionOf::lerp calls these methods
 * once it knows that both sides have the same type, and wraps the result in a new shared object.
 * Each method fills a fresh extension and leaves both operands unchanged. A member without a line
 * here would keep its default value in the result, so a new member in the header needs its line
 * too.
 */
#include "uikit/design/theme_extensions.h"

#include "uikit/design/design_math.h"

// A colour left out here would be an invalid QColor for the whole transition. The value t is
// passed on as given, with no range check at this level.
TColorsExtension TColorsExtension::lerpWith(const TColorsExtension& o, double t) const {
  TColorsExtension e;
  e.hyperlinkColor = lerpColor(hyperlinkColor, o.hyperlinkColor, t);
  e.messageInfoColor = lerpColor(messageInfoColor, o.messageInfoColor, t);
  e.messageWarningColor = lerpColor(messageWarningColor, o.messageWarningColor, t);
  e.messageErrorColor = lerpColor(messageErrorColor, o.messageErrorColor, t);
  e.snackBarBackgroundColor = lerpColor(snackBarBackgroundColor, o.snackBarBackgroundColor, t);
  e.desktopBackgroundColor = lerpColor(desktopBackgroundColor, o.desktopBackgroundColor, t);
  e.scaffoldBackgroundColor = lerpColor(scaffoldBackgroundColor, o.scaffoldBackgroundColor, t);
  e.dividerColor = lerpColor(dividerColor, o.dividerColor, t);
  e.successColor = lerpColor(successColor, o.successColor, t);
  e.errorColor = lerpColor(errorColor, o.errorColor, t);
  e.selectedIconColor = lerpColor(selectedIconColor, o.selectedIconColor, t);
  e.iconColor = lerpColor(iconColor, o.iconColor, t);
  e.inverseIconColor = lerpColor(inverseIconColor, o.inverseIconColor, t);
  return e;
}

// Styles may have unset members, so what happens when only one side sets a size, for example, is
// decided in TTextStyle::lerp.
TTextStylesExtension TTextStylesExtension::lerpWith(const TTextStylesExtension& o, double t) const {
  TTextStylesExtension e;
  e.bigTitleTextStyle = TTextStyle::lerp(bigTitleTextStyle, o.bigTitleTextStyle, t);
  e.mediumTitleTextStyle = TTextStyle::lerp(mediumTitleTextStyle, o.mediumTitleTextStyle, t);
  e.smallTitleTextStyle = TTextStyle::lerp(smallTitleTextStyle, o.smallTitleTextStyle, t);
  e.listTileSubTitleTextStyle = TTextStyle::lerp(listTileSubTitleTextStyle, o.listTileSubTitleTextStyle, t);
  return e;
}

TButtonStylesExtension TButtonStylesExtension::lerpWith(const TButtonStylesExtension& o, double t) const {
  TButtonStylesExtension e;
  e.roundButtonStyle = TButtonStyle::lerp(roundButtonStyle, o.roundButtonStyle, t);
  e.squareButtonStyle = TButtonStyle::lerp(squareButtonStyle, o.squareButtonStyle, t);
  return e;
}

TGradientsExtension TGradientsExtension::lerpWith(const TGradientsExtension& o, double t) const {
  TGradientsExtension e;
  e.mainGradient = TLinearGradient::lerp(mainGradient, o.mainGradient, t);
  return e;
}

// Each shadow is paired with its namesake on the other side, so the three change independently of
// each other.
TBoxShadowsExtension TBoxShadowsExtension::lerpWith(const TBoxShadowsExtension& o, double t) const {
  TBoxShadowsExtension e;
  e.sheetShadow = TBoxShadow::lerp(sheetShadow, o.sheetShadow, t);
  e.appBarShadow = TBoxShadow::lerp(appBarShadow, o.appBarShadow, t);
  e.navBarShadow = TBoxShadow::lerp(navBarShadow, o.navBarShadow, t);
  return e;
}
