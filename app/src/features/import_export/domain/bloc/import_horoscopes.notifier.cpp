#include "features/import_export/domain/bloc/import_horoscopes.notifier.h"

#include <QFile>
#include <QStringDecoder>
#include <QWidget>
#include <algorithm>
#include <stdexcept>

#include "core/errors/error.service.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/import_export/data/aaf_data.model.h"
#include "uikit/widgets/file_dialogs.h"

namespace {

const QString kImportParseError = QStringLiteral("import_parse_error");
const QString kImportError = QStringLiteral("import_error");
const QString kImportContentScheme = QStringLiteral("content://");
const QString kImportPathSeparator = QStringLiteral("|||");

}  // namespace

ImportHoroscopesNotifier::ImportHoroscopesNotifier(std::shared_ptr<TErrorService> errors, QObject* parent)
    : TNotifier(build(), parent), m_errors(std::move(errors)) {}

QFuture<void> ImportHoroscopesNotifier::open(const std::optional<QString>& file,
                                             const std::optional<THoroscope>& horoscope, QWidget* context) {
  m_file = file;
  m_linkHoroscope = horoscope;
  m_context = context;
  ++m_openSerial;
  if (horoscope) {
    setState(TImportHoroscopesLoadedState{{*horoscope}, {*horoscope}});
    return readyFuture();
  }
  return openFile();
}

QString ImportHoroscopesNotifier::decodeUtf8(const QByteArray& bytes, const QString& source) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) throw std::runtime_error("The file is not UTF-8 text: " + source.toStdString());
  return text;
}

void ImportHoroscopesNotifier::_sortHoroscopes(QList<THoroscope>& horoscopes) {
  std::stable_sort(horoscopes.begin(), horoscopes.end(), [](const THoroscope& a, const THoroscope& b) {
    return QString::compare(a.name().toLower(), b.name().toLower(), Qt::CaseSensitive) < 0;
  });
}

QList<THoroscope> ImportHoroscopesNotifier::horoscopesOfTexts(const QStringList& texts) {
  QList<THoroscope> horoscopes;
  for (const QString& text : texts) {
    for (const TAAFData& data : TAAFData::fromAAF(text)) {
      THoroscope horoscope = THoroscope::fromAAF(data);
      logger().domain().d(QStringLiteral("Loaded horoscope: ") + horoscope.name() + QLatin1Char(' ') +
                          horoscope.lastName().value_or(QString()));
      horoscopes.append(std::move(horoscope));
    }
  }
  logger().domain().d(QStringLiteral("Loaded %1 horoscopes").arg(horoscopes.size()));
  _sortHoroscopes(horoscopes);
  return horoscopes;
}

QFuture<void> ImportHoroscopesNotifier::openFile() {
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
      this, [this, serial](const std::optional<QStringList>& texts) {
        if (!texts || serial != m_openSerial) return;
        QList<THoroscope> horoscopes = horoscopesOfTexts(*texts);
        setState(TImportHoroscopesLoadedState{horoscopes, horoscopes});
      });
}

QFuture<QStringList> ImportHoroscopesNotifier::_openFiles() {
  if (m_file && m_file->startsWith(kImportContentScheme)) return _openContentSchemeFiles();
  if (!m_file || m_file->isEmpty()) {
    return continueWhileAlive(TFileDialogs::openFiles()(m_context, {QStringLiteral("AAF files"), QStringLiteral("aaf")}),
                              this, [this](const QStringList& paths) {
                                if (paths.isEmpty()) {
                                  setState(TImportHoroscopesErrorState{QStringLiteral("No file selected")});
                                  return QStringList();
                                }
                                m_file = paths.join(kImportPathSeparator);
                                return readFiles(paths);
                              });
  }
  return guarded<QStringList>([&] { return readyFuture(readFiles(m_file->split(kImportPathSeparator))); });
}

QStringList ImportHoroscopesNotifier::readFiles(const QStringList& paths) {
  QStringList texts;
  for (const QString& path : paths) {
    logger().domain().d(QStringLiteral("Reading file: ") + path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(("Cannot read " + path + ": " + file.errorString()).toStdString());
    texts << decodeUtf8(file.readAll(), path);
  }
  return texts;
}

QFuture<QStringList> ImportHoroscopesNotifier::_openContentSchemeFiles() {
  // Content addresses come from a document provider, which this platform does not have.
  return failedFuture<QStringList>(std::runtime_error("Content links cannot be read on this platform: " + m_file->toStdString()));
}

void ImportHoroscopesNotifier::toggleSelectHoroscope(const THoroscope& horoscope) {
  const auto* loaded = std::get_if<TImportHoroscopesLoadedState>(&state());
  if (!loaded) return;
  QList<THoroscope> selected = loaded->selectedHoroscopes;
  const qsizetype index = selected.indexOf(horoscope);
  if (index >= 0) selected.removeAt(index);
  else selected.append(horoscope);
  setState(loaded->copyWith(std::move(selected)));
}

QFuture<bool> ImportHoroscopesNotifier::importHoroscopes(HoroscopeNotifier* horoscopeBloc, const QString& userId) {
  const auto* loaded = std::get_if<TImportHoroscopesLoadedState>(&state());
  if (!loaded || !horoscopeBloc) return readyFuture(false);
  const QList<THoroscope> selected = loaded->selectedHoroscopes;
  logger().domain().d(QStringLiteral("Importing %1 horoscopes").arg(selected.size()));
  const auto fail = [this](const QString& error) {
    logger().domain().e(QStringLiteral("Error importing horoscopes: ") + error);
    setState(TImportHoroscopesErrorState{kImportError});
    return false;
  };
  QList<QFuture<bool>> additions;
  const bool started = m_errors->tryCall(
      [&] {
        for (const THoroscope& horoscope : selected)
          additions << horoscopeBloc->addHoroscope(horoscope.copyWith({.userId = userId}));
      },
      {.onError = [&](const std::exception_ptr& error, const QString&) { fail(errorText(error)); }, .reportToSentry = true});
  if (!started) return readyFuture(false);
  // Each addition shows its own failure; the import counts as done only when every one is stored.
  return continueWhileAlive(QtFuture::whenAll(additions.begin(), additions.end()), this,
                            [this, fail](const QList<QFuture<bool>>& done) {
                              qsizetype stored = 0;
                              for (QFuture<bool> addition : done)
                                if (!addition.isCanceled() && addition.resultCount() > 0 && addition.result()) ++stored;
                              if (stored != done.size())
                                return fail(QStringLiteral("%1 of %2 horoscopes were not stored").arg(done.size() - stored).arg(done.size()));
                              setState(TImportHoroscopesSuccessState{});
                              return true;
                            });
}

const TProvider<ImportHoroscopesNotifier> importHoroscopesProvider{
    "importHoroscopesProvider", [](TServiceContainer& container) {
      return std::make_shared<ImportHoroscopesNotifier>(container.readShared(errorServiceProvider));
    }};
