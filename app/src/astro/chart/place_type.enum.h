// Where a factor's weight counts: its sign or its house. The id is part of the weight keys.
#pragma once

#include <QString>

#include "core/locale/translatable.h"

class TPlaceType {
 public:
  enum Value : quint8 { sign, house };
  static constexpr int count = 2;

  constexpr TPlaceType(Value value) : m_value(value) {}  // NOLINT
  constexpr operator Value() const { return m_value; }   // NOLINT
  constexpr int index() const { return m_value; }

  const QString& id() const;  // "sign", "house"
  TTranslatable name() const;

 private:
  Value m_value;
};
