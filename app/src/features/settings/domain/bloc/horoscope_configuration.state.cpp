/*
 * Both helpers go through the one constructor, so no state lacks a fresh serial, modified flag or
 * creation time.
 */
#include "features/settings/domain/bloc/horoscope_configuration.state.h"

// The modified flag is computed from the members, since the parameters have been moved from by
// then; this relies on both being declared before isModified.
THoroscopeConfigurationState::THoroscopeConfigurationState(QList<THoroscopeConfiguration> list,
                                                           THoroscopeConfiguration current, Kind stateKind)
    : serial(nextSettingsStateSerial()),
      kind(stateKind),
      configurationList(std::move(list)),
      currentConfiguration(std::move(current)),
      isModified(isModifiedAgainst(configurationList, currentConfiguration)),
      createdAt(QDateTime::currentDateTime()) {}

THoroscopeConfigurationState THoroscopeConfigurationState::defaults(const THoroscopeConfiguration& builtIn) {
  return {{builtIn}, builtIn, Kind::defaults};
}

THoroscopeConfigurationState THoroscopeConfigurationState::copyWith(
    std::optional<QList<THoroscopeConfiguration>> list, std::optional<THoroscopeConfiguration> current) const {
  return {list ? std::move(*list) : configurationList, current ? std::move(*current) : currentConfiguration};
}
