// Enumerations that settings store by id: chart alignment, orb rule and position calculation.
#pragma once

#include <QString>

#include "core/locale/translatable.h"

class TObject;

// To which point the chart wheel is turned.
class TChartAlignment {
 public:
  enum Value : quint8 { ac, mc, aries };

  constexpr TChartAlignment(Value value) : m_value(value) {}  // NOLINT: used like the enumeration it wraps
  constexpr operator Value() const { return m_value; }        // NOLINT
  constexpr int index() const { return m_value; }
  const QString& id() const;
  // The ascendant, the midheaven or the sign aries.
  const TObject& getObject() const;

  // The value with that id; a text that is no id answers `ac`.
  static TChartAlignment get(const QString& id);

 private:
  Value m_value;
};

// Which of two factors' orbs an aspect between them uses.
class TOrbCalculationType {
 public:
  enum Value : quint8 { lowerValue, meanValue, higherValue };

  constexpr TOrbCalculationType(Value value) : m_value(value) {}  // NOLINT
  constexpr operator Value() const { return m_value; }            // NOLINT
  constexpr int index() const { return m_value; }
  const QString& id() const;
  TTranslatable name() const;

  // The value with that id; a text that is no id answers `meanValue`.
  static TOrbCalculationType get(const QString& id);

 private:
  Value m_value;
};

// Which ephemeris body variant a luminary computes.
class TPositionCalculationType {
 public:
  enum Value : quint8 { meanValue, trueValue, interpolatedValue };

  constexpr TPositionCalculationType(Value value) : m_value(value) {}  // NOLINT
  constexpr operator Value() const { return m_value; }                 // NOLINT
  constexpr int index() const { return m_value; }
  const QString& id() const;
  TTranslatable name() const;

  // The value with that id; a text that is no id answers `meanValue`.
  static TPositionCalculationType get(const QString& id);

 private:
  Value m_value;
};
