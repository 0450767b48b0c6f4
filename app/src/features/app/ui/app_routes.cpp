/*
 * Sets a flag on the first call; later calls return at once.
 */
#include "features/app/ui/app_routes.h"

#include "features/app/domain/router/router.h"

void registerAppRoutes() {
  static bool registered = false;
  if (registered) return;
  registered = true;
}
