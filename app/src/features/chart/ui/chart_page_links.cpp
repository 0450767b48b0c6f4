/*
 * Holds the one shared TChartPageLinks, created on first use.
 */
#include "features/chart/ui/chart_page_links.h"

TChartPageLinks& TChartPageLinks::instance() {
  static TChartPageLinks links;
  return links;
}
