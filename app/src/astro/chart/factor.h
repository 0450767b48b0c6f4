// Factors: everything that stands at a longitude of a chart and forms aspects — planets, asteroids,
// sensitive points (computed by the ephemeris) and the four axis points (Ascendant, Midheaven and the points
// opposite).
#pragma once

#include <cmath>
#include <optional>

#include "astro/chart/object.h"

class TSign;
class THouse;
class TPlace;
class TState;
class TMovement;
class TDignity;
struct TChartData;
struct TAspectData;

class TFactor : public TSymbolicObject,
                public virtual TVisibleInChartConfigurable,
                public virtual TVisibleInAspectListConfigurable,
                public virtual TVisibleInAspectGridConfigurable,
                public virtual TVisibleInPositionListConfigurable,
                public virtual TAspectVisibleInChartConfigurable,
                public virtual TAspectVisibleInAspectListConfigurable,
                public virtual TAspectVisibleInAspectGridConfigurable,
                public TAllVisibleFactorConfigurable,
                public TAspectsAllVisibleConfigurable,
                public TOrbConfigurable,
                public TWeightConfigurable {
 public:
  // Longitude in degrees. A luminary must be in the chart (test isValid first); an axis point answers
  // nothing for a chart without houses.
  virtual std::optional<double> getPosition(const TChartData& chart) const = 0;
  // The house it stands in: among the houses of `houseChartData` when given (a transit factor in the
  // natal houses), else of the chart itself.
  virtual const THouse* getHouse(const TChartData& chart, const TChartData* houseChartData = nullptr) const = 0;
  virtual bool isValid(const TChartData& chart) const;
  virtual bool isInState(const TState& state, const TChartData& chart) const;

  // The sign of its position; nothing when it is not in the chart.
  const TSign* getSign(const TChartData& chart) const;
  // The chart's movement of this factor; throws the internal-error text when the chart has none.
  const TMovement& getMovement(const TChartData& chart) const;
  // Whether it stands in the sign or house.
  bool isInPlace(const TPlace& place, const TChartData& chart) const;
  // Whether the aspect data holds that aspect between this factor and the other, in either order.
  bool hasAspectTo(const TAspect& aspect, const TFactor& other, const TAspectData& aspectData) const;

  static TObjectMap<TFactor> instances() { return getInstances<TFactor>(); }

 protected:
  using TSymbolicObject::TSymbolicObject;
};

// Swiss Ephemeris body numbers of a luminary.
struct TLuminaryBodies {
  TLuminaryBodies(int heavenlyBody, std::optional<int> trueHeavenlyBody = std::nullopt,
                  std::optional<int> interpolatedHeavenlyBody = std::nullopt, bool isOppositePosition = false)
      : heavenlyBody(heavenlyBody),
        trueHeavenlyBody(trueHeavenlyBody),
        interpolatedHeavenlyBody(interpolatedHeavenlyBody),
        isOppositePosition(isOppositePosition) {}

  int heavenlyBody;
  std::optional<int> trueHeavenlyBody;
  std::optional<int> interpolatedHeavenlyBody;
  bool isOppositePosition;  // stands opposite the computed body
};

class TLuminary : public TFactor, public TPositionCalculationConfigurable {
 public:
  int heavenlyBody() const { return m_bodies.heavenlyBody; }
  std::optional<int> trueHeavenlyBody() const { return m_bodies.trueHeavenlyBody; }
  std::optional<int> interpolatedHeavenlyBody() const { return m_bodies.interpolatedHeavenlyBody; }
  bool isOppositePosition() const { return m_bodies.isOppositePosition; }

  // The ephemeris body to compute under the configuration's position calculation.
  int getHeavenlyBody(const THoroscopeConfiguration& configuration) const;

  std::optional<double> getPosition(const TChartData& chart) const override;
  // The position for the longitude the chart holds for this luminary: the south node stands opposite.
  double positionOf(double longitude) const {
    return m_bodies.isOppositePosition ? std::fmod(longitude + 180.0, 360.0) : longitude;
  }
  const THouse* getHouse(const TChartData& chart, const TChartData* houseChartData = nullptr) const override;
  bool isValid(const TChartData& chart) const override;
  bool isInState(const TState& state, const TChartData& chart) const override;

