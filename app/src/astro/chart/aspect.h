// The eleven aspects: five major, six minor, each a named angle between two factors.
#pragma once

#include "astro/chart/object.h"

class TAspect : public TSymbolicObject,
                public virtual TVisibleInChartConfigurable,
                public virtual TVisibleInAspectListConfigurable,
                public virtual TVisibleInAspectGridConfigurable,
                public TAllVisibleAspectConfigurable {
 public:
  // The exact angle in degrees, 0 to 180.
  double angle() const { return m_angle; }
  // The position among all aspects (majors first); part of the factors' aspect keys.
  int index() const { return m_index; }

  // The ids of all aspects in registration order, known without creating the objects.
  static const QStringList& ids();
  static TObjectMap<TAspect> instances() { return getInstances<TAspect>(); }

 protected:
  TAspect(const QString& id, TTranslatable name, double angle);

 private:
  double m_angle;
  int m_index;
};

class TMajorAspect : public TAspect {
 public:
  static const TMajorAspect& conjunction();
  static const TMajorAspect& opposition();
  static const TMajorAspect& square();
  static const TMajorAspect& trine();
  static const TMajorAspect& sextile();

  static TObjectMap<TMajorAspect> instances() { return getInstances<TMajorAspect>(); }
  static void ensureObjectsInitialized();

 private:
  friend class TObject;
  using TAspect::TAspect;
};

class TMinorAspect : public TAspect {
 public:
  static const TMinorAspect& semi_sextile();
  static const TMinorAspect& quincunx();
  static const TMinorAspect& semi_square();
  static const TMinorAspect& sesqui_square();
  static const TMinorAspect& quintile();
  static const TMinorAspect& bi_quintile();

  static TObjectMap<TMinorAspect> instances() { return getInstances<TMinorAspect>(); }
  static void ensureObjectsInitialized();

 private:
  friend class TObject;
  using TAspect::TAspect;
};

// All aspects, taken from the registry at first read (after start-up).
const TObjectMap<TAspect>& aspects();
