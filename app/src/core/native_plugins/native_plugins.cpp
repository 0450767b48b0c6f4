/*
 * Keeps one registrar per name in a list searched from the front, in the order of first request.
 */
#include "core/native_plugins/native_plugins.h"

// Registrars are held by pointer, so a returned reference stays valid when the list grows.
TPluginRegistrar& TPluginRegistry::registrarFor(const QString& name) {
  for (const auto& registrar : m_registrars)
    if (registrar->name() == name) return *registrar;
  return *m_registrars.emplace_back(std::make_unique<TPluginRegistrar>(name));
}

QStringList TPluginRegistry::requested() const {
  QStringList names;
  for (const auto& registrar : m_registrars) names.append(registrar->name());
  return names;
}

QStringList TPluginRegistry::registered() const {
  QStringList names;
  for (const auto& registrar : m_registrars)
    if (registrar->plugin()) names.append(registrar->name());
  return names;
}

TPluginRegistry& nativePlugins() {
  static TPluginRegistry registry;
  return registry;
}
