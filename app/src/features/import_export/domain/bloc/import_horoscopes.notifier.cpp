/*
 * Runs an import in two phases: reading files into an offer, then storing the picks. open() offers
 * a linked horoscope at once, or goes through openFile() and _openFiles() to readInBackground(),
 * where a worker runs readFiles() while the notifier publishes the progress. importHoroscopes()
 * takes the picks from the loaded state and hands them to the horoscope list. Opening and
 * cancelling a reading raise m_openSerial, which makes the progress and the result of an earlier
 * reading stale; storing is stopped through m_storingCancelled instead.
 */
#include "features/import_export/domain/bloc/import_horoscopes.notifier.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <stdexcept>

#include "core/errors/error.service.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/import_export/data/aaf_data.model.h"
#include "features/import_export/domain/horoscope_aaf.h"
#include "features/import_export/ui/import_horoscopes_view.strings.h"
#include "uikit/widgets/file_dialogs.h"

namespace {

const QString kImportParseError = QStringLiteral("import_parse_error");
const QString kImportError = QStringLiteral("import_error");
const QString kImportContentScheme = QStringLiteral("content://");
const QString kImportPathSeparator = QStringLiteral("|||");

// A file's records take a while to free (a tenth of a second for a hundred thousand): a worker lets them go,
// so that the window does not stop answering once they are stored. The records hold no Qt object.
void importReleaseOnWorker(TImportHoroscopesLoadedState offer) {
  // The lists are implicitly shared, so this frees the records only when no one else still holds
  // them; the caller has to give up its own hold by moving the offer in.
  QThreadPool::globalInstance()->start([offer = std::move(offer)]() mutable { offer = {}; });
}

}  // namespace

ImportHoroscopesNotifier::ImportHoroscopesNotifier(std::shared_ptr<TErrorService> errors, QObject* parent)
    : TNotifier(build(), parent), m_errors(std::move(errors)) {}

ImportHoroscopesNotifier::~ImportHoroscopesNotifier() {
  // The worker reads only its own copies and stops at its next progress report.
  if (!m_reading.isFinished()) m_reading.cancel();
}

QFuture<void> ImportHoroscopesNotifier::open(const std::optional<QString>& file,
                                             const std::optional<THoroscope>& horoscope, QWidget* context) {
  m_file = file;
  m_linkHoroscope = horoscope;
  m_context = context;
  // Raised ahead of both branches, so that files still being read for an earlier open cannot
  // replace a linked horoscope either.
  ++m_openSerial;
  if (horoscope) {
    setState(TImportHoroscopesLoadedState{{*horoscope}, {*horoscope}, {}});
    return readyFuture();
  }
  return openFile();
}

void ImportHoroscopesNotifier::_sortHoroscopes(QList<THoroscope>& horoscopes) {
  // Each name lowered once, and the records moved once: a file of a hundred thousand sorts in a blink.
  QList<QPair<QString, qsizetype>> keys;
  keys.reserve(horoscopes.size());
  for (qsizetype i = 0; i < horoscopes.size(); ++i) keys.append({horoscopes[i].name().toLower(), i});
  // Stable, so equal names stay in the order they were read: "bob", "Anna", "BOB" has the keys
  // (bob, 0), (anna, 1), (bob, 2) and comes out as Anna, bob, BOB.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    return QString::compare(a.first, b.first, Qt::CaseSensitive) < 0;
  });
  QList<THoroscope> sorted;
  sorted.reserve(horoscopes.size());
  // Each index occurs once in the keys, so no record is moved from twice.
  for (const auto& key : std::as_const(keys)) sorted.append(std::move(horoscopes[key.second]));
  horoscopes = std::move(sorted);
}

std::optional<ImportHoroscopesNotifier::TRead> ImportHoroscopesNotifier::readFiles(
    const QStringList& paths, const std::function<bool(double)>& progress) {
  TRead result;
  // An empty or missing file counts as one byte, which keeps the total above zero for the division
  // in the progress.
  const auto sizeOf = [](const QString& path) { return std::max<qint64>(QFileInfo(path).size(), 1); };
  qint64 totalBytes = 0;
  for (const QString& path : paths) totalBytes += sizeOf(path);
  // The bytes of the files already finished. With files of 100 and 300 bytes, the middle of the
  // second reports (100 + 150) / 400 = 0.625.
  qint64 before = 0;
  // Taken once, so that all records of one import are converted against the same moment.
  const TAstroDateTime now = TAstroDateTime::currentLocal();
  for (const QString& path : paths) {
    logger().domain().d(QStringLiteral("Reading file: ") + path);
    const bool finished = TAAFFileReader::read(
        path, result.summary,
        [&result, &now](TAAFData&& data) {
          // By its number: names are sealed wherever they are kept, and the log is not.
          result.horoscopes.append(horoscopeFromAAF(data, now));
          logger().domain().d(QStringLiteral("Loaded horoscope %1").arg(result.horoscopes.size()));
        },
        [&](qint64 done, qint64) { return !progress || progress(double(before + done) / double(totalBytes)); });
    // Stopping drops everything gathered, the files already finished included.
    if (!finished) return std::nullopt;
    before += sizeOf(path);
  }
  logger().domain().d(QStringLiteral("Loaded %1 horoscopes").arg(result.horoscopes.size()));
  _sortHoroscopes(result.horoscopes);
  return result;
}

