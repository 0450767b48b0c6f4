// The side panels' state: the page the chart panel shows, which panels are expanded, the selected rail
// destinations and whether a collapsed panel floats open as an overlay.
#pragma once

#include <optional>

#include "uikit/navigator/navigator_page.h"

struct TNavigatorState {
  TNavigatorPagePtr currentPage;
  bool isLeftPanelExpanded = true;
  bool isRightPanelExpanded = false;
  // The main rail's destination: 0 horoscopes, 1 events, 2 settings, 3 administration.
  int leftPanelSelectedIndex = 0;
  // The position of the chart rail's destination among those it shows.
  int rightPanelSelectedIndex = 0;
  bool isLeftOverlayOpen = false;
  bool isRightOverlayOpen = false;

  // Pages by identity.
  bool operator==(const TNavigatorState&) const = default;

  TNavigatorState copyWith(std::optional<TNavigatorPagePtr> currentPage = std::nullopt,
                           std::optional<bool> isLeftOverlayOpen = std::nullopt,
                           std::optional<bool> isLeftPanelExpanded = std::nullopt,
                           std::optional<bool> isRightOverlayOpen = std::nullopt,
                           std::optional<bool> isRightPanelExpanded = std::nullopt,
                           std::optional<int> leftPanelSelectedIndex = std::nullopt,
                           std::optional<int> rightPanelSelectedIndex = std::nullopt) const {
    TNavigatorState next = *this;
    if (currentPage) next.currentPage = *currentPage;
    if (isLeftOverlayOpen) next.isLeftOverlayOpen = *isLeftOverlayOpen;
    if (isLeftPanelExpanded) next.isLeftPanelExpanded = *isLeftPanelExpanded;
    if (isRightOverlayOpen) next.isRightOverlayOpen = *isRightOverlayOpen;
    if (isRightPanelExpanded) next.isRightPanelExpanded = *isRightPanelExpanded;
    if (leftPanelSelectedIndex) next.leftPanelSelectedIndex = *leftPanelSelectedIndex;
    if (rightPanelSelectedIndex) next.rightPanelSelectedIndex = *rightPanelSelectedIndex;
    return next;
  }
};

// The first state: the chart page, the left panel expanded, the right one collapsed, nothing floating.
inline TNavigatorState TNavigatorInitial() { return TNavigatorState{chartNavigatorPage()}; }
