/*
 * Fits the side panels and the middle pane into the window width. enforcePanelConstraints limits
 * each panel by the space the other leaves, then cuts what is still missing from the widths above
 * the minimum, and names a panel to collapse only when that is not enough. The divider maxima
 * apply the same limit to one panel. Nothing is kept between calls, so the caller carries the
 * alternation flag from a result into the next input.
 */
#include "shell/domain/shell/panel_constraints.h"

#include <algorithm>

namespace {

using TPanelMetrics = TPanelLayoutMetrics;

double panelMaximum(double available) {
  // The minimum is applied last and wins: 200 available still gives 375, so a maximum from here
  // does not prove that the panel fits.
  return std::max(std::clamp(available, 0.0, TPanelMetrics::kMaximumPanel), TPanelMetrics::kMinimumPanel);
}

// std::clamp needs low <= high; a maximum below the minimum keeps the minimum.
double clampPanel(double width, double maximum) {
  return std::min(std::max(width, TPanelMetrics::kMinimumPanel), std::max(maximum, TPanelMetrics::kMinimumPanel));
}

}  // namespace

TPanelConstraintsResult enforcePanelConstraints(const TPanelConstraintsInput& in) {
  using M = TPanelLayoutMetrics;
  TPanelConstraintsResult result;
  result.alternation = in.alternation;
  const double w = in.windowWidth;
  const bool leftExp = in.leftExpanded;
  const bool rightExp = in.rightExpanded && !in.noChart;

  const double leftSpace = leftExp ? in.leftWidth : M::kRail;
  const double rightSpace = in.noChart ? 0 : rightExp ? in.rightWidth : M::kRail;
  const double leftGap = leftExp ? M::kDivider : 0;
  const double rightGap = rightExp ? M::kDivider : 0;

  // Both limits use the other panel's incoming width, not its limited one: at 1300 with both
  // panels at 500, each gets 373, raised to 375.
  const double maxLeft = panelMaximum(w - M::kMinimumMiddle - rightSpace - rightGap - leftGap);
  const double maxRight = panelMaximum(w - M::kMinimumMiddle - leftSpace - leftGap - rightGap);

  double newLeft = clampPanel(in.leftWidth, maxLeft);
  if (newLeft != in.leftWidth) result.leftWidth = newLeft;
  double newRight = clampPanel(in.rightWidth, maxRight);
  if (!in.noChart && newRight != in.rightWidth) result.rightWidth = newRight;
  // Without a chart the right width stays as it is.
  if (in.noChart) newRight = in.rightWidth;

  auto middleWith = [&](double left, double right) {
    return w - (leftExp ? left : M::kRail) - (in.noChart ? 0 : rightExp ? right : M::kRail) - leftGap - rightGap;
  };
  double middle = middleWith(newLeft, newRight);
  if (middle >= M::kMinimumMiddle) return result;

  // With both incoming widths at 375 or more, the limits above leave no slack here. There is some
  // when one came in lower: window 1200, left 500 and right 300 give 473 and 375, a middle of 340
  // and a deficit of 75, which takes the left panel to 398.
  const double deficit = M::kMinimumMiddle - middle;
  const double leftSlack = leftExp ? newLeft - M::kMinimumPanel : 0;
  const double rightSlack = rightExp ? newRight - M::kMinimumPanel : 0;
  const double total = leftSlack + rightSlack;
  if (total > 0) {
    double leftCut = leftSlack;
    double rightCut = rightSlack;
    if (deficit <= total) {
      leftCut = std::clamp(leftSlack / total * deficit, 0.0, leftSlack);
      rightCut = std::clamp(deficit * rightSlack / total, 0.0, rightSlack);
    }
    if (leftCut > 0 && leftExp) {
      newLeft = std::clamp(newLeft - leftCut, M::kMinimumPanel, M::kMaximumPanel);
      result.leftWidth = newLeft;
    }
    if (rightCut > 0 && rightExp) {
      newRight = std::clamp(newRight - rightCut, M::kMinimumPanel, M::kMaximumPanel);
      result.rightWidth = newRight;
    }
    middle = middleWith(newLeft, newRight);
    if (middle >= M::kMinimumMiddle) return result;
  }

  using Collapse = TPanelConstraintsResult::Collapse;
  if (leftExp && rightExp) {
    const bool leftJust = !in.previousLeftExpanded;
    const bool rightJust = !in.previousRightExpanded;
    // A panel that was already open gives way to the one just opened.
    if (leftJust && !rightJust) {
      result.collapse = Collapse::right;
    } else if (rightJust && !leftJust) {
      result.collapse = Collapse::left;
    } else if (in.alternation) {
      result.alternation = false;
      result.collapse = Collapse::right;
    } else {
      // The flag makes the panels take turns: false collapses the left one and returns true, so
      // the next such case collapses the right one.
      result.alternation = true;
      result.collapse = Collapse::left;
    }
  } else if (leftExp) {
    result.collapse = Collapse::left;
  } else if (rightExp) {
    result.collapse = Collapse::right;
  }
  return result;
}

double leftDividerMaximum(double windowWidth, bool noChart, bool rightExpanded, double rightWidth) {
  using M = TPanelLayoutMetrics;
  const double right = noChart ? 0 : rightExpanded ? rightWidth : M::kRail;
  const double gap = !noChart && rightExpanded ? M::kDivider : 0;
  // The left panel's own divider is subtracted even though no flag says it is open: 1400 with the
  // right panel at 425 allows 1400 - 415 - 425 - 6 - 6 = 548.
  return panelMaximum(windowWidth - M::kMinimumMiddle - right - gap - M::kDivider);
}

double rightDividerMaximum(double windowWidth, bool leftExpanded, double leftWidth) {
  using M = TPanelLayoutMetrics;
  const double left = leftExpanded ? leftWidth : M::kRail;
  const double gap = leftExpanded ? M::kDivider : 0;
  return panelMaximum(windowWidth - M::kMinimumMiddle - left - gap - M::kDivider);
}
