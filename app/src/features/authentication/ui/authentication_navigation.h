// Where the account screens lead. The application shell's router answers; until one is set, nothing moves.
// Route names: "login" (the sign-in page), "register" (the sign-up page), "root" (into the application).
#pragma once

#include <QString>
#include <functional>

class QWidget;

struct TAuthenticationNavigation {
  // Replaces the page showing `context` by the named route.
  std::function<void(QWidget* context, const QString& routeName)> replaceNamed;
  // Makes the named route the whole page stack.
  std::function<void(QWidget* context, const QString& routeName)> goNamed;

  static void set(TAuthenticationNavigation navigation);
  static void replace(QWidget* context, const QString& routeName);
  static void go(QWidget* context, const QString& routeName);
};
