/*
 * Keeps each navigation hook in a function-local static and returns it by reference, so installing
 * and calling go through the same accessor; a hook is empty until assigned, and calling an empty
 * std::function throws std::bad_function_call.
 */
#include "features/admin/admin.routes.h"

std::function<void(const QString&)>& TAdminNavigation::pushNamed() {
  static std::function<void(const QString&)> f;
  return f;
}

std::function<void(const TAdminUserHoroscopesRoute&)>& TAdminNavigation::pushUserHoroscopes() {
  static std::function<void(const TAdminUserHoroscopesRoute&)> f;
  return f;
}

std::function<bool(const QString&)>& TAdminNavigation::goToPath() {
  static std::function<bool(const QString&)> f;
  return f;
}

std::function<void(const TAdminPageViewerRoute&)>& TAdminNavigation::pushPageViewer() {
  static std::function<void(const TAdminPageViewerRoute&)> f;
  return f;
}
