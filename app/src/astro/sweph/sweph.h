// The one-time set-up of the Swiss Ephemeris: its data files are copied from the assets into "ephe_files"
// under the application-support directory, and the library is pointed at that folder.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// Reads the bytes of an application asset.
class TAssetLoader {
 public:
  virtual ~TAssetLoader() = default;
  // Throws std::runtime_error naming the key when the asset cannot be read.
  virtual QByteArray load(const QString& key) const;
};

// One set-up operation for a run: a second run returns the first one's result; a failed run is forgotten,
// so that the next one starts afresh.
class TSwephSetup {
 public:
  explicit TSwephSetup(std::shared_ptr<const TAssetLoader> loader = std::make_shared<TAssetLoader>());

  QFuture<void> run(const QStringList& assetKeys);

  // The set-up the application uses.
  static TSwephSetup& shared();

 private:
  void setUp(const QStringList& assetKeys) const;

  std::shared_ptr<const TAssetLoader> m_loader;
  std::optional<QFuture<void>> m_operation;
};

// The shared set-up with the given asset keys.
QFuture<void> initSweph(const QStringList& assetKeys);

// "<application-support directory>/ephe_files".
QString ephemerisDirectory();

// The library keeps its state per thread (path, open files, caches). Every call into it goes through a thread
// that has called this first: the first call on a thread, and the first after a set-up, points the thread's
// library at the ephemeris directory; the thread's files are closed when the thread ends. It also clears the
// processor's upper vector state, which other code may have left marked and which slows every library call.
void prepareSwephThread();
// Closes this thread's files and clears the library's caches, as a fresh thread has it.
void resetSwephThread();
