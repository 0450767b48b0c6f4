#include "uikit/design/fonts.h"

#include <QDir>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <optional>
#include <stdexcept>

#include "core/utils/app_paths.h"
#include "core/utils/logger.h"

namespace {

// Registers every bundled face; the text names the file that failed, empty when all loaded.
QString registerBundledFonts() {
  const QDir fonts(TAppPaths::asset(QStringLiteral("fonts")));
  const QStringList folders = fonts.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& folder : folders) {
    const QDir dir(fonts.filePath(folder));
    for (const QString& file : dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf"), QStringLiteral("*.woff2")},
                                             QDir::Files, QDir::Name)) {
      if (QFontDatabase::addApplicationFont(dir.filePath(file)) < 0) return QStringLiteral("Unable to load font ") + dir.filePath(file);
    }
  }
  return {};
}

bool fontsLoaded = false;
std::optional<QFuture<QString>> fontsLoading;

// A start that ends before the design waits for the fonts: the application's end waits for them, before its
// font database goes.
void awaitBundledFonts() {
  if (fontsLoading) fontsLoading->waitForFinished();
}

}  // namespace

void TFonts::startLoading() {
  if (fontsLoaded || fontsLoading) return;
  // The font database may be filled from any thread.
  fontsLoading = QtConcurrent::run(registerBundledFonts);
  static bool awaitedAtTheEnd = false;
  if (!awaitedAtTheEnd) qAddPostRoutine(awaitBundledFonts);
  awaitedAtTheEnd = true;
}

void TFonts::load() {
  if (fontsLoaded) return;
  QString failure;
  if (fontsLoading) {
    failure = fontsLoading->result();
    fontsLoading.reset();
  } else {
    failure = registerBundledFonts();
  }
  if (!failure.isEmpty()) throw std::runtime_error(failure.toStdString());
  fontsLoaded = true;
}
