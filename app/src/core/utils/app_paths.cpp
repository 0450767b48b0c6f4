/*
 * Resolves the data and asset folders anew on each call, with environment variables taking
 * precedence over the platform's or the build's locations.
 */
#include "core/utils/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString TAppPaths::supportDir() {
  QString dir = qEnvironmentVariable("MERIDOVA_DATA_DIR");
  if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  // mkpath also succeeds when the folder already exists, so repeated calls change nothing.
  QDir().mkpath(dir);
  return dir;
}

QString TAppPaths::assetsDir() {
  const QString overridden = qEnvironmentVariable("MERIDOVA_ASSETS_DIR");
  if (!overridden.isEmpty()) return overridden;
  // Installed layout: assets/ beside the program's folder; build layout: the build tree's assets/.
  const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/../assets");
  // Looks for ephe inside, so an unrelated or empty assets folder does not pass for the installed
  // one.
  if (QFileInfo::exists(beside + QStringLiteral("/ephe"))) return QDir::cleanPath(beside);
#ifdef MERIDOVA_BUILD_ASSETS_DIR
  return QStringLiteral(MERIDOVA_BUILD_ASSETS_DIR);
#else
  return QDir::cleanPath(beside);
#endif
}

QString TAppPaths::asset(const QString& relativePath) { return assetsDir() + QLatin1Char('/') + relativePath; }

QString TAppPaths::assetFile(const QString& key) {
  static const QString prefix = QStringLiteral("assets/");
  // Cuts only a leading prefix: "assets/fonts/a.ttf" and "fonts/a.ttf" both give fonts/a.ttf under
  // the assets folder.
  return asset(key.startsWith(prefix) ? key.mid(prefix.size()) : key);
}
