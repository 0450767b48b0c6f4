/*
 * Keeps the program's one global service container and fills a new container from its overrides.
 * Code that may run before setGlobalContainer has to ask hasGlobalContainer first, because
 * requireGlobalContainer throws until then.
 */
#include "providers/service_container.h"

namespace {
std::unique_ptr<TServiceContainer>& global() {
  static std::unique_ptr<TServiceContainer> container;
  return container;
}
}  // namespace

TServiceContainer::TServiceContainer(std::initializer_list<TProviderOverride> overrides) {
  // When a provider is listed twice, the later entry wins.
  for (const auto& entry : overrides) m_values[entry.provider] = entry.value;
}

TServiceContainer* globalContainer() { return global().get(); }
bool hasGlobalContainer() { return static_cast<bool>(global()); }

TServiceContainer& requireGlobalContainer() {
  if (!global()) throw std::logic_error("The service container is used before start-up created it");
  return *global();
}

// The previous container is destroyed here, so references obtained from it must no longer be used.
void setGlobalContainer(std::unique_ptr<TServiceContainer> container) { global() = std::move(container); }
