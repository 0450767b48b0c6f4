// Gathers the horoscopes offered for import (one from a link, or those of AAF files the user chose), keeps
// the user's pick and stores the picked ones through the horoscope list's state holder. Success is published
// only once every picked horoscope is stored.
#pragma once

#include <QFuture>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "core/providers/service_container.h"
#include "core/utils/notifier.h"
#include "features/import_export/domain/bloc/import_horoscopes.state.h"

class TErrorService;
class QWidget;

class ImportHoroscopesNotifier : public TNotifier<TImportHoroscopesState> {
  Q_OBJECT
 public:
  explicit ImportHoroscopesNotifier(std::shared_ptr<TErrorService> errors, QObject* parent = nullptr);
  ~ImportHoroscopesNotifier() override;

  static TImportHoroscopesState build() { return TImportHoroscopesLoadingState{}; }

  // With a horoscope it alone is offered, picked; otherwise the files of the reference are read, or with no
  // reference the files the user picks in the open dialog (shown over `context`).
  QFuture<void> open(const std::optional<QString>& file, const std::optional<THoroscope>& horoscope,
                     QWidget* context = nullptr);
  QFuture<void> openFile();
  void toggleSelectHoroscope(const THoroscope& horoscope);
  // Stores the picked horoscopes under the user id, all or none in one transaction; the answer tells whether
  // they were stored (false when cancelled).
  QFuture<bool> importHoroscopes(HoroscopeNotifier* horoscopes, const QString& userId);
  // Stops the reading (nothing is offered) or the storing (rolled back: nothing is stored, the picks stay on
  // offer).
  void cancel();

  // Sorted by name without regard to case, by character code.
  static void _sortHoroscopes(QList<THoroscope>& horoscopes);

  // What the files gave: the horoscopes, sorted, and what was read, skipped and kept at the file's offset.
  struct TRead {
    QList<THoroscope> horoscopes;
    TAAFReadSummary summary;
  };
  // Reads the files one after another, line by line; `progress` as TAAFFileReader's, over all the files.
  // Throws when one cannot be read; absent when stopped.
  static std::optional<TRead> readFiles(const QStringList& paths, const std::function<bool(double)>& progress = {});

  const std::optional<QString>& fileReference() const { return m_file; }

 private:
  QFuture<std::optional<TRead>> _openFiles();
  QFuture<std::optional<TRead>> _openContentSchemeFiles();
  // On a worker, publishing the progress.
  QFuture<std::optional<TRead>> readInBackground(const QStringList& paths);

  std::shared_ptr<TErrorService> m_errors;
  std::optional<QString> m_file;
  std::optional<THoroscope> m_linkHoroscope;
  QPointer<QWidget> m_context;
  // A later open replaces the content of an earlier one that is still reading.
  quint64 m_openSerial = 0;
  QFuture<std::optional<TRead>> m_reading;
  bool m_storingCancelled = false;
  std::optional<TImportHoroscopesLoadedState> m_storing;  // the offer while its picks are stored
};

extern const TProvider<ImportHoroscopesNotifier> importHoroscopesProvider;