QFuture<void> ImportHoroscopesNotifier::openFile() {
  // Taken before the work starts; a later open() or cancel() makes it differ from m_openSerial,
  // and the outcome is then not published.
  const quint64 serial = m_openSerial;
  return continueWhileAlive(
      m_errors->tryCallAsync([this] { return _openFiles(); },
                             {.onError =
                                  [this, serial](const std::exception_ptr& error, const QString&) {
                                    logger().domain().e(QStringLiteral("Error loading horoscopes from file: ") +
                                                        errorText(error));
                                    if (serial == m_openSerial) setState(TImportHoroscopesErrorState{kImportParseError});
                                  },
                              .reportToSentry = true}),
      this, [this, serial](const std::optional<std::optional<TRead>>& read) {
        // The inner optional is absent when the reading was stopped. A missing answer at either
        // level publishes nothing here.
        if (!read || !*read || serial != m_openSerial) return;
        const TRead& files = **read;
        setState(TImportHoroscopesLoadedState{files.horoscopes, files.horoscopes, files.summary});
      });
}

QFuture<std::optional<ImportHoroscopesNotifier::TRead>> ImportHoroscopesNotifier::_openFiles() {
  // Has to come before the split below, which would take such an address for a file path.
  if (m_file && m_file->startsWith(kImportContentScheme)) return _openContentSchemeFiles();
  if (!m_file || m_file->isEmpty()) {
    return continueWhileAlive(TFileDialogs::openFiles()(m_context, {QStringLiteral("AAF files"), QStringLiteral("aaf")}),
                              this, [this](const QStringList& paths) {
                                if (paths.isEmpty()) {
                                  setState(TImportHoroscopesErrorState{QStringLiteral("No file selected")});
                                  return readyFuture(std::optional<TRead>(TRead{}));
                                }
                                // Remembers the choice in the form the last line of this method
                                // splits again, such as "a.aaf|||b.aaf", so a further openFile()
                                // reads the same files without asking.
                                m_file = paths.join(kImportPathSeparator);
                                return readInBackground(paths);
                              })
        .unwrap();
  }
  return readInBackground(m_file->split(kImportPathSeparator));
}

QFuture<std::optional<ImportHoroscopesNotifier::TRead>> ImportHoroscopesNotifier::readInBackground(
    const QStringList& paths) {
  // Comes before the worker starts: both cancel() and the progress handler below act only in the
  // loading state.
  setState(TImportHoroscopesLoadingState{0.0});
  QFuture<std::optional<TRead>> reading = QtConcurrent::run([paths](QPromise<std::optional<TRead>>& promise) {
    // Progress values are whole numbers, so the fraction travels in thousandths: 0.625 is sent as
    // 625 and divided again by the handler.
    promise.setProgressRange(0, 1000);
    std::optional<TRead> read = readFiles(paths, [&promise](double done) {
      promise.setProgressValue(int(done * 1000));
      // This answer is how a cancel reaches the file reader. readFiles() then returns nothing and
      // the promise ends without a result.
      return !promise.isCanceled();
    });
    if (read) promise.addResult(std::move(read));
  });
  m_reading = reading;
  const quint64 serial = m_openSerial;
  auto* watcher = new QFutureWatcher<std::optional<TRead>>(this);
  // A progress signal can still be queued when the reading is cancelled, replaced or done. Without
  // the two tests it would put the loading state over an offer or an error.
  connect(watcher, &QFutureWatcherBase::progressValueChanged, this, [this, serial](int value) {
    if (serial == m_openSerial && std::holds_alternative<TImportHoroscopesLoadingState>(state()))
      setState(TImportHoroscopesLoadingState{value / 1000.0});
  });
  connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
  // Set only after the signals are connected, so that a very short reading cannot finish unnoticed
  // and leave the watcher undeleted until the notifier goes.
  watcher->setFuture(reading);
  // A cancelled reading offers nothing; cancel() has published that already.
  return continueWhileAlive(finishedOnUiThread(reading), this, [this, serial](QFuture<std::optional<TRead>> done) {
    // The finished reading is let go, so that the offer is the only holder of its records, freed with it.
    if (serial == m_openSerial) m_reading = {};
    // Looked at before isCanceled(), because a future that failed counts as cancelled too and its
    // error would pass for a quiet stop.
    if (const std::exception_ptr error = errorOf(done)) std::rethrow_exception(error);
    // result() needs a result to be there, and a stopped reading adds none.
    if (done.isCanceled() || done.resultCount() == 0) return std::optional<TRead>();
    return done.result();
  });
}

