/*
 * The titles are built anew on each call from a size and a bold weight. The subtitles start from
 * the body-medium style of a reference theme, are computed on the first call and are copied out
 * from then on, so a later change of the design does not reach them.
 */
#include "uikit/design/text_styles.h"

#include "uikit/design/design.h"

namespace {
// Colour, family, spacing and height stay unset, which is why the light and dark titles are equal.
TTextStyle title(double size) {
  TTextStyle s;
  s.fontSize = size;
  s.fontWeight = 700;
  return s;
}
}  // namespace

TTextStyle TTextStyles::bigTitleTextStyleLight() { return title(30); }
TTextStyle TTextStyles::bigTitleTextStyleDark() { return title(30); }
TTextStyle TTextStyles::mediumTitleTextStyleLight() { return title(20); }
TTextStyle TTextStyles::mediumTitleTextStyleDark() { return title(20); }
TTextStyle TTextStyles::smallTitleTextStyleLight() { return title(15); }
TTextStyle TTextStyles::smallTitleTextStyleDark() { return title(15); }

TTextStyle TTextStyles::listTileSubTitleTextStyleLight() {
  static const TTextStyle style = finalTextTheme(design().referenceLightTheme()).bodyMedium.copyWith({}, 14.0);
  return style;
}

TTextStyle TTextStyles::listTileSubTitleTextStyleDark() {
  static const TTextStyle style = finalTextTheme(design().referenceDarkTheme()).bodyMedium.copyWith({}, 14.0);
  return style;
}
