// Gathers the horoscopes offered for import (one from a link, or those of AAF files the user chose), keeps
// the user's pick and stores the picked ones through the horoscope list's state holder. Success is published
// only once every picked horoscope is stored.
#pragma once

#include <QFuture>
#include <QPointer>
#include <QStringList>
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

  static TImportHoroscopesState build() { return TImportHoroscopesLoadingState{}; }

  // With a horoscope it alone is offered, picked; otherwise the files of the reference are read, or with no
  // reference the files the user picks in the open dialog (shown over `context`).
  QFuture<void> open(const std::optional<QString>& file, const std::optional<THoroscope>& horoscope,
                     QWidget* context = nullptr);
  QFuture<void> openFile();
  void toggleSelectHoroscope(const THoroscope& horoscope);
  // Stores the picked horoscopes under the user id; the answer tells whether all of them were stored.
  QFuture<bool> importHoroscopes(HoroscopeNotifier* horoscopeBloc, const QString& userId);

  // Sorted by name without regard to case, by character code.
  static void _sortHoroscopes(QList<THoroscope>& horoscopes);
  // The horoscopes of the AAF texts, sorted.
  static QList<THoroscope> horoscopesOfTexts(const QStringList& texts);
  // A file's bytes as text; throws when they are not UTF-8.
  static QString decodeUtf8(const QByteArray& bytes, const QString& source);

  const std::optional<QString>& fileReference() const { return m_file; }

 private:
  QFuture<QStringList> _openFiles();
  QFuture<QStringList> _openContentSchemeFiles();
  // Each file whole, in order; throws when one cannot be read or is not UTF-8.
  static QStringList readFiles(const QStringList& paths);

  std::shared_ptr<TErrorService> m_errors;
  std::optional<QString> m_file;
  std::optional<THoroscope> m_linkHoroscope;
  QPointer<QWidget> m_context;
  // A later open replaces the content of an earlier one that is still reading.
  quint64 m_openSerial = 0;
};

extern const TProvider<ImportHoroscopesNotifier> importHoroscopesProvider;
