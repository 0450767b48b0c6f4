/*
 * Answers which configuration and theme are current by calling an installed source, or by copying
 * the built-in when none is set. Nothing is cached, so a source is asked again on each call.
 */
#include "astro/settings/current_settings.h"

#include "astro/settings/default_configuration.h"
#include "astro/settings/default_theme.h"

namespace {
std::function<THoroscopeConfiguration()>& configurationSource() {
  // A function-local static exists from its first use, so a source can be installed even during
  // static initialisation.
  static std::function<THoroscopeConfiguration()> source;
  return source;
}
std::function<THoroscopeTheme()>& themeSource() {
  static std::function<THoroscopeTheme()> source;
  return source;
}
}  // namespace

THoroscopeConfiguration currentHoroscopeConfiguration() {
  const auto& source = configurationSource();
  return source ? source() : defaultHoroscopeConfiguration();
}

THoroscopeTheme currentHoroscopeTheme() {
  const auto& source = themeSource();
  return source ? source() : defaultHoroscopeThemeLight();
}

void setCurrentHoroscopeConfigurationSource(std::function<THoroscopeConfiguration()> source) {
  configurationSource() = std::move(source);
}

void setCurrentHoroscopeThemeSource(std::function<THoroscopeTheme()> source) { themeSource() = std::move(source); }
