// The location the router shows, for screens that depend on what is shown beside them. The router keeps it
// current; it is empty before the router runs (a screen on its own).
#pragma once

#include <QString>
#include <optional>

#include "core/providers/service_container.h"
#include "core/utils/notifier.h"

class TRouteLocation : public TNotifier<std::optional<QString>> {
  Q_OBJECT
 public:
  TRouteLocation() : TNotifier(std::nullopt) {}
  void show(const QString& location) { setState(location); }
};

extern const TProvider<TRouteLocation> routeLocationProvider;
