/*
 * Hands the shell's layouts their chart screens from one process-wide holder; a builder that is
 * not set yields an empty widget.
 */
#include "shell/ui/shell/shell_screens.h"

TShellScreens& TShellScreens::instance() {
  static TShellScreens screens;
  return screens;
}

QWidget* TShellScreens::buildDesktopChart(QWidget* parent) const {
  return desktopChart ? desktopChart(parent) : new QWidget(parent);
}

QWidget* TShellScreens::buildChartPanel(bool inPanelCard, QWidget* parent) const {
  return chartPanel ? chartPanel(inPanelCard, parent) : new QWidget(parent);
}
