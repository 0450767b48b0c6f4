// The chart screens the shell's layouts place: the chart view of the desktop layout's middle pane and the
// chart side panel (the side-panel navigator's current page). The chart feature installs them at start;
// until then the panes stay empty.
#pragma once

#include <QWidget>
#include <functional>

class AppSettingsNotifier;
class ChartNotifier;
class NavigatorNotifier;

// The state holders the layouts observe; absent ones come from the global providers.
struct TShellLayoutDependencies {
  AppSettingsNotifier* appSettings = nullptr;
  NavigatorNotifier* navigator = nullptr;
  ChartNotifier* chart = nullptr;
};

struct TShellScreens {
  // The chart view in its desktop form (the wheel with its app bar).
  std::function<QWidget*(QWidget* parent)> desktopChart;
  // The navigator's current page, in a panel card or plain.
  std::function<QWidget*(bool inPanelCard, QWidget* parent)> chartPanel;

  static TShellScreens& instance();
  QWidget* buildDesktopChart(QWidget* parent) const;
  QWidget* buildChartPanel(bool inPanelCard, QWidget* parent) const;
};
