// The arguments of the colour picker routes: one picker page under ten route names (one per colour list, and
// one per chart colour below lines and circles).
#pragma once

#include <QString>
#include <optional>
#include <string_view>

#include "core/navigation/route_arguments.h"

class TObject;

inline constexpr std::string_view kColorPickerRouteNames[] = {
    "planet_color_picker",        "sign_color_picker",          "aspect_color_picker",
    "house_color_picker",         "fundamental_color_picker",   "aspect_circle_color_picker",
    "sign_circle_color_picker",   "planet_circle_color_picker", "inner_circle_color_picker",
    "line_color_picker"};
inline constexpr int kColorPickerRouteCount = int(std::size(kColorPickerRouteNames));

// What the picker edits: the object's colour, or with a property id one of the chart colours; the symbol
// variant shown in its preview.
struct TColorPickerRequest {
  const TObject* object = nullptr;
  std::optional<QString> propertyId;
  int symbolNr = 0;
};

template <int N>
struct TColorPickerRoute : TColorPickerRequest {
  static constexpr std::string_view name = kColorPickerRouteNames[N];
};
