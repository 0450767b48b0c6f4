// Turns links that reach the application into routes, and share links into received horoscopes or events,
// which wait until the chart configuration and theme have loaded.
#pragma once

#include <QFuture>
#include <QSet>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "shell/domain/bloc/app_link/app_link.state.h"
#include "core/providers/service_container.h"
#include "core/utils/notifier.h"

class TAppLinkService;
class TErrorService;
class TTimer;

class AppLinkNotifier : public TNotifier<TAppLinkState> {
  Q_OBJECT
 public:
  // Where a route is gone to; the router's `go` unless a test gives its own.
  using RouteTarget = std::function<void(const QString& route)>;
  // The app link of a web share link's id; the backend's unless a test gives its own.
  using ShareOpener = std::function<QFuture<QString>(const QString& shareId)>;

  AppLinkNotifier(std::shared_ptr<TAppLinkService> service, std::shared_ptr<TErrorService> errors,
                  RouteTarget goTo = {}, ShareOpener openShare = {}, QObject* parent = nullptr);

  // The link or route as the log shows it: the values of its secret parameters (tokens, codes, the ids of shared
  // records) replaced by a mark, since they still work while the log is read.
  static QString forLog(const QString& link);

  static QString handleFileLink(const QUrl& link);
  static QString handleContentLink(const QUrl& link);
  static QString handleMeridovaLink(const QUrl& link);
  static QString handleWebLink(const QUrl& link);
  // Whether the route is a share link; a share link is published, or kept until the chart settings loaded.
  bool handleShareLink(const QString& route);

  void handleIncomingLink(const QString& link);
  // The file reference of an import location that a file or content link of the platform made; absent for
  // any other location, so that a "file" in a typed or web link reads nothing.
  std::optional<QString> chosenFileReference(const QString& location) const;
  void notifyHoroscopeConfigurationLoaded();
  void notifyHoroscopeThemeLoaded();
  void emitHoroscopeReceived(const THoroscopeQuery& parameters);

 private:
  void initialize();
  void handleInitialLink();
  void processPendingEventIfReady();
  // A web share link ("/share/<id>") is asked of the backend for its app link, which then opens as one.
  bool openWebShareLink(const QString& route);

  std::shared_ptr<TAppLinkService> m_service;
  std::shared_ptr<TErrorService> m_errors;
  RouteTarget m_goTo;
  ShareOpener m_openShare;
  std::optional<THoroscopeQuery> m_pending;
  bool m_configurationLoaded = false;
  bool m_themeLoaded = false;
  std::optional<QString> m_lastRoute;
  QSet<QString> m_fileRoutes;
  // Forgets the last route.
  TTimer* m_lastRouteTimer;
  quint64 m_serial = 0;
};

extern const TProvider<AppLinkNotifier> appLinkProvider;
