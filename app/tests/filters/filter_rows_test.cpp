/*
 * Checks how horoscope filters and their groups are written to rows and read back. Round trips go
 * through toJson and fromJson, and single rows built by filterRow probe an older form and the
 * defaults. Lists with broken rows go through the two read functions, which drop what they cannot
 * read and deliver the rest. Each test first calls TObject::ensureObjectsInitialized(), because
 * the names stored in a row resolve to shared chart objects.
 */
#include <gtest/gtest.h>

#include "astro/chart/aspect.h"
#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "features/filters/data/horoscope_filter.model.h"

namespace {

// The enabled value is a QVariant so that a case can store a number, a bool, text or null. One
// time ends in Z and the other does not, so a row carries both spellings.
QVariantMap filterRow(const QString& data, QVariant enabled = 1) {
  return {{"id", "f1"},
          {"user_id", "u1"},
          {"enabled", enabled},
          {"data", data},
          {"created_at", "2024-01-31T10:00:00.000"},
          {"updated_at", "2024-01-31T10:00:00.000Z"}};
}

const char* kData =
    R"({"includeType":"include","whatType":"any_2_of_x","whereType":"any_of_x_aspects","whatValues":["sun"],)"
    R"("whereValues":["conjunction"],"toValues":["moon"]})";

}  // namespace

TEST(FilterRows, AHoroscopeFilterRoundTripsThroughItsRow) {
  TObject::ensureObjectsInitialized();
  THoroscopeFilter filter;
  filter.userId = "u1";
  filter.includeType = TFilterIncludeType::exclude;
  filter.whatType = THoroscopeFilterWhatType::any_2_of_x;
  filter.whereType = THoroscopeFilterWhereType::any_of_x_places;
  filter.whatValues = {&TPlanet::sun(), &TAxisPoint::ascendant()};
  filter.whereValues = {&TSign::aries(), &THouse::house1()};
  filter.groupId = "g1";
  filter.position = 3;
  filter.operatorBefore = TFilterLogicOperator::or_;
  filter.lastEnabledAt = TAstroDateTime::utc(2024, 2, 1, 8, 0, 0, 5);
  EXPECT_EQ(THoroscopeFilter::fromJson(filter.toJson()), filter);

  // The empty arguments leave their fields alone, while an empty optional in the seventh place
  // clears groupId. That position is still 3 shows the difference.
  const THoroscopeFilter ungrouped = filter.copyWith({}, {}, {}, {}, {}, {}, std::optional<QString>());
  EXPECT_FALSE(ungrouped.groupId);
  EXPECT_EQ(ungrouped.position, 3);
  EXPECT_FALSE(ungrouped.toJson().value("data").toString().contains("groupId"));
  EXPECT_EQ(THoroscopeFilter::fromJson(ungrouped.toJson()), ungrouped);

  THoroscopeFilterGroup group;
  group.userId = "u1";
  group.internalOperator = TFilterLogicOperator::or_;
  group.position = 2;
  EXPECT_EQ(THoroscopeFilterGroup::fromJson(group.toJson()), group);
}

TEST(FilterRows, ReadsEarlierFormsAndDefaults) {
  TObject::ensureObjectsInitialized();
  const THoroscopeFilter legacy = THoroscopeFilter::fromJson(filterRow(
      R"({"haveType":"have_not","includeType":"include","whatType":"all_of_x","whereType":"any_of_x_states",)"
      R"("whatValues":[],"whereValues":[],"toValues":[]})"));
  // The row says include, but the older haveType of have_not turns the result into exclude.
  EXPECT_EQ(legacy.includeType, TFilterIncludeType::exclude);
  EXPECT_EQ(legacy.position, 0);
  EXPECT_EQ(legacy.operatorBefore, TFilterLogicOperator::and_);
  EXPECT_FALSE(legacy.groupId);
  EXPECT_FALSE(legacy.lastEnabledAt);
  EXPECT_TRUE(legacy.updatedAt.isUtc());

  // Of these stored values the number 1 and true count as enabled; null and the text "1" read as
  // disabled.
  const struct {
    QVariant stored;
    bool enabled;
  } enabledCases[] = {{1, true}, {true, true}, {0, false}, {false, false}, {QVariant(), false}, {"1", false}};
  for (const auto& c : enabledCases) {
    EXPECT_EQ(THoroscopeFilter::fromJson(filterRow(kData, c.stored)).enabled, c.enabled) << c.stored.toString().data();
  }
}

TEST(FilterRows, BadRowsAreSkippedAndTheOthersDelivered) {
  TObject::ensureObjectsInitialized();
  QVariantMap noId = filterRow(kData);
  noId.remove("id");
  QVariantMap noUser = filterRow(kData);
  noUser.remove("user_id");
  QVariantMap badTime = filterRow(kData);
  badTime["created_at"] = "yesterday";
  // Of these nine rows the first and the last survive. The others fail on an unknown includeType,
  // missing whatValues, a sign where a factor is needed, an unknown name, data that is an array, a
  // missing user_id and a time that does not parse.
  const QList<QVariantMap> rows{
      filterRow(kData),
      filterRow(R"({"includeType":"maybe","whatType":"any_of_x","whereType":"any_of_x_places",)"
                R"("whatValues":[],"whereValues":[],"toValues":[]})"),
      filterRow(R"({"includeType":"include","whatType":"any_of_x","whereType":"any_of_x_places",)"
                R"("whereValues":[],"toValues":[]})"),
      filterRow(R"({"includeType":"include","whatType":"any_of_x","whereType":"any_of_x_places",)"
                R"("whatValues":["aries"],"whereValues":[],"toValues":[]})"),
      filterRow(R"({"includeType":"include","whatType":"any_of_x","whereType":"any_of_x_places",)"
                R"("whatValues":["nobody"],"whereValues":[],"toValues":[]})"),
      filterRow("[1, 2]"),
      noUser,
      badTime,
      noId,
  };
  const QList<THoroscopeFilter> filters = readHoroscopeFilters(rows);
  ASSERT_EQ(filters.size(), 2);
  EXPECT_EQ(filters[0].id, "f1");
  EXPECT_EQ(filters[0].whatValues, QList<const TFactor*>({&TPlanet::sun()}));
  EXPECT_EQ(filters[0].whereValues, QList<const TObject*>({&TMajorAspect::conjunction()}));
  // A row without an id is kept and gets a fresh one, unlike a row without a user_id, which is
  // dropped.
  EXPECT_FALSE(filters[1].id.isEmpty());
  EXPECT_NE(filters[1].id, "f1");

  const QVariantMap group{{"id", "g"},
                          {"user_id", "u1"},
                          {"internal_operator", "or"},
                          {"position", 1},
                          {"created_at", "2024-01-31T10:00:00.000"},
                          {"updated_at", "2024-01-31T10:00:00.000"}};
  // A group needs its position, whereas a filter without one reads as 0. The missing operator
  // before the group is no error and reads as and_.
  QVariantMap noPosition = group;
  noPosition.remove("position");
  const QList<THoroscopeFilterGroup> groups = readHoroscopeFilterGroups({group, noPosition});
  ASSERT_EQ(groups.size(), 1);
  EXPECT_EQ(groups[0].operatorBefore, TFilterLogicOperator::and_);
  EXPECT_EQ(groups[0].internalOperator, TFilterLogicOperator::or_);
}
