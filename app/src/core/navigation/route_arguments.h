// What a navigation hands to the page it opens. Each route that takes arguments has one struct naming the
// route and holding the values, field by field; a field that the route cannot do without is `TRequired`, so
// code that opens the route and leaves it out does not compile. A location opened as a link carries none.
#pragma once

#include <QString>
#include <concepts>
#include <memory>
#include <string_view>
#include <utility>

// A field that must be given: it has no default, so braces that leave it out do not compile.
template <class T>
class TRequired {
 public:
  TRequired() = delete;
  template <class U>
    requires std::constructible_from<T, U&&>
  TRequired(U&& value) : m_value(std::forward<U>(value)) {}

  const T& get() const { return m_value; }
  const T& operator*() const { return m_value; }
  const T* operator->() const { return &m_value; }

 private:
  T m_value;
};

// A route's arguments: a copyable struct with the route's name as `name`.
template <class TRoute>
concept CRouteArguments = std::copy_constructible<TRoute> && requires {
  { TRoute::name } -> std::convertible_to<std::string_view>;
};

// The route's name as the route table and the page builders know it.
template <CRouteArguments TRoute>
QString routeNameOf() {
  return QString::fromUtf8(TRoute::name.data(), qsizetype(TRoute::name.size()));
}

// The arguments of one navigation, whichever route they were made for; a page reads them only as the struct
// of its own route.
class TRouteArguments {
 public:
  TRouteArguments() = default;
  template <CRouteArguments TRoute>
  explicit TRouteArguments(TRoute route)
      : m_route(TRoute::name), m_value(std::make_shared<const TRoute>(std::move(route))) {}

  bool isEmpty() const { return !m_value; }
  // The route the arguments were made for; empty when there are none.
  std::string_view route() const { return m_route; }
  // The arguments as the route's struct, or null when the navigation carried none for that route.
  template <CRouteArguments TRoute>
  const TRoute* as() const {
    return m_value && m_route == TRoute::name ? static_cast<const TRoute*>(m_value.get()) : nullptr;
  }

 private:
  std::string_view m_route;
  std::shared_ptr<const void> m_value;
};
