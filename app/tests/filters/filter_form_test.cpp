// The filter editors' state: starting a new or a stored filter, the choice rules of the lists, the event
// filter's check before saving, and the record each hands over for saving.
#include <gtest/gtest.h>

#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"
#include "astro/chart/aspect.h"
#include "features/filters/domain/bloc/event_filter_form.notifier.h"
#include "features/filters/domain/bloc/horoscope_filter_form.notifier.h"

namespace {
using FormWhere = THoroscopeFilterWhereType;
}

// GoogleTest builds a new fixture for each test, so the form starts fresh every time and no choice
// carries over between tests.
class FilterForm : public ::testing::Test {
 protected:
  void SetUp() override { TObject::ensureObjectsInitialized(); }
  HoroscopeFilterFormNotifier form;
};

TEST_F(FilterForm, ANewFilterStartsWithItsWhereTypeAndEmptyLists) {
  // Chosen before the start, so it must be gone afterwards.
  form.addWhatValue(&TPlanet::sun());
  form.initCreate(FormWhere::any_of_x_states);
  THoroscopeFilterFormState expected;
  expected.whereType = FormWhere::any_of_x_states;
  // The whole state is compared with a default one, so any field that initCreate fails to reset
  // shows up, the Sun added above among them.
  EXPECT_EQ(form.state(), expected);
  EXPECT_EQ(form.state().includeType, TFilterIncludeType::include);
  EXPECT_EQ(form.state().whatType, THoroscopeFilterWhatType::all_of_x);

  form.addWhatValue(&TPlanet::moon());
  // The state becomes a record only here. For a new filter the user comes from the argument, and
  // the record starts enabled and outside any group.
  const THoroscopeFilter made = form.getFilter("user-1");
  EXPECT_TRUE(made.enabled);
  EXPECT_EQ(made.userId, "user-1");
  EXPECT_EQ(made.whereType, FormWhere::any_of_x_states);
  EXPECT_EQ(made.whatValues, QList<const TFactor*>{&TPlanet::moon()});
  EXPECT_FALSE(made.groupId);
  EXPECT_FALSE(made.lastEnabledAt);
  EXPECT_NE(form.getFilter("user-1").id, made.id);  // each new record gets its own id
}

// The lists take a value once, and the where and to lists depend on the where type while the what
// list does not.
TEST_F(FilterForm, ValuesAreChosenOnceRemovedEverywhereAndGoWithAnotherWhereType) {
  form.initCreate(FormWhere::any_of_x_places);
  form.addWhatValue(&TPlanet::sun());
  form.addWhatValue(&TPlanet::mars());
  const THoroscopeFilterFormState twice = form.state();
  form.addWhatValue(&TPlanet::sun());
  // A second Sun changes nothing at all, neither the length nor the order of the list.
  EXPECT_EQ(form.state(), twice);
  form.removeWhatValue(&TPlanet::sun());
  EXPECT_EQ(form.state().whatValues, QList<const TFactor*>{&TPlanet::mars()});

  form.addWhereValue(&TSign::aries());
  form.addToValue(&TPlanet::moon());
  form.setWhereType(FormWhere::any_of_x_places);  // the same: both lists stay
  EXPECT_EQ(form.state().whereValues, QList<const TObject*>{&TSign::aries()});
  EXPECT_EQ(form.state().toValues, QList<const TFactor*>{&TPlanet::moon()});
  // Only a real change of the where type empties the two lists that belong to it; Mars in the what
  // list stays.
  form.setWhereType(FormWhere::any_of_x_states);
  EXPECT_TRUE(form.state().whereValues.isEmpty());
  EXPECT_TRUE(form.state().toValues.isEmpty());
  EXPECT_EQ(form.state().whatValues, QList<const TFactor*>{&TPlanet::mars()});
}

TEST_F(FilterForm, EditingAStoredFilterKeepsEverythingButTheCondition) {
  // The fields outside the condition get values a new record would not have, such as a group and
  // enabled set to false, so a record built afresh instead of from the stored one would be
  // noticed.
  THoroscopeFilter stored;
  stored.userId = "owner";
  stored.enabled = false;
  stored.groupId = "group-1";
  stored.position = 2;
  stored.operatorBefore = TFilterLogicOperator::or_;
  stored.whatValues = {&TPlanet::sun()};
  stored.whereValues = {&TSign::aries()};
  form.initEdit(stored);
  EXPECT_EQ(form.state().whereValues, stored.whereValues);

  form.setIncludeType(TFilterIncludeType::exclude);
  form.setWhatType(THoroscopeFilterWhatType::any_2_of_x);
  form.removeWhereValue(&TSign::aries());
  form.addWhereValue(&TSign::leo());
  // The user given here is ignored for a stored filter: the expected record still belongs to
  // "owner".
  const THoroscopeFilter saved = form.getFilter("someone-else");
  THoroscopeFilter expected = stored;
  expected.includeType = TFilterIncludeType::exclude;
  expected.whatType = THoroscopeFilterWhatType::any_2_of_x;
  expected.whereValues = {&TSign::leo()};
  EXPECT_EQ(saved, expected);

  // A new filter afterwards forgets the edited one.
  form.initCreate(FormWhere::any_of_x_aspects);
  EXPECT_NE(form.getFilter("owner").id, stored.id);
}

