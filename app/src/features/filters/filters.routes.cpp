/*
 * Holds the one shared set of navigation hooks, created on first use.
 */
#include "features/filters/filters.routes.h"

TFilterNavigation& TFilterNavigation::instance() {
  static TFilterNavigation navigation;
  return navigation;
}
