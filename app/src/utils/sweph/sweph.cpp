/*
 * Installs the ephemeris data files in the app's support directory and points the Swiss Ephemeris
 * library at them. initSweph() goes through the shared TSwephSetup, whose run() calls setUp() once
 * with success and remembers it. The copying happens on the calling thread, so the returned future
 * is already finished.
 */
#include "utils/sweph/sweph.h"

#include <swephexp.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <stdexcept>

#include "utils/app_paths.h"
#include "utils/async.h"

QByteArray TAssetLoader::load(const QString& key) const {
  QFile file(TAppPaths::assetFile(key));
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("Unable to load asset: " + key.toStdString());
  return file.readAll();
}

TSwephSetup::TSwephSetup(std::shared_ptr<const TAssetLoader> loader) : m_loader(std::move(loader)) {}

TSwephSetup& TSwephSetup::shared() {
  static TSwephSetup setup;
  return setup;
}

QFuture<void> TSwephSetup::run(const QStringList& assetKeys) {
  // After a success later calls get the same future, whatever keys they pass. A failure is not
  // stored, so the next call tries again, and files already copied are skipped.
  if (m_operation) return *m_operation;
  try {
    setUp(assetKeys);
    m_operation = readyFuture();
    return *m_operation;
  } catch (...) {
    return failedFuture<void>(std::current_exception());
  }
}

void TSwephSetup::setUp(const QStringList& assetKeys) const {
  const QString directory = ephemerisDirectory();
  if (!QDir().mkpath(directory))
    throw std::runtime_error("Unable to create the ephemeris directory: " + directory.toStdString());
  for (const QString& key : assetKeys) {
    // Only the file name of the key is kept: assets/ephe/seas_18.se1 lands in
    // ephe_files/seas_18.se1. Two keys with the same file name would share one target.
    const QString target = directory + QLatin1Char('/') + QFileInfo(key).fileName();
    // Copied once per installation: a file that is there is never replaced.
    if (QFileInfo::exists(target)) continue;
    const QByteArray bytes = m_loader->load(key);
    // Written to a temporary file and renamed, so an interrupted copy never leaves a truncated file behind.
    QSaveFile file(target);
    // commit() does the renaming and has to come last; if an earlier step fails, the temporary
    // file is dropped and the target does not appear.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
      throw std::runtime_error("Unable to write ephemeris file " + target.toStdString() + ": " +
                               file.errorString().toStdString());
  }
  // Converted before the length check, because the limit counts bytes and a non-ASCII letter takes
  // more than one.
  const QByteArray path = QDir::toNativeSeparators(directory).toUtf8();
  // The library ignores a longer path and would silently read its built-in default instead.
  if (path.size() >= AS_MAXCH)
    throw std::runtime_error("The ephemeris directory path is too long: " + path.toStdString());
  // Taken only now, so the copying does not hold up calculations.
  const std::lock_guard lock(swephMutex());
  swe_set_ephe_path(path.constData());
}

QFuture<void> initSweph(const QStringList& assetKeys) { return TSwephSetup::shared().run(assetKeys); }

QString ephemerisDirectory() { return TAppPaths::supportDir() + QStringLiteral("/ephe_files"); }

// The library keeps its path and working data in global state, so calls that use them must share
// this one lock.
std::mutex& swephMutex() {
  static std::mutex mutex;
  return mutex;
}
