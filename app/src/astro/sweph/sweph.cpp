#include "astro/sweph/sweph.h"

#include <swephexp.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <atomic>
#include <mutex>
#include <stdexcept>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

#include "core/utils/app_paths.h"
#include "core/utils/async.h"

namespace {

// The directory the set-up chose, and how many set-ups have run: a thread whose library was pointed at an
// older one points it again (which also closes its files and clears its caches).
struct TSwephPath {
  std::mutex mutex;
  QByteArray path;
  std::atomic<int> generation = 0;
};

TSwephPath& swephPath() {
  static TSwephPath shared;
  return shared;
}

void publishSwephPath(const QByteArray& path) {
  TSwephPath& shared = swephPath();
  const std::lock_guard lock(shared.mutex);
  shared.path = path;
  shared.generation.fetch_add(1, std::memory_order_release);
}

struct TSwephThreadState {
  int applied = 0;
  QByteArray path;
  bool used = false;
  TSwephThreadState() = default;
  TSwephThreadState(const TSwephThreadState&) = delete;
  TSwephThreadState& operator=(const TSwephThreadState&) = delete;
  // The library's files of this thread would stay open after it ends.
  ~TSwephThreadState() {
    if (used) swe_close();
  }
};

thread_local TSwephThreadState swephThreadState;

// The C library's AVX-512 copies and fills (memcpy, memset of a few hundred bytes, as any container copy makes
// them) leave the vector registers' upper halves marked in use, and the processor then makes each of the
// library's plain SSE instructions wait on them: every position costs five to six times as much until
// something clears the mark. Clearing it costs a cycle; a processor without AVX has no such mark.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
[[gnu::target("avx"), gnu::noinline]] void clearUpperVectorStateWithAvx() { _mm256_zeroupper(); }

void clearUpperVectorState() {
  static const bool hasAvx = __builtin_cpu_supports("avx");
  if (hasAvx) clearUpperVectorStateWithAvx();
}
#else
void clearUpperVectorState() {}
#endif

}  // namespace

void prepareSwephThread() {
  clearUpperVectorState();
  TSwephThreadState& state = swephThreadState;
  state.used = true;
  TSwephPath& shared = swephPath();
  if (shared.generation.load(std::memory_order_acquire) == state.applied) return;
  QByteArray path;
  int generation = 0;
  {
    const std::lock_guard lock(shared.mutex);
    path = shared.path;
    generation = shared.generation.load(std::memory_order_relaxed);
  }
  swe_set_ephe_path(path.constData());
  state.applied = generation;
  state.path = path;
}

void resetSwephThread() {
  prepareSwephThread();
  TSwephThreadState& state = swephThreadState;
  swe_close();
  // Before any set-up the library's own default path stays.
  if (state.applied != 0) swe_set_ephe_path(state.path.constData());
}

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
    const QString target = directory + QLatin1Char('/') + QFileInfo(key).fileName();
    // Copied once per installation: a file that is there is never replaced.
    if (QFileInfo::exists(target)) continue;
    const QByteArray bytes = m_loader->load(key);
    // Written to a temporary file and renamed, so an interrupted copy never leaves a truncated file behind.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
      throw std::runtime_error("Unable to write ephemeris file " + target.toStdString() + ": " +
                               file.errorString().toStdString());
  }
  const QByteArray path = QDir::toNativeSeparators(directory).toUtf8();
  // The library ignores a longer path and would silently read its built-in default instead.
  if (path.size() >= AS_MAXCH)
    throw std::runtime_error("The ephemeris directory path is too long: " + path.toStdString());
  // Each calculating thread applies it before its next call (the library then opens its Moon file).
  publishSwephPath(path);
}

QFuture<void> initSweph(const QStringList& assetKeys) { return TSwephSetup::shared().run(assetKeys); }

QString ephemerisDirectory() { return TAppPaths::supportDir() + QStringLiteral("/ephe_files"); }
