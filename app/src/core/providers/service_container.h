// The service container: typed providers resolved to one lazily built instance each.
#pragma once

#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class TServiceContainer;

// Thrown when a provider that must be supplied at creation was not.
class TUnsupportedOperationError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// One entry handed to the container at creation: a provider bound to an already built value.
struct TProviderOverride {
  const void* provider;
  std::shared_ptr<void> value;
};

// A named accessor. Without a build function the value must be supplied when the container is created.
template <class T>
struct TProvider {
  using Value = T;
  using Build = std::function<std::shared_ptr<T>(TServiceContainer&)>;

  const char* name;
  Build build;

  TProviderOverride overrideWith(std::shared_ptr<T> value) const {
    return {this, std::static_pointer_cast<void>(std::move(value))};
  }
};

class TServiceContainer {
 public:
  TServiceContainer() = default;
  explicit TServiceContainer(std::initializer_list<TProviderOverride> overrides);
  explicit TServiceContainer(const std::vector<TProviderOverride>& overrides);
  TServiceContainer(const TServiceContainer&) = delete;
  TServiceContainer& operator=(const TServiceContainer&) = delete;

  // The provider's value, built on first read and kept for the container's life.
  template <class T>
  T& read(const TProvider<T>& provider) {
    return *readShared(provider);
  }

  template <class T>
  std::shared_ptr<T> readShared(const TProvider<T>& provider) {
    if (auto it = m_values.find(&provider); it != m_values.end()) return std::static_pointer_cast<T>(it->second);
    if (!provider.build) {
      throw TUnsupportedOperationError(
          std::string(provider.name) +
          " must be supplied (overridden) when the service container is created.");
    }
    if (!m_building.insert(&provider).second) {
      throw std::logic_error(std::string(provider.name) + " depends on itself");
    }
    std::shared_ptr<T> value;
    try {
      value = provider.build(*this);
    } catch (...) {
      m_building.erase(&provider);
      throw;
    }
    m_building.erase(&provider);
    m_values[&provider] = value;
    return value;
  }

  template <class T>
  bool has(const TProvider<T>& provider) const {
    return m_values.count(&provider) > 0;
  }

  // Binds a value after creation (test set-ups and late-built services).
  void add(const TProviderOverride& entry) { m_values[entry.provider] = entry.value; }

 private:
  std::unordered_map<const void*, std::shared_ptr<void>> m_values;
  std::unordered_set<const void*> m_building;
};

// The one container of the run; absent until the end of start-up.
TServiceContainer* globalContainer();
bool hasGlobalContainer();
TServiceContainer& requireGlobalContainer();
void setGlobalContainer(std::unique_ptr<TServiceContainer> container);

// Reads a provider from the global container.
template <class T>
T& readProvider(const TProvider<T>& provider) {
  return requireGlobalContainer().read(provider);
}
