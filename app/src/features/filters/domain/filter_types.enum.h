// The closed sets every stored filter uses: keep or drop, how entries join, how many bodies must hold, what the
// condition tests and how the second bodies of an aspect condition are taken. Each is stored by its name.
#pragma once

#include <QString>

// Keep what the condition matches, or what it does not match.
class TFilterIncludeType {
 public:
  enum Value : quint8 { include, exclude };
  static constexpr int count = 2;

  constexpr TFilterIncludeType(Value value) : m_value(value) {}  // NOLINT: used like the enumeration it wraps
  constexpr operator Value() const { return m_value; }           // NOLINT
  constexpr int index() const { return m_value; }

  QString name() const;
  // "have" and "have_not" are the names an earlier version wrote; an unknown name throws.
  static TFilterIncludeType fromJson(const QString& text);

 private:
  Value m_value;
};

// How a filter or group joins what stands before it, and how a group's members join each other.
class TFilterLogicOperator {
 public:
  enum Value : quint8 { and_, or_ };
  static constexpr int count = 2;

  constexpr TFilterLogicOperator(Value value) : m_value(value) {}  // NOLINT
  constexpr operator Value() const { return m_value; }             // NOLINT
  constexpr int index() const { return m_value; }

  QString name() const;  // "and", "or"
  // Never fails: anything but "or" reads as and.
  static TFilterLogicOperator fromJson(const QString& text);

 private:
  Value m_value;
};

// How many of the chosen bodies must satisfy the condition.
class THoroscopeFilterWhatType {
 public:
  enum Value : quint8 { all_of_x, any_of_x, any_2_of_x, any_3_of_x, any_4_of_x, any_5_of_x };
  static constexpr int count = 6;

  constexpr THoroscopeFilterWhatType(Value value) : m_value(value) {}  // NOLINT
  constexpr operator Value() const { return m_value; }                 // NOLINT
  constexpr int index() const { return m_value; }

  QString name() const;
  static THoroscopeFilterWhatType fromJson(const QString& text);  // an unknown name throws

  // The number of passing bodies needed out of `bodies` chosen ones.
  constexpr int requiredCount(int bodies) const {
    return m_value == all_of_x ? bodies : m_value == any_of_x ? 1 : int(m_value);
  }

 private:
  Value m_value;
};

// What the condition tests: places (signs and houses), states (movements and dignities) or aspects.
class THoroscopeFilterWhereType {
 public:
  enum Value : quint8 { any_of_x_places, all_of_x_places, any_of_x_states, all_of_x_states, any_of_x_aspects };
  static constexpr int count = 5;

  constexpr THoroscopeFilterWhereType(Value value) : m_value(value) {}  // NOLINT
  constexpr operator Value() const { return m_value; }                  // NOLINT
  constexpr int index() const { return m_value; }

  QString name() const;
  static THoroscopeFilterWhereType fromJson(const QString& text);  // an unknown name throws

  constexpr bool isPlaces() const { return m_value <= all_of_x_places; }
  constexpr bool isStates() const { return m_value == any_of_x_states || m_value == all_of_x_states; }
  constexpr bool isAspects() const { return m_value == any_of_x_aspects; }
  // Whether a body must satisfy every chosen value rather than one of them.
  constexpr bool demandsEvery() const { return m_value == all_of_x_places || m_value == all_of_x_states; }

 private:
  Value m_value;
};

// How the second bodies of an aspect condition are taken: one of them suffices. Never stored.
class THoroscopeFilterToType {
 public:
  enum Value : quint8 { any_of_x };
  static constexpr int count = 1;

  constexpr THoroscopeFilterToType(Value value = any_of_x) : m_value(value) {}  // NOLINT
  constexpr operator Value() const { return m_value; }                          // NOLINT

  QString name() const;

 private:
  Value m_value;
};

// The text form: the enumeration's name, a point and the value's name ("THoroscopeFilterWhatType.any_2_of_x").
QString toString(TFilterIncludeType value);
QString toString(TFilterLogicOperator value);
QString toString(THoroscopeFilterWhatType value);
QString toString(THoroscopeFilterWhereType value);
QString toString(THoroscopeFilterToType value);
