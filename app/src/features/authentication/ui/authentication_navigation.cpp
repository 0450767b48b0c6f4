/*
 * Passes navigation requests from the account screens to functions set from outside, held in one
 * slot for the whole process.
 */
#include "features/authentication/ui/authentication_navigation.h"

namespace {
// Being local to the function, the slot is created on first use, so set() works even during static
// initialisation.
TAuthenticationNavigation& authNavigationSlot() {
  static TAuthenticationNavigation navigation;
  return navigation;
}
}  // namespace

// Replaces both functions together: one left empty in the argument is empty afterwards, even if it
// was set before.
void TAuthenticationNavigation::set(TAuthenticationNavigation navigation) { authNavigationSlot() = std::move(navigation); }

void TAuthenticationNavigation::replace(QWidget* context, const QString& routeName) {
  // Calling an empty std::function would throw std::bad_function_call, so a request without a
  // handler is dropped.
  if (authNavigationSlot().replaceNamed) authNavigationSlot().replaceNamed(context, routeName);
}

void TAuthenticationNavigation::go(QWidget* context, const QString& routeName) {
  if (authNavigationSlot().goNamed) authNavigationSlot().goNamed(context, routeName);
}
