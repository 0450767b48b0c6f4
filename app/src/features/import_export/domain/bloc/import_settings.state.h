// The states of the configuration and theme import: loading, the shared record fetched, an error text, or
// stored. The two imports are twins; a kind names the record, its texts and its repository.
#pragma once

#include <QFuture>
#include <QString>
#include <optional>
#include <variant>

#include "astro/settings/horoscope_settings.h"
#include "features/import_export/ui/import_settings_view.strings.h"

// Describes an import of shared settings as one value with four alternatives, written once as
// templates over a kind. The two kind structs at the end of the chain supply the types and the
// fetch and store calls, so that TImportSettingsNotifier can run the same steps for a
// configuration and a theme. The repositories are only forward declared, as the kinds need no more
// than references to them here.
class THoroscopeConfigurationRepository;
class THoroscopeThemeRepository;

template <class Kind>
struct TImportSettingsLoadingState {
  bool operator==(const TImportSettingsLoadingState&) const = default;
};

// Equality compares the records, so a Record type must itself be comparable with ==.
template <class Kind>
struct TImportSettingsLoadedState {
  typename Kind::Record record;
  bool operator==(const TImportSettingsLoadedState&) const = default;
};

template <class Kind>
struct TImportSettingsErrorState {
  typename Kind::Strings error;
  bool operator==(const TImportSettingsErrorState&) const = default;
};

template <class Kind>
struct TImportSettingsSuccessState {
  bool operator==(const TImportSettingsSuccessState&) const = default;
};

// Loading stands first, so a default-constructed state is loading. Two states are equal when they
// hold the same alternative with equal content; loading and success carry no content and equal
// themselves.
template <class Kind>
using TImportSettingsState = std::variant<TImportSettingsLoadingState<Kind>, TImportSettingsLoadedState<Kind>,
                                          TImportSettingsErrorState<Kind>, TImportSettingsSuccessState<Kind>>;

// The state and notifier templates reach Record, Strings and Repository by these names, so a
// further kind must declare them too.
struct TImportConfigurationKind {
  using Record = THoroscopeConfiguration;
  using Strings = TImportConfigurationViewStrings;
  using Repository = THoroscopeConfigurationRepository;
  static constexpr const char* noun = "configuration";
  // The answer is optional: a caller has to check that it holds a record before using it.
  static QFuture<std::optional<Record>> fetch(Repository& repository, const QString& id);
  static QFuture<void> store(Repository& repository, const Record& record);
};

struct TImportThemeKind {
  using Record = THoroscopeTheme;
  using Strings = TImportThemeViewStrings;
  using Repository = THoroscopeThemeRepository;
  static constexpr const char* noun = "theme";
  static QFuture<std::optional<Record>> fetch(Repository& repository, const QString& id);
  static QFuture<void> store(Repository& repository, const Record& record);
};

using TImportConfigurationLoadingState = TImportSettingsLoadingState<TImportConfigurationKind>;
using TImportConfigurationLoadedState = TImportSettingsLoadedState<TImportConfigurationKind>;
using TImportConfigurationErrorState = TImportSettingsErrorState<TImportConfigurationKind>;
using TImportConfigurationSuccessState = TImportSettingsSuccessState<TImportConfigurationKind>;
using TImportConfigurationState = TImportSettingsState<TImportConfigurationKind>;

using TImportThemeLoadingState = TImportSettingsLoadingState<TImportThemeKind>;
using TImportThemeLoadedState = TImportSettingsLoadedState<TImportThemeKind>;
using TImportThemeErrorState = TImportSettingsErrorState<TImportThemeKind>;
using TImportThemeSuccessState = TImportSettingsSuccessState<TImportThemeKind>;
using TImportThemeState = TImportSettingsState<TImportThemeKind>;
