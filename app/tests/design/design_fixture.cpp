/*
 * Fills a temporary directory with the chosen asset folders and puts the environment variable back
 * on destruction.
 */
#include "design_fixture.h"

#include <QDirIterator>
#include <QFile>

#include "core/utils/app_paths.h"

TAssetsCopy::TAssetsCopy(const QStringList& folders) {
  const QString source = TAppPaths::assetsDir();
  for (const QString& folder : folders) {
    QDirIterator it(source + QLatin1Char('/') + folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString from = it.next();
      // Keeps the path below the source: /a/chart/x.png with source /a becomes /chart/x.png under
      // the copy.
      const QString to = m_dir.path() + from.mid(source.size());
      QDir().mkpath(QFileInfo(to).path());
      QFile::copy(from, to);
    }
  }
  m_previous = qEnvironmentVariable("MERIDOVA_ASSETS_DIR");
  qputenv("MERIDOVA_ASSETS_DIR", m_dir.path().toUtf8());
}

TAssetsCopy::~TAssetsCopy() {
  // An unset variable was read as empty.
  if (m_previous.isEmpty()) qunsetenv("MERIDOVA_ASSETS_DIR");
  else qputenv("MERIDOVA_ASSETS_DIR", m_previous.toUtf8());
}
