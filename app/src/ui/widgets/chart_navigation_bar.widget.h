// The chart navigation: Chart, Aspects, Positions, Weights, Assistant (for users with assistant access) and
// Info. A rail at the right edge (desktop layout; it leaves out Chart, which the middle pane shows) or a
// bottom bar. A tap selects the position in the navigator and shows only that destination's page in the
// side panel.
#pragma once

#include <QList>

#include "ui/widgets/navigation_bar.widget.h"

class TChartNavigationBar : public TDestinationBar {
  Q_OBJECT
 public:
  struct Options {
    bool rail = false;
    bool hasAssistantAccess = false;
    NavigatorNotifier* navigator = nullptr;  // the global one when absent
  };

  static const QList<TNavigationDestination>& destinations();
  // Indexes into destinations() of what the user sees, by position.
  static QList<int> visibleDestinations(bool rail, bool hasAssistantAccess);

  explicit TChartNavigationBar(Options options, QWidget* parent = nullptr);

  // The shell follows the user's assistant access with this; the bar rebuilds only on a change.
  void setAssistantAccess(bool hasAccess);

 private:
  void rebuild();
  void applySelection();
  void goToDestination(int position) override;

  Options m_options;
  QList<int> m_visible;
};
