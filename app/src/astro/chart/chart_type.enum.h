// The chart types: natal, transit and solar. Their ids are parts of the visibility and orb keys.
#pragma once

#include <QString>

#include "core/locale/translatable.h"

class TChartType {
 public:
  enum Value : quint8 { natal, transit, solar };
  static constexpr int count = 3;

  constexpr TChartType(Value value) : m_value(value) {}  // NOLINT: used like the enumeration it wraps
  constexpr operator Value() const { return m_value; }   // NOLINT
  constexpr int index() const { return m_value; }

  const QString& id() const;  // "radix", "transit", "solar"
  TTranslatable name() const;

  // The solar type has no list, grid and aspect visibilities of its own: those read the natal keys.
  constexpr TChartType natalForSolar() const { return m_value == solar ? TChartType(natal) : *this; }

 private:
  Value m_value;
};
