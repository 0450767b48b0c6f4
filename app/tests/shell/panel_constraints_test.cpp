/*
 * Checks the arithmetic that keeps room for the middle pane between two side panels. One test
 * feeds window widths and panel states to the constraint function and compares the new widths, the
 * panel to collapse and the flag that alternates ties. The other checks how far each divider may
 * be dragged, which rests on the same sums.
 */
#include <gtest/gtest.h>

#include "shell/domain/shell/panel_constraints.h"

namespace {

using Collapse = TPanelConstraintsResult::Collapse;

TEST(PanelConstraints, TheMiddlePaneKeepsItsWidth) {
  struct Case {
    const char* title;
    TPanelConstraintsInput input;
    // A width without a value means that the panel keeps its width, so {} expects no change at
    // all.
    TPanelConstraintsResult expected;
  };
  // Both limits come from the widths passed in, not from each other's result. With 1400, 600 and
  // 400, the left may have 1400 - 415 - 400 - 12 = 573, and the right 1400 - 415 - 600 - 12 = 373,
  // raised to 375. That leaves 440 for the middle, above its 415, so nothing collapses. At 1000
  // with both at 375 only 238 is left, and one panel has to go.
  const QList<Case> cases = {
      {"wide window: nothing changes",
       {.windowWidth = 1400, .noChart = false, .leftWidth = 425, .rightWidth = 425},
       {}},
      {"the collapsed right panel's width still drops to its maximum",
       {.windowWidth = 1200, .noChart = false, .leftWidth = 425, .rightWidth = 425},
       {.rightWidth = 375}},
      {"both expanded and too wide: both shrink, then the left collapses first",
       {.windowWidth = 1000, .noChart = false, .rightExpanded = true, .previousRightExpanded = true,
        .leftWidth = 425, .rightWidth = 425},
       {.leftWidth = 375, .rightWidth = 375, .collapse = Collapse::left, .alternation = true}},
      {"the next tie collapses the right",
       {.windowWidth = 1000, .noChart = false, .rightExpanded = true, .previousRightExpanded = true,
        .leftWidth = 375, .rightWidth = 375, .alternation = true},
       {.collapse = Collapse::right, .alternation = false}},
      {"the panel just expanded stays open",
       {.windowWidth = 1000, .noChart = false, .rightExpanded = true, .previousRightExpanded = false,
        .leftWidth = 375, .rightWidth = 375},
       {.collapse = Collapse::left}},
      {"after the left collapsed the middle has 544",
       {.windowWidth = 1000, .noChart = false, .leftExpanded = false, .rightExpanded = true,
        .previousLeftExpanded = false, .previousRightExpanded = true, .leftWidth = 375, .rightWidth = 375},
       {}},
      {"a wide left panel gives way to the expanded right one",
       {.windowWidth = 1400, .noChart = false, .rightExpanded = true, .previousRightExpanded = true,
        .leftWidth = 600, .rightWidth = 400},
       {.leftWidth = 573, .rightWidth = 375}},
      {"without a chart the right width is never touched",
       {.windowWidth = 500, .noChart = true, .rightExpanded = true, .leftWidth = 425, .rightWidth = 900},
       {.leftWidth = 375, .collapse = Collapse::left}},
      {"a narrow window with the left collapsed collapses the right (widths drop even while collapsed)",
       {.windowWidth = 700, .noChart = false, .leftExpanded = false, .rightExpanded = true,
        .previousLeftExpanded = false, .previousRightExpanded = true, .leftWidth = 425, .rightWidth = 425},
       {.leftWidth = 375, .rightWidth = 375, .collapse = Collapse::right}},
      {"nothing expanded: nothing to collapse",
       {.windowWidth = 400, .noChart = false, .leftExpanded = false, .previousLeftExpanded = false,
        .leftWidth = 425, .rightWidth = 425},
       {.leftWidth = 375, .rightWidth = 375}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const TPanelConstraintsResult result = enforcePanelConstraints(c.input);
    EXPECT_EQ(result.collapse, c.expected.collapse);
    EXPECT_EQ(result.alternation, c.expected.alternation);
    // Asserted, not just expected: the next line reads both values once the result has one. A
    // mismatch ends the whole test, so the cases after it do not run.
    ASSERT_EQ(result.leftWidth.has_value(), c.expected.leftWidth.has_value());
    if (result.leftWidth) EXPECT_NEAR(*result.leftWidth, *c.expected.leftWidth, 1e-9);
    ASSERT_EQ(result.rightWidth.has_value(), c.expected.rightWidth.has_value());
    if (result.rightWidth) EXPECT_NEAR(*result.rightWidth, *c.expected.rightWidth, 1e-9);
  }
}

TEST(PanelConstraints, DividerMaximaLeaveTheMiddlePane) {
  // 1400 - 415 - 75 (collapsed right rail) - 6 = 904, capped at 800.
  EXPECT_EQ(leftDividerMaximum(1400, false, false, 425), 800);
  // 1400 - 415 - 425 - 6 - 6 = 548.
  EXPECT_EQ(leftDividerMaximum(1400, false, true, 425), 548);
  // Without a chart the right panel takes no room, even though it is passed as expanded: 900 - 415
  // - 6 = 479.
  EXPECT_EQ(leftDividerMaximum(900, true, true, 425), 479);
  EXPECT_EQ(rightDividerMaximum(1200, true, 425), 375);  // 348 is raised to the minimum
  // A collapsed left panel counts as its 75 rail with one divider, whatever its stored width: 1200
  // - 415 - 75 - 6 = 704.
  EXPECT_EQ(rightDividerMaximum(1200, false, 425), 704);
}

}  // namespace
