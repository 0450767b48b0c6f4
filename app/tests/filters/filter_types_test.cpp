/*
 * Checks how the value types of a filter are read from stored names and written back. Three of
 * them throw std::invalid_argument on a name they don't know, while the logic operator falls back
 * to "and". The tables also fix the numbers and flags that matching relies on: how many bodies
 * must match, and which family a place, state or aspect condition belongs to.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "features/filters/domain/filter_types.enum.h"

TEST(FilterTypes, IncludeTypeReadsEarlierNamesAndRejectsUnknownOnes) {
  EXPECT_EQ(TFilterIncludeType::fromJson("have"), TFilterIncludeType::include);
  EXPECT_EQ(TFilterIncludeType::fromJson("have_not"), TFilterIncludeType::exclude);
  EXPECT_EQ(TFilterIncludeType::fromJson("include"), TFilterIncludeType::include);
  EXPECT_EQ(TFilterIncludeType::fromJson("exclude"), TFilterIncludeType::exclude);
  // "Include" shows that case matters, "have not" that the underscore does, and "any_of_x" is a
  // valid name of a different type.
  for (const char* text : {"", "Include", "have not", "any_of_x"}) {
    EXPECT_THROW(TFilterIncludeType::fromJson(text), std::invalid_argument) << text;
  }
  EXPECT_EQ(TFilterIncludeType(TFilterIncludeType::exclude).name(), "exclude");
}

TEST(FilterTypes, OperatorReadsAnythingButOrAsAnd) {
  EXPECT_EQ(TFilterLogicOperator::fromJson("or"), TFilterLogicOperator::or_);
  // Even "OR" reads as and, so only the exact lower-case "or" joins two filters loosely.
  for (const char* text : {"and", "AND", "OR", "", "xor"}) {
    EXPECT_EQ(TFilterLogicOperator::fromJson(text), TFilterLogicOperator::and_) << text;
  }
  EXPECT_EQ(TFilterLogicOperator(TFilterLogicOperator::and_).name(), "and");
  EXPECT_EQ(TFilterLogicOperator(TFilterLogicOperator::or_).name(), "or");
}

TEST(FilterTypes, WhatTypesRoundTripByNameAndGiveTheirRequiredCount) {
  // Only all_of_x takes its count from the number of bodies passed in, here 6; the others carry a
  // fixed count, so any_2_of_x gives 2.
  const struct {
    const char* name;
    int index;
    int requiredOfSix;
  } cases[] = {{"all_of_x", 0, 6},   {"any_of_x", 1, 1},   {"any_2_of_x", 2, 2},
               {"any_3_of_x", 3, 3}, {"any_4_of_x", 4, 4}, {"any_5_of_x", 5, 5}};
  for (const auto& c : cases) {
    const THoroscopeFilterWhatType what = THoroscopeFilterWhatType::fromJson(c.name);
    EXPECT_EQ(what.index(), c.index) << c.name;
    EXPECT_EQ(what.name(), c.name);
    EXPECT_EQ(what.requiredCount(6), c.requiredOfSix) << c.name;
  }
  EXPECT_THROW(THoroscopeFilterWhatType::fromJson("any_6_of_x"), std::invalid_argument);
  EXPECT_EQ(toString(THoroscopeFilterWhatType(THoroscopeFilterWhatType::any_2_of_x)),
            "THoroscopeFilterWhatType.any_2_of_x");
}

TEST(FilterTypes, WhereTypesKnowTheirFamilyAndQuantifier) {
  const struct {
    const char* name;
    // The last column is true for the two all_of_x names only.
    bool places, states, aspects, every;
  } cases[] = {{"any_of_x_places", true, false, false, false},
               {"all_of_x_places", true, false, false, true},
               {"any_of_x_states", false, true, false, false},
               {"all_of_x_states", false, true, false, true},
               {"any_of_x_aspects", false, false, true, false}};
  for (const auto& c : cases) {
    const THoroscopeFilterWhereType where = THoroscopeFilterWhereType::fromJson(c.name);
    EXPECT_EQ(where.name(), c.name);
    EXPECT_EQ(where.isPlaces(), c.places) << c.name;
    EXPECT_EQ(where.isStates(), c.states) << c.name;
    EXPECT_EQ(where.isAspects(), c.aspects) << c.name;
    EXPECT_EQ(where.demandsEvery(), c.every) << c.name;
  }
  // Aspects have no form that demands every value, so this name is unknown.
  EXPECT_THROW(THoroscopeFilterWhereType::fromJson("all_of_x_aspects"), std::invalid_argument);
  EXPECT_EQ(toString(THoroscopeFilterToType()), "THoroscopeFilterToType.any_of_x");
}
