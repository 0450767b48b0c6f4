/*
 * Defines the fixed colours that finalTheme copies into a theme's colour extension, mostly as
 * light and dark pairs. A private palette holds the shades and the public constants copy them, so
 * editing one palette entry changes each role built on it. The palette has to stay above the
 * roles: objects in one source file are initialised from top to bottom.
 */
#include "uikit/design/colors.h"

namespace {
// Material palette entries.
const QColor kLightPrimary(0xFF5C5891);
// The literals read 0xAARRGGBB, but this QColor constructor ignores the alpha byte and makes the
// colour opaque; a translucent shade needs another constructor.
const QColor kDarkPrimary(0xFFC5C0FF);
const QColor kGreen100(0xFFC8E6C9);
const QColor kYellow200(0xFFFFF59D);
const QColor kRed50(0xFFFFEBEE);
const QColor kBlueGrey50(0xFFECEFF1);
const QColor kBlue900(0xFF0D47A1);
const QColor kGrey900(0xFF212121);
const QColor kGrey400(0xFFBDBDBD);
const QColor kGrey800(0xFF424242);
const QColor kTeal300(0xFF4DB6AC);
const QColor kRed900(0xFFB71C1C);
const QColor kDeepPurple300(0xFF9575CD);
}  // namespace

const QColor TColors::white(0xFFFFFFFF);
const QColor TColors::black(0xFF000000);
const QColor TColors::deepPurple5 = kDeepPurple300;

const QColor TColors::hyperlinkColorLight = kLightPrimary;
const QColor TColors::hyperlinkColorDark = kDarkPrimary;
const QColor TColors::messageInfoColorLight = kGreen100;
const QColor TColors::messageInfoColorDark = kGreen100;
const QColor TColors::messageWarningColorLight = kYellow200;
const QColor TColors::messageWarningColorDark = kYellow200;
const QColor TColors::messageErrorColorLight = kRed50;
const QColor TColors::messageErrorColorDark = kRed50;
// The snack bar uses the light primary in both modes, so kDarkPrimary has no effect on it.
const QColor TColors::snackBarBackgroundColorLight = kLightPrimary;
const QColor TColors::snackBarBackgroundColorDark = kLightPrimary;
const QColor TColors::desktopBackgroundColorLight = kBlueGrey50;
// Computed by a call during static initialisation.
const QColor TColors::desktopBackgroundColorDark = darkenColor(kBlue900, 0.4);
const QColor TColors::scaffoldBackgroundColorLight(0xFFFFFFFF);
const QColor TColors::scaffoldBackgroundColorDark = kGrey900;
const QColor TColors::dividerColorLight = kGrey400;
const QColor TColors::dividerColorDark = kGrey800;
const QColor TColors::successColorLight = kTeal300;
const QColor TColors::successColorDark = kTeal300;
const QColor TColors::errorColorLight = kRed900;
const QColor TColors::errorColorDark = kRed900;
const QColor TColors::selectedIconColorLight = kDeepPurple300;
const QColor TColors::selectedIconColorDark = kDeepPurple300;
