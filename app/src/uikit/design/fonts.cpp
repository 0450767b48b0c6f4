#include "uikit/design/fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <stdexcept>

#include "core/utils/app_paths.h"
#include "core/utils/logger.h"

void TFonts::load() {
  static bool loaded = false;
  if (loaded) return;
  const QDir fonts(TAppPaths::asset(QStringLiteral("fonts")));
  const QStringList folders = fonts.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& folder : folders) {
    const QDir dir(fonts.filePath(folder));
    for (const QString& file : dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf"), QStringLiteral("*.woff2")},
                                             QDir::Files, QDir::Name)) {
      if (QFontDatabase::addApplicationFont(dir.filePath(file)) < 0) {
        throw std::runtime_error("Unable to load font " + dir.filePath(file).toStdString());
      }
    }
  }
  loaded = true;
}