// ---- the event filter editor

class EventFilterForm : public ::testing::Test {
 protected:
  void SetUp() override { TObject::ensureObjectsInitialized(); }
  EventFilterFormNotifier form;
};

// The exact kinds leave rule and where type unset. The computed ones get both at the start, and
// the where type is what sets them apart: aspects, places or states.
TEST_F(EventFilterForm, ANewFilterStartsWithItsKindAndTheComputedKindsWithTheirWhereType) {
  using What = THoroscopeFilterWhatType;
  const struct {
    TEventType kind;
    std::optional<THoroscopeFilterWhatType> what;
    std::optional<FormWhere> where;
  } cases[] = {
      {TEventType::aspect, {}, {}},
      {TEventType::ingress, {}, {}},
      {TEventType::movement, {}, {}},
      {TEventType::computedAspect, What::any_of_x, FormWhere::any_of_x_aspects},
      {TEventType::location, What::any_of_x, FormWhere::any_of_x_places},
      {TEventType::state, What::any_of_x, FormWhere::any_of_x_states},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind.name().toStdString());
    form.selectPlanet1(&TPlanet::sun(), true);  // left over from an earlier visit
    form.initCreate(c.kind);
    // Built from a default state, so the planet selected before initCreate must have gone as well.
    TEventFilterFormState expected;
    expected.filterType = c.kind;
    expected.whatType = c.what;
    expected.whereType = c.where;
    EXPECT_EQ(form.state(), expected);
  }
}

TEST_F(EventFilterForm, ValuesOutsideTheKindsFamilyAreIgnoredAndAnExactMovementHoldsOne) {
  form.initCreate(TEventType::ingress);
  // A trine is no place, so an ingress ignores it without an error.
  form.selectValue(&TMajorAspect::trine(), true);
  EXPECT_TRUE(form.state().selectedValues.isEmpty());
  form.selectValue(&TSign::aries(), true);
  form.selectValue(&THouse::house1(), true);  // a place, as a sign is
  form.selectValue(&TSign::aries(), true);    // no check for twice
  form.selectValue(&TSign::aries(), false);   // the first occurrence goes
  // After three selections the list is Aries, house 1, Aries. Taking Aries away once removes the
  // one in front and leaves house 1, Aries.
  EXPECT_EQ(form.state().selectedValues, (QList<const TObject*>{&THouse::house1(), &TSign::aries()}));

  form.initCreate(TEventType::movement);
  form.selectValue(&TMovement::direct(), true);
  form.selectValue(&TMovement::retrograde(), true);
  // The later movement replaces the earlier one, unlike the other kinds, whose lists grow.
  EXPECT_EQ(form.state().selectedValues, QList<const TObject*>{&TMovement::retrograde()});

  // States take movements and dignities, and both reach the record.
  form.initCreate(TEventType::state);
  form.selectPlanet1(&TPlanet::mars(), true);
  form.selectValue(&TMovement::retrograde(), true);
  form.selectValue(&TDignity::domicile(), true);
  // A sign is neither a movement nor a dignity, so it does not reach the record below.
  form.selectValue(&TSign::leo(), true);
  EXPECT_EQ(form.getFilter("u").selectedValues,
            (QList<const TObject*>{&TMovement::retrograde(), &TDignity::domicile()}));

  // A stored filter whose values make no kind takes every value.
  TEventFilter kindless;
  kindless.selectedValues = {&TMajorAspect::trine()};
  form.initEdit(kindless);
  // A trine without any planets gives no kind, and without a kind there is no family to check
  // against, so the sign is accepted next to the aspect.
  EXPECT_FALSE(form.state().filterType);
  form.selectValue(&TSign::leo(), true);
  EXPECT_EQ(form.getFilter("u").selectedValues, (QList<const TObject*>{&TMajorAspect::trine(), &TSign::leo()}));
}

