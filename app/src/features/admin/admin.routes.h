// The arguments of the staff routes that take any, and where the staff screens hand navigation over to the
// application shell, which installs these.
#pragma once

#include <QMap>
#include <QString>
#include <functional>
#include <string_view>

class QWidget;

#include "core/navigation/route_arguments.h"

// "/admin/user-console/:userId/horoscopes": one account's horoscopes, titled with its label.
struct TAdminUserHoroscopesRoute {
  static constexpr std::string_view name = "admin_user_horoscopes";
  TRequired<QString> userId;
  QString userLabel;
  QMap<QString, QString> pathParameters() const { return {{QStringLiteral("userId"), *userId}}; }
};

// "/admin/page-viewer": a page of the gallery, built anew for the viewer, under its title.
struct TAdminPageViewerRoute {
  static constexpr std::string_view name = "admin_page_viewer";
  TRequired<std::function<QWidget*(QWidget* parent)>> page;
  TRequired<QString> title;
};

struct TAdminNavigation {
  // Pushes a route of the staff branch by name, so that Back returns.
  static std::function<void(const QString& name)>& pushNamed();
  static std::function<void(const TAdminUserHoroscopesRoute& route)>& pushUserHoroscopes();
  static std::function<void(const TAdminPageViewerRoute& route)>& pushPageViewer();
  // Replaces the whole location; false (and nothing happens) when no route has that path.
  static std::function<bool(const QString& location)>& goToPath();
};
