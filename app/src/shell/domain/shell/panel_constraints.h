// The width rules of the desktop layout: the middle pane (the chart) keeps at least 415 px; the side panels
// give way first by shrinking towards 375, then one of them collapses to its rail.
#pragma once

#include <optional>

struct TPanelLayoutMetrics {
  static constexpr double kRail = 75;
  static constexpr double kDivider = 6;
  static constexpr double kMinimumMiddle = 415;
  static constexpr double kMinimumPanel = 375;
  static constexpr double kMaximumPanel = 800;
  static constexpr double kOverlayWidth = 425;
  static constexpr double kOverlayOffset = 77;
  static constexpr double kDimmedOverlayEdge = 75 + 427;
};

struct TPanelConstraintsInput {
  double windowWidth = 0;
  bool noChart = true;
  bool leftExpanded = true;
  bool rightExpanded = false;
  // The expansion at the build before (the current one at the first build).
  bool previousLeftExpanded = true;
  bool previousRightExpanded = false;
  double leftWidth = 425;
  double rightWidth = 425;
  // Decides which panel collapses when both are too wide and neither or both were just expanded.
  bool alternation = false;
};

struct TPanelConstraintsResult {
  enum class Collapse { none, left, right };

  // New widths for the settings state (never stored); absent when unchanged.
  std::optional<double> leftWidth;
  std::optional<double> rightWidth;
  Collapse collapse = Collapse::none;
  bool alternation = false;

  bool operator==(const TPanelConstraintsResult&) const = default;
};

TPanelConstraintsResult enforcePanelConstraints(const TPanelConstraintsInput& input);

// The largest widths the dividers allow, at least 375.
double leftDividerMaximum(double windowWidth, bool noChart, bool rightExpanded, double rightWidth);
double rightDividerMaximum(double windowWidth, bool leftExpanded, double leftWidth);