// The order of the checks matters, since only the first gap is named. For an aspect it is first
// planet, aspect, second planet: with the Sun alone the answer is the missing aspect, although the
// second planet is missing too. The computed kinds pass even when empty.
TEST_F(EventFilterForm, TheCheckNamesTheFirstMissingChoiceOfTheExactKinds) {
  using S = TEventFiltersStrings;
  const TFactor* sun = &TPlanet::sun();
  const struct {
    TEventType kind;
    QList<const TFactor*> first, second;
    QList<const TObject*> values;
    std::optional<S> expected;
  } cases[] = {
      {TEventType::aspect, {}, {}, {}, S::validation_aspect_planet1_required},
      {TEventType::aspect, {sun}, {}, {}, S::validation_aspect_aspects_required},
      {TEventType::aspect, {sun}, {}, {&TMajorAspect::trine()}, S::validation_aspect_planet2_required},
      {TEventType::aspect, {sun}, {sun}, {&TMajorAspect::trine()}, {}},
      {TEventType::ingress, {}, {}, {&TSign::leo()}, S::validation_ingress_planet_required},
      {TEventType::ingress, {sun}, {}, {&THouse::house1()}, S::validation_ingress_sign_required},
      {TEventType::ingress, {sun}, {}, {&TSign::leo()}, {}},
      {TEventType::movement, {}, {}, {}, S::validation_movement_planet_required},
      {TEventType::movement, {sun}, {}, {}, S::validation_movement_movement_required},
      {TEventType::movement, {sun}, {}, {&TMovement::direct()}, {}},
      {TEventType::computedAspect, {}, {}, {}, {}},
      {TEventType::location, {}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    // Kinds repeat in the table, so the trace adds the list sizes: "1/0/1" after the kind means
    // one first planet, no second and one value.
    SCOPED_TRACE(c.kind.name().toStdString() + " " + std::to_string(c.first.size()) + "/" +
                 std::to_string(c.second.size()) + "/" + std::to_string(c.values.size()));
    // The form is shared by all cases and is emptied here. The kind must be set before the values,
    // because it decides which of them selectValue lets in.
    form.initCreate(c.kind);
    for (const TFactor* p : c.first) form.selectPlanet1(p, true);
    for (const TFactor* p : c.second) form.selectPlanet2(p, true);
    for (const TObject* v : c.values) form.selectValue(v, true);
    EXPECT_EQ(form.validateFilter(), c.expected);
  }
}

TEST_F(EventFilterForm, TheRecordKeepsSecondPlanetsOnlyForAspectsAndAStoredFiltersOwnFields) {
  form.initCreate(TEventType::computedAspect);
  form.selectPlanet1(&TPlanet::sun(), true);
  // The form accepts a second planet here, but the record of a computed aspect must leave it out.
  form.selectPlanet2(&TPlanet::moon(), true);
  form.selectValue(&TMajorAspect::square(), true);
  form.selectToValue(&TPlanet::mars(), true);
  const TEventFilter made = form.getFilter("user-1");
  EXPECT_TRUE(made.selectedPlanets2.isEmpty());
  EXPECT_EQ(made.userId, "user-1");
  EXPECT_TRUE(made.enabled);
  EXPECT_EQ(made.toValues, QList<const TFactor*>{&TPlanet::mars()});
  EXPECT_EQ(made.whereType, FormWhere::any_of_x_aspects);
  // The record does not store its kind, so the kind worked out from its fields must be the one the
  // form was started with.
  EXPECT_EQ(made.filterType(), TEventType::computedAspect);

  // A stored aspect filter in a group, switched off: only the condition changes.
  TEventFilter stored;
  stored.selectedPlanets1 = {&TPlanet::sun()};
  stored.selectedPlanets2 = {&TPlanet::moon()};
  stored.selectedValues = {&TMajorAspect::trine()};
  stored.userId = "owner";
  stored.enabled = false;
  stored.groupId = "group-1";
  stored.position = 2;
  stored.operatorBefore = TFilterLogicOperator::or_;
  form.initEdit(stored);
  // The stored filter has no where type; its second planet and its aspect are enough for the form
  // to find the kind.
  EXPECT_EQ(form.state().filterType, TEventType::aspect);
  form.setIncludeType(TFilterIncludeType::exclude);
  form.selectPlanet2(&TPlanet::venus(), true);
  const TEventFilter edited = form.getFilter("someone-else");
  TEventFilter expected = stored;
  expected.includeType = TFilterIncludeType::exclude;
  // Venus is added behind the stored Moon, because editing continues the stored list instead of
  // starting a new one.
  expected.selectedPlanets2 = {&TPlanet::moon(), &TPlanet::venus()};
  // Equality covers the owner, the group, the position and the switched-off state too, so the user
  // passed to getFilter must not have replaced "owner".
  EXPECT_EQ(edited, expected);
}
