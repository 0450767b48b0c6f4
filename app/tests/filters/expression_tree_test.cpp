#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>
#include <optional>
#include <stdexcept>

#include "features/filters/domain/filter_expression_tree.h"

namespace {

using Op = TFilterLogicOperator;

struct TTestFilter {
  QString id;
  Op operatorBefore = Op::and_;
  std::optional<QString> groupId;
  int position = 0;
  bool operator==(const TTestFilter&) const = default;
};

struct TTestGroup {
  QString id;
  Op internalOperator = Op::and_;
  Op operatorBefore = Op::and_;
};

// Answers each filter from a set of passing ids and records the order in which filters were asked.
struct TTestCalculator {
  QSet<QString> passing;
  QStringList asked;
  bool matchesFilter(int /*target*/, const TTestFilter& filter) {
    asked.append(filter.id);
    if (filter.id == QLatin1String("boom")) throw std::runtime_error("calculator failure");
    return passing.contains(filter.id);
  }
};

using TTree = TFilterExpressionTreeOf<TTestFilter, TTestGroup, int, TTestCalculator>;

TTestFilter f(const char* id, Op op = Op::and_, std::optional<QString> group = std::nullopt, int position = 0) {
  return {id, op, std::move(group), position};
}

struct TCase {
  const char* name;
  QList<TTestFilter> filters;
  QList<TTestGroup> groups;
  QStringList passing;
  bool expected;
  QStringList asked;  // the order in which filters are evaluated
};

}  // namespace

TEST(FilterExpressionTree, CombinesStrictlyLeftToRight) {
  const QString g = "g";
  const TCase cases[] = {
      {"no filters lets everything pass", {}, {}, {}, true, {}},
      {"one filter decides", {f("A")}, {}, {}, false, {"A"}},
      // (A or B) and C: the first filter's operator is never used.
      {"A or B and C, A only", {f("A"), f("B", Op::or_), f("C")}, {}, {"A"}, false, {"A", "B", "C"}},
      {"A or B and C, B and C", {f("A"), f("B", Op::or_), f("C")}, {}, {"B", "C"}, true, {"A", "B", "C"}},
      {"first operator ignored", {f("A", Op::or_), f("B")}, {}, {"B"}, false, {"A", "B"}},
      // A and (B or D) or C, evaluated as ((A and (B or D)) or C).
      {"group at its first member's place, C alone",
       {f("A"), f("B", Op::and_, g), f("C", Op::or_), f("D", Op::and_, g)},
       {{g, Op::or_, Op::and_}},
       {"C"},
       true,
       {"A", "B", "D", "C"}},
      {"group at its first member's place, A and D",
       {f("A"), f("B", Op::and_, g), f("C", Op::or_), f("D", Op::and_, g)},
       {{g, Op::or_, Op::and_}},
       {"A", "D"},
       true,
       {"A", "B", "D", "C"}},
      {"group at its first member's place, A only",
       {f("A"), f("B", Op::and_, g), f("C", Op::or_), f("D", Op::and_, g)},
       {{g, Op::or_, Op::and_}},
       {"A"},
       false,
       {"A", "B", "D", "C"}},
      // A group without members disappears with its operator.
      {"empty group vanishes", {f("A"), f("C")}, {{g, Op::or_, Op::or_}}, {"A"}, false, {"A", "C"}},
      // A filter whose group is not given joins alone with its own operator.
      {"unknown group: filter alone", {f("A"), f("B", Op::or_, QString("x"))}, {}, {"B"}, true, {"A", "B"}},
      // Members run in the order of their positions, equal positions in list order.
      {"members by position",
       {f("A", Op::and_, g, 2), f("B", Op::and_, g, 0), f("C", Op::and_, g, 1)},
       {{g, Op::or_, Op::and_}},
       {},
       false,
       {"B", "C", "A"}},
      {"equal positions keep list order",
       {f("A", Op::and_, g, 1), f("B", Op::and_, g, 0), f("C", Op::and_, g, 1)},
       {{g, Op::or_, Op::and_}},
       {},
       false,
       {"B", "A", "C"}},
      // Inside an and-group the first failing member stops the group; the top level still asks everything.
      {"and-group stops early, top level does not",
       {f("A", Op::and_, g, 0), f("B", Op::and_, g, 1), f("C", Op::and_)},
       {{g, Op::and_, Op::and_}},
       {"B", "C"},
       false,
       {"A", "C"}},
      {"or-group stops at first pass",
       {f("A", Op::and_, g, 0), f("B", Op::and_, g, 1)},
       {{g, Op::or_, Op::and_}},
       {"A"},
       true,
       {"A"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TTree tree = TTree::build(c.filters, c.groups);
    TTestCalculator calculator{QSet<QString>(c.passing.begin(), c.passing.end()), {}};
    EXPECT_EQ(tree.evaluate(0, calculator), c.expected);
    EXPECT_EQ(calculator.asked, c.asked);
  }
}

TEST(FilterExpressionTree, AFailingFilterEndsTheEvaluation) {
  const QList<TTestFilter> filters{f("A", Op::and_), f("boom", Op::or_), f("C")};
  const TTree tree = TTree::build(filters, {});
  TTestCalculator calculator;
  EXPECT_THROW(tree.evaluate(0, calculator), std::runtime_error);
  EXPECT_EQ(calculator.asked, QStringList({"A", "boom"}));
}
