// The application's shared text styles. The list-tile subtitle styles read the global design, so they
// are read only after its initialisation.
#pragma once

#include "uikit/design/text_style.h"

struct TTextStyles {
  static TTextStyle bigTitleTextStyleLight();
  static TTextStyle bigTitleTextStyleDark();
  static TTextStyle mediumTitleTextStyleLight();
  static TTextStyle mediumTitleTextStyleDark();
  static TTextStyle smallTitleTextStyleLight();
  static TTextStyle smallTitleTextStyleDark();
  static TTextStyle listTileSubTitleTextStyleLight();
  static TTextStyle listTileSubTitleTextStyleDark();
};
