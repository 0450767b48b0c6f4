/*
 * Fetches a shared configuration or theme by its id, offers it, and stores a copy of it under a
 * new id and a chosen name. One template serves both: the kind supplies the record type, the
 * repository calls and the texts, while the template keeps the order of states. importRecord()
 * works only from the loaded state that open() reaches, and each open() makes the answers to
 * earlier ones stale.
 */
#include "features/import_export/domain/bloc/import_settings.notifier.h"

#include <QUuid>

#include "core/errors/error.service.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/settings/settings.h"

QFuture<std::optional<THoroscopeConfiguration>> TImportConfigurationKind::fetch(Repository& repository, const QString& id) {
  return repository.fetchPublicConfigurationById(id);
}

QFuture<void> TImportConfigurationKind::store(Repository& repository, const Record& record) {
  return repository.createConfiguration(record);
}

QFuture<std::optional<THoroscopeTheme>> TImportThemeKind::fetch(Repository& repository, const QString& id) {
  return repository.fetchPublicThemeById(id);
}

QFuture<void> TImportThemeKind::store(Repository& repository, const Record& record) { return repository.createTheme(record); }

template <class Kind>
TImportSettingsNotifier<Kind>::TImportSettingsNotifier(std::shared_ptr<typename Kind::Repository> repository,
                                                       std::shared_ptr<TErrorService> errors, QObject* parent)
    : TNotifier<State>(build(), parent), m_repository(std::move(repository)), m_errors(std::move(errors)) {}

template <class Kind>
QFuture<void> TImportSettingsNotifier<Kind>::open(const std::optional<QString>& id) {
  m_id = id;
  // Raised even when the id turns out to be missing, so that a fetch still under way from an
  // earlier open cannot replace the error shown for this one.
  const quint64 serial = ++m_openSerial;
  if (!id || id->isEmpty()) {
    this->setState(TImportSettingsErrorState<Kind>{Kind::Strings::error_invalid_link});
    return readyFuture();
  }
  // Held by value for the closure, since `id` is only a reference to something of the caller's.
  const QString wanted = *id;
  auto fetched = m_errors->tryCallAsync(
      [this, wanted] { return Kind::fetch(*m_repository, wanted); },
      TTryCallAsyncOptions<std::optional<Record>>{
          .onError =
              [this, serial](const std::exception_ptr& error, const QString&) {
                logger().domain().e(QStringLiteral("Error loading shared %1: %2").arg(QLatin1String(Kind::noun), errorText(error)));
                // The error of an overtaken fetch is logged but not shown.
                if (serial == m_openSerial) this->setState(TImportSettingsErrorState<Kind>{Kind::Strings::error});
              },
          .reportToSentry = false});
  return continueWhileAlive(fetched, this, [this, serial](const std::optional<std::optional<Record>>& answer) {
    // The two levels differ: without an outer answer nothing is published here, while an answer
    // holding no record means that the id was not found.
    if (!answer || serial != m_openSerial) return;
    if (!*answer) this->setState(TImportSettingsErrorState<Kind>{Kind::Strings::error_not_found});
    else this->setState(TImportSettingsLoadedState<Kind>{**answer});
  });
}

template <class Kind>
QFuture<void> TImportSettingsNotifier<Kind>::importRecord(const QString& name) {
  const auto* loaded = std::get_if<TImportSettingsLoadedState<Kind>>(&this->state());
  // Nothing is stored before a record is loaded, nor after an error or a finished import, as those
  // states replace the loaded one.
  if (!loaded) return readyFuture();
  // The copy keeps every setting (and a theme its lightness); only the id and the name are its own.
  const Record copy = loaded->record.copyWith(QUuid::createUuid().toString(QUuid::WithoutBraces), name);
  auto stored = m_errors->tryCallAsync(
      [this, copy] { return Kind::store(*m_repository, copy); },
      TTryCallAsyncOptions<void>{.onError =
                                     [this](const std::exception_ptr& error, const QString&) {
                                       logger().domain().e(QStringLiteral("Error importing %1: %2")
                                                               .arg(QLatin1String(Kind::noun), errorText(error)));
                                       this->setState(TImportSettingsErrorState<Kind>{Kind::Strings::error});
                                     },
                                 .reportToSentry = true});
  // When storing fails, `done` is false and the error state published by the handler above stays.
  return continueWhileAlive(stored, this, [this](bool done) {
    if (done) this->setState(TImportSettingsSuccessState<Kind>{});
  });
}

// The template's member bodies are in this source file, so other files can link only against the
// kinds instantiated here; a further kind needs its own line.
template class TImportSettingsNotifier<TImportConfigurationKind>;
template class TImportSettingsNotifier<TImportThemeKind>;

const TProvider<ImportConfigurationNotifier> importConfigurationProvider{
    "importConfigurationProvider", [](TServiceContainer& container) {
      return std::make_shared<ImportConfigurationNotifier>(container.readShared(horoscopeConfigurationRepositoryProvider),
                                                           container.readShared(errorServiceProvider));
    }};

const TProvider<ImportThemeNotifier> importThemeProvider{
    "importThemeProvider", [](TServiceContainer& container) {
      return std::make_shared<ImportThemeNotifier>(container.readShared(horoscopeThemeRepositoryProvider),
                                                   container.readShared(errorServiceProvider));
    }};
