/*
 * Defines the provider whose factory makes a location that starts out empty.
 */
#include "core/navigation/route_location.h"

const TProvider<TRouteLocation> routeLocationProvider{
    "routeLocationProvider", [](TServiceContainer&) { return std::make_shared<TRouteLocation>(); }};
