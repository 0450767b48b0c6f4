// The horoscope filter editor's state: starting a new or a stored filter, the choice rules of the three lists,
// and the record it hands over for saving.
#include <gtest/gtest.h>

#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"
#include "features/filters/domain/bloc/horoscope_filter_form.notifier.h"

namespace {
using FormWhere = THoroscopeFilterWhereType;
}

class FilterForm : public ::testing::Test {
 protected:
  void SetUp() override { TObject::ensureObjectsInitialized(); }
  HoroscopeFilterFormNotifier form;
};

TEST_F(FilterForm, ANewFilterStartsWithItsWhereTypeAndEmptyLists) {
  form.addWhatValue(&TPlanet::sun());
  form.initCreate(FormWhere::any_of_x_states);
  THoroscopeFilterFormState expected;
  expected.whereType = FormWhere::any_of_x_states;
  EXPECT_EQ(form.state(), expected);
  EXPECT_EQ(form.state().includeType, TFilterIncludeType::include);
  EXPECT_EQ(form.state().whatType, THoroscopeFilterWhatType::all_of_x);

  form.addWhatValue(&TPlanet::moon());
  const THoroscopeFilter made = form.getFilter("user-1");
  EXPECT_TRUE(made.enabled);
  EXPECT_EQ(made.userId, "user-1");
  EXPECT_EQ(made.whereType, FormWhere::any_of_x_states);
  EXPECT_EQ(made.whatValues, QList<const TFactor*>{&TPlanet::moon()});
  EXPECT_FALSE(made.groupId);
  EXPECT_FALSE(made.lastEnabledAt);
  EXPECT_NE(form.getFilter("user-1").id, made.id);  // each new record gets its own id
}

TEST_F(FilterForm, ValuesAreChosenOnceRemovedEverywhereAndGoWithAnotherWhereType) {
  form.initCreate(FormWhere::any_of_x_places);
  form.addWhatValue(&TPlanet::sun());
  form.addWhatValue(&TPlanet::mars());
  const THoroscopeFilterFormState twice = form.state();
  form.addWhatValue(&TPlanet::sun());
  EXPECT_EQ(form.state(), twice);
  form.removeWhatValue(&TPlanet::sun());
  EXPECT_EQ(form.state().whatValues, QList<const TFactor*>{&TPlanet::mars()});

  form.addWhereValue(&TSign::aries());
  form.addToValue(&TPlanet::moon());
  form.setWhereType(FormWhere::any_of_x_places);  // the same: both lists stay
  EXPECT_EQ(form.state().whereValues, QList<const TObject*>{&TSign::aries()});
  EXPECT_EQ(form.state().toValues, QList<const TFactor*>{&TPlanet::moon()});
  form.setWhereType(FormWhere::any_of_x_states);
  EXPECT_TRUE(form.state().whereValues.isEmpty());
  EXPECT_TRUE(form.state().toValues.isEmpty());
  EXPECT_EQ(form.state().whatValues, QList<const TFactor*>{&TPlanet::mars()});
}

TEST_F(FilterForm, EditingAStoredFilterKeepsEverythingButTheCondition) {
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
