// Where the module keeps its files: the application-support directory and the bundled assets.
#pragma once

#include <QString>

struct TAppPaths {
  // The application-support directory (created on first use). MERIDOVA_DATA_DIR overrides it, so that
  // two clients or a test can keep separate data folders.
  static QString supportDir();
  // The folder of the module's assets (ephemeris files, fonts, images).
  static QString assetsDir();
  static QString asset(const QString& relativePath);
  // The file of an asset key as the module names it ("assets/fonts/…"); a key without the "assets/"
  // prefix is taken as relative to the assets folder.
  static QString assetFile(const QString& key);
};
