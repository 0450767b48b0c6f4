// Elements, modalities, quadrants and polarities: the families by which signs and houses are classified
// and weights are summed.
#pragma once

#include "astro/chart/object.h"

// Gives the four families a common base, which adds nothing to TSymbolicObject but a shared type.
// Each family class offers named accessors for its fixed members, a list of its instances and a
// method that creates them all. The accessors return references to shared objects, so callers
// refer to these and do not build members themselves.
class TFundamentalType : public TSymbolicObject {
 protected:
  using TSymbolicObject::TSymbolicObject;
};

class TElement : public TFundamentalType {
 public:
  static const TElement& fire();
  static const TElement& earth();
  static const TElement& air();
  static const TElement& water();

  static TObjectMap<TElement> instances() { return getInstances<TElement>(); }
  // A second call creates nothing new, as each accessor keeps its object in a static.
  static void ensureObjectsInitialized();

 private:
  // Friendship is not inherited, so each family has to name TObject itself to give it access to
  // its private and protected members.
  friend class TObject;
  using TFundamentalType::TFundamentalType;
};

class TModality : public TFundamentalType {
 public:
  static const TModality& cardinal();
  static const TModality& fixed();
  // The underscore is there because mutable is a C++ keyword; the object's id is plain "mutable".
  static const TModality& mutable_();

  static TObjectMap<TModality> instances() { return getInstances<TModality>(); }
  static void ensureObjectsInitialized();

 private:
  friend class TObject;
  using TFundamentalType::TFundamentalType;
};

class TQuadrant : public TFundamentalType {
 public:
  static const TQuadrant& quadrant1();
  static const TQuadrant& quadrant2();
  static const TQuadrant& quadrant3();
  static const TQuadrant& quadrant4();

  static TObjectMap<TQuadrant> instances() { return getInstances<TQuadrant>(); }
  static void ensureObjectsInitialized();

 private:
  friend class TObject;
  using TFundamentalType::TFundamentalType;
};

class TPolarity : public TFundamentalType {
 public:
  static const TPolarity& masculine();
  static const TPolarity& feminine();

  static TObjectMap<TPolarity> instances() { return getInstances<TPolarity>(); }
  static void ensureObjectsInitialized();

 private:
  friend class TObject;
  using TFundamentalType::TFundamentalType;
};

// Read from the registry on every call.
TObjectMap<TElement> elements();
TObjectMap<TModality> modalities();
TObjectMap<TPolarity> polarities();
TObjectMap<TQuadrant> quadrants();
