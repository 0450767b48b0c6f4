/*
 * Keeps the run's single container in a function-local static, which is created on first access
 * and stays null until setGlobalContainer fills it.
 */
#include "core/providers/service_container.h"

#include <QCoreApplication>

namespace {
std::unique_ptr<TServiceContainer>& global() {
  static std::unique_ptr<TServiceContainer> container;
  return container;
}
}  // namespace

TServiceContainer::TServiceContainer(std::initializer_list<TProviderOverride> overrides) {
  // Keys are provider addresses, so when a provider is listed twice the later entry wins.
  for (const auto& entry : overrides) m_values[entry.provider] = entry.value;
}

TServiceContainer::TServiceContainer(const std::vector<TProviderOverride>& overrides) {
  for (const auto& entry : overrides) m_values[entry.provider] = entry.value;
}

TServiceContainer* globalContainer() { return global().get(); }
bool hasGlobalContainer() { return static_cast<bool>(global()); }

TServiceContainer& requireGlobalContainer() {
  if (!global()) throw std::logic_error("The service container is used before start-up created it");
  return *global();
}

void setGlobalContainer(std::unique_ptr<TServiceContainer> container) {
  // The services are Qt objects and must not outlive the application: it takes the container down with it.
  static bool releasedWithApplication = false;
  // Registered at most once, and only when an application already exists; the routine resets
  // whichever container is current at shutdown, so replacing the container needs no second
  // registration.
  if (container && !releasedWithApplication && QCoreApplication::instance()) {
    releasedWithApplication = true;
    qAddPostRoutine([] { global().reset(); });
  }
  global() = std::move(container);
}
