// Widgets that observe a state holder take it as an argument, or, when none is given, read it from the
// global service container.
#pragma once

#include "core/providers/service_container.h"

template <class T>
T& providedOr(T* given, const TProvider<T>& provider) {
  return given ? *given : readProvider(provider);
}
