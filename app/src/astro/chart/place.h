// Signs and houses: the places a factor stands in, each classified by the four fundamental types.
#pragma once

#include <array>
#include <optional>

#include "astro/chart/object.h"

class TPlanet;
class TElement;
class TModality;
class TQuadrant;
class TPolarity;
class TSign;
struct TChartData;

// A chart's cusps of houses 1 to 12 (none for a house the chart does not hold), read once for many look-ups.
using THouseCusps = std::array<std::optional<double>, 12>;
THouseCusps houseCuspsOf(const TChartData& chart);

class TPlace : public TSymbolicObject, public TBackgroundColorConfigurable {
 public:
  // Resolved on each read: places are built before the planets, which refer to signs.
  const TPlanet& ruler() const { return m_ruler(); }
  const TModality& modality() const { return *m_modality; }
  const TElement& element() const { return *m_element; }
  const TQuadrant& quadrant() const { return *m_quadrant; }
  const TPolarity& polarity() const { return *m_polarity; }
  // Zodiac position counted from aries, or the house number: 1 to 12.
  int number() const { return m_number; }

 protected:
  using RulerReference = const TPlanet& (*)();
  // Reads the place's fundamental types in the order modality, element, quadrant, polarity.
  TPlace(const QString& id, TTranslatable name, QList<TSymbolSource> symbols, int number, RulerReference ruler);

 private:
  RulerReference m_ruler;
  const TModality* m_modality;
  const TElement* m_element;
  const TQuadrant* m_quadrant;
  const TPolarity* m_polarity;
  int m_number;
};

class TSign : public TPlace {
 public:
  static const TSign& aries();
  static const TSign& taurus();
  static const TSign& gemini();
  static const TSign& cancer();
  static const TSign& leo();
  static const TSign& virgo();
  static const TSign& libra();
  static const TSign& scorpio();
  static const TSign& sagittarius();
  static const TSign& capricorn();
  static const TSign& aquarius();
  static const TSign& pisces();

  // The sign of a longitude (any real number, reduced into [0, 360)); nothing for nothing.
  static const TSign* getByPosition(std::optional<double> longitude);
  // Its number - 1, without reading the sign's object; -1 for nothing.
  static int indexByPosition(std::optional<double> longitude);

  static TObjectMap<TSign> instances() { return getInstances<TSign>(); }
  static void ensureObjectsInitialized();

 private:
  friend class TObject;
  using TPlace::TPlace;
};

class THouse : public TPlace {
 public:
  static const THouse& house1();
  static const THouse& house2();
  static const THouse& house3();
  static const THouse& house4();
  static const THouse& house5();
  static const THouse& house6();
  static const THouse& house7();
  static const THouse& house8();
  static const THouse& house9();
  static const THouse& house10();
  static const THouse& house11();
  static const THouse& house12();

  // House n for n in 1 to 12; throws std::out_of_range otherwise.
  static const THouse& getByNumber(int number);
  // house12 is followed by house1.
  const THouse& getNextHouse() const;
  // The chart's cusp of this house; nothing when the chart has no houses.
  std::optional<double> getPosition(const TChartData& chart) const;
  // The sign on the cusp; nothing when the chart has no houses.
  const TSign* getSign(const TChartData& chart) const;
  // The house whose cusp interval holds the longitude; nothing for nothing or a chart without houses.
  // Throws std::runtime_error when no interval holds it (only for a longitude or cusp that is not a number).
  static const THouse* getByPosition(std::optional<double> longitude, const TChartData& chart);
  // The same with the chart's cusps read beforehand.
  static const THouse* getByPosition(std::optional<double> longitude, const THouseCusps& cusps);
  // Its number - 1, without reading the house's object; -1 for nothing.
  static int indexByPosition(std::optional<double> longitude, const THouseCusps& cusps);

  static TObjectMap<THouse> instances() { return getInstances<THouse>(); }
  static void ensureObjectsInitialized();

 private:
  friend class TObject;
  using TPlace::TPlace;
};

// A longitude reduced into [0, 360) (floored modulo).
double normalizedLongitude(double longitude);
// Whether a position lies in [start, end), the interval running forward across 0 degrees when end <= start.
bool isInInterval(double position, double start, double end);
