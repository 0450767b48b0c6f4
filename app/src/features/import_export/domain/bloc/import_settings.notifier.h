// Fetches a configuration or theme someone shared by its id and stores a copy of it, under a new id and the
// name the user chose, as the user's own. The holders outlive the import pages.
#pragma once

#include <QFuture>
#include <memory>
#include <optional>

#include "core/providers/service_container.h"
#include "core/utils/notifier.h"
#include "features/import_export/domain/bloc/import_settings.state.h"

class TErrorService;

template <class Kind>
class TImportSettingsNotifier : public TNotifier<TImportSettingsState<Kind>> {
 public:
  using Record = typename Kind::Record;
  using State = TImportSettingsState<Kind>;

  TImportSettingsNotifier(std::shared_ptr<typename Kind::Repository> repository, std::shared_ptr<TErrorService> errors,
                          QObject* parent = nullptr);

  static State build() { return TImportSettingsLoadingState<Kind>{}; }

  // Fetches the shared record and publishes it, or the error. Without an id nothing is asked. A later open
  // wins over an earlier one still fetching; the state changes only when the fetch has finished.
  QFuture<void> open(const std::optional<QString>& id);
  // Only in the loaded state: stores the copy under a new id and that name; it is not made current.
  QFuture<void> importRecord(const QString& name);

  const std::optional<QString>& openedId() const { return m_id; }

 private:
  std::shared_ptr<typename Kind::Repository> m_repository;
  std::shared_ptr<TErrorService> m_errors;
  std::optional<QString> m_id;
  quint64 m_openSerial = 0;
};

class ImportConfigurationNotifier : public TImportSettingsNotifier<TImportConfigurationKind> {
  Q_OBJECT
 public:
  using TImportSettingsNotifier::TImportSettingsNotifier;
  QFuture<void> importConfiguration(const QString& name) { return importRecord(name); }
  const std::optional<QString>& configurationId() const { return openedId(); }
};

class ImportThemeNotifier : public TImportSettingsNotifier<TImportThemeKind> {
  Q_OBJECT
 public:
  using TImportSettingsNotifier::TImportSettingsNotifier;
  QFuture<void> importTheme(const QString& name) { return importRecord(name); }
  const std::optional<QString>& themeId() const { return openedId(); }
};

extern const TProvider<ImportConfigurationNotifier> importConfigurationProvider;
extern const TProvider<ImportThemeNotifier> importThemeProvider;