QFuture<std::optional<ImportHoroscopesNotifier::TRead>> ImportHoroscopesNotifier::_openContentSchemeFiles() {
  // Content addresses come from a document provider, which this platform does not have.
  return failedFuture<std::optional<TRead>>(
      std::runtime_error("Content links cannot be read on this platform: " + m_file->toStdString()));
}

void ImportHoroscopesNotifier::cancel() {
  const auto* loading = std::get_if<TImportHoroscopesLoadingState>(&state());
  if (!loading) return;
  // Storing is only flagged here: the write callback sees the flag at its next report and answers
  // false, and the offer returns once the store has answered. A reading, in contrast, gives way at
  // once to an empty offer.
  if (loading->storing) {
    m_storingCancelled = true;
    return;
  }
  // A default-made future counts as finished, so this does nothing before a first reading has
  // started.
  if (!m_reading.isFinished()) m_reading.cancel();
  ++m_openSerial;
  logger().domain().d(QStringLiteral("Import cancelled while reading"));
  setState(TImportHoroscopesLoadedState{});
}

void ImportHoroscopesNotifier::toggleSelectHoroscope(const THoroscope& horoscope) {
  const auto* loaded = std::get_if<TImportHoroscopesLoadedState>(&state());
  if (!loaded) return;
  QList<THoroscope> selected = loaded->selectedHoroscopes;
  // Picks are matched by equality, not by position. A horoscope picked again after being removed
  // goes to the end.
  const qsizetype index = selected.indexOf(horoscope);
  if (index >= 0) selected.removeAt(index);
  else selected.append(horoscope);
  setState(loaded->copyWith(std::move(selected)));
}

QFuture<bool> ImportHoroscopesNotifier::importHoroscopes(HoroscopeNotifier* horoscopes, const QString& userId) {
  const auto* loaded = std::get_if<TImportHoroscopesLoadedState>(&state());
  if (!loaded || !horoscopes) return readyFuture(false);
  // A copy, because the setState() below replaces the state that `loaded` points into. It also
  // keeps the picks for the case that storing is cancelled.
  TImportHoroscopesLoadedState offer = *loaded;
  // The rows are stored under the signed-in user whatever the records say: the picks go as they are, without
  // a copy of each for the user id.
  logger().domain().d(QStringLiteral("Importing %1 horoscopes for %2").arg(offer.selectedHoroscopes.size())
                          .arg(userId.isEmpty() ? QStringLiteral("the guest") : QStringLiteral("the account")));
  // An earlier cancelled import leaves this set, and the first progress report would then stop the
  // new one.
  m_storingCancelled = false;
  setState(TImportHoroscopesLoadingState{0.0, true});
  // All or none in one transaction, so that a cancelled or failed import leaves the stored horoscopes as they
  // were; the store shows its own failure.
  return continueWhileAlive(
      horoscopes->addHoroscopes(offer.selectedHoroscopes,
                                [self = QPointer(this)](qsizetype written, qsizetype total) {
                                  // The store may still report after this object is gone; the
                                  // guarded pointer then turns the report into a stop.
                                  if (!self || self->m_storingCancelled) return false;
                                  self->setState(TImportHoroscopesLoadingState{double(written) / double(total), true});
                                  return true;
                                }),
      this, [this, offer](const std::optional<bool>& stored) mutable {
        // Three outcomes: absent means that storing failed, false that it was cancelled, true that
        // every pick is stored. Only a cancel brings the offer back with its picks.
        if (!stored) {
          logger().domain().e(QStringLiteral("Error importing horoscopes: %1 horoscopes were not stored")
                                  .arg(offer.selectedHoroscopes.size()));
          setState(TImportHoroscopesErrorState{kImportError});
          return false;
        }
        if (!*stored) {
          logger().domain().d(QStringLiteral("Import cancelled, nothing stored"));
          setState(offer);
          return false;
        }
        m_errors->sendInfo(TTranslatable(TImportHoroscopesViewStrings::imported)
                               .applyArgs({{QStringLiteral("count"), offer.selectedHoroscopes.size()}}));
        setState(TImportHoroscopesSuccessState{});
        // The exchange empties the closure's own copy, so that the worker and not this thread can
        // be the last to hold the records.
        importReleaseOnWorker(std::exchange(offer, {}));
        return true;
      });
}

const TProvider<ImportHoroscopesNotifier> importHoroscopesProvider{
    "importHoroscopesProvider", [](TServiceContainer& container) {
      return std::make_shared<ImportHoroscopesNotifier>(container.readShared(errorServiceProvider));
    }};
