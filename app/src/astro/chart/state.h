// The states a factor can be in: its movement and the dignities of the planets.
#pragma once

#include "astro/chart/object.h"

class TState : public TObject {
 public:
  static TObjectMap<TState> instances() { return getInstances<TState>(); }

 protected:
  using TObject::TObject;
};

class TMovement : public TState {
 public:
  // Repeated calls return the same object. A new state needs a declaration here, a T_STATE line,
  // an entry in the string table and a call in ensureObjectsInitialized.
  static const TMovement& direct();
  static const TMovement& retrograde();

  static TObjectMap<TMovement> instances() { return getInstances<TMovement>(); }
  static void ensureObjectsInitialized();

 private:
  friend class TObject;
  using TState::TState;
};

class TDignity : public TState {
 public:
  static const TDignity& domicile();
  static const TDignity& detriment();
  static const TDignity& exaltation();
  static const TDignity& fall();

  static TObjectMap<TDignity> instances() { return getInstances<TDignity>(); }
  // Goes through the four accessors; a dignity left out there exists only after its own accessor
  // has been called.
  static void ensureObjectsInitialized();

 private:
  friend class TObject;
  using TState::TState;
};
