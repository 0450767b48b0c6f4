// The application root: applies the theme mode and the language of the app settings, reports its size as
// the screen class, shows the router's pages under the global loading layer, and holds the application-wide
// listeners (the session, for the router, and the user messages).
#pragma once

#include <QWidget>
#include <optional>

#include "core/app_settings/app_settings.model.h"
#include "features/authentication/domain/bloc/authentication.state.h"

class TRouter;
class TRouterView;

class TMeridovaApp : public QWidget {
  Q_OBJECT
 public:
  explicit TMeridovaApp(QWidget* parent = nullptr);

  TRouterView* routerView() const { return m_routerView; }
  // Dark for the dark mode, and for the system mode when the system's colours are dark.
  static bool isDarkMode(TThemeMode mode);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void applySettings();
  void onAuthentication();
  void setSystemUiMode(bool fullscreen);

  TRouter* m_router;
  TRouterView* m_routerView;
  std::optional<std::pair<TAppLocale, TThemeMode>> m_applied;
  std::optional<bool> m_fullscreen;
  TAuthenticationState m_lastAuthentication;
};