  static TObjectMap<TLuminary> instances() { return getInstances<TLuminary>(); }

 protected:
  TLuminary(const QString& id, TTranslatable name, QList<TSymbolSource> symbols, TLuminaryBodies bodies);

 private:
  TLuminaryBodies m_bodies;
};

class TPlanet : public TLuminary {
 public:
  static const TPlanet& sun();
  static const TPlanet& moon();
  static const TPlanet& mercury();
  static const TPlanet& venus();
  static const TPlanet& mars();
  static const TPlanet& jupiter();
  static const TPlanet& saturn();
  static const TPlanet& uranus();
  static const TPlanet& neptune();
  static const TPlanet& pluto();

  // The sign of each dignity: domicile, detriment, exaltation, fall, in this order.
  const QList<std::pair<const TDignity*, const TSign*>>& dignities() const { return m_dignities; }
  bool isInState(const TState& state, const TChartData& chart) const override;

  static TObjectMap<TPlanet> instances() { return getInstances<TPlanet>(); }
  static void ensureObjectsInitialized();

 private:
  friend class TObject;
  TPlanet(const QString& id, TTranslatable name, QList<TSymbolSource> symbols, int body,
          QList<std::pair<const TDignity*, const TSign*>> dignities);

  QList<std::pair<const TDignity*, const TSign*>> m_dignities;
};

class TAsteroid : public TLuminary {
 public:
  static const TAsteroid& chiron();
  static const TAsteroid& ceres();
  static const TAsteroid& pallas();
  static const TAsteroid& juno();
  static const TAsteroid& vesta();
  static const TAsteroid& pholus();

  static TObjectMap<TAsteroid> instances() { return getInstances<TAsteroid>(); }
  static void ensureObjectsInitialized();

 private:
  friend class TObject;
  using TLuminary::TLuminary;
};

class TSensitivePoint : public TLuminary {
 public:
  static const TSensitivePoint& northNode();
  static const TSensitivePoint& southNode();
  static const TSensitivePoint& lilith();
  static const TSensitivePoint& priapus();

  static TObjectMap<TSensitivePoint> instances() { return getInstances<TSensitivePoint>(); }
  static void ensureObjectsInitialized();

 private:
  friend class TObject;
  using TLuminary::TLuminary;
};

class TAxisPoint : public TFactor {
 public:
  static const TAxisPoint& ascendant();
  static const TAxisPoint& midheaven();
  static const TAxisPoint& descendant();
  static const TAxisPoint& immumcoeli();

  // "AC", "MC", "DC", "IC".
  const QString& label() const { return m_label; }
  // The house whose cusp it is under the quadrant systems; resolved on each read.
  const THouse& house() const { return m_house(); }

  // The chart's Ascendant or Midheaven, or the point opposite; nothing without houses.
  std::optional<double> getPosition(const TChartData& chart) const override;
  // The house its longitude falls in (`house` for a chart without houses); under Equal from the MC the
  // Ascendant can lie in house 12.
  const THouse* getHouse(const TChartData& chart, const TChartData* houseChartData = nullptr) const override;

  static TObjectMap<TAxisPoint> instances() { return getInstances<TAxisPoint>(); }
  static void ensureObjectsInitialized();

 private:
  friend class TObject;
  using HouseReference = const THouse& (*)();
  TAxisPoint(const QString& id, TTranslatable name, QList<TSymbolSource> symbols, QString label, HouseReference house);

  QString m_label;
  HouseReference m_house;
};

// Taken from the registry at first read (after start-up).
const TObjectMap<TPlanet>& planets();
const TObjectMap<TAsteroid>& asteroids();
const TObjectMap<TSensitivePoint>& sensitivePoints();
const TObjectMap<TAxisPoint>& axisPoints();
