// The chart navigation: Chart, Aspects, Positions, Weights, Assistant (for users with assistant access) and
// Info. A rail at the right edge (desktop layout; it leaves out Chart, which the middle pane shows) or a
// bottom bar. A tap selects the position in the navigator and shows only that destination's page in the
// side panel.
#pragma once

#include <QList>

#include "shell/ui/shell/bar_authentication.h"
#include "uikit/widgets/navigation_bar.widget.h"

class TChartNavigationBar : public TDestinationBar {
  Q_OBJECT
 public:
  struct Options {
    bool rail = false;
    NavigatorNotifier* navigator = nullptr;  // the global one when absent
    // Whose rights decide on the Assistant; the application's when absent.
    TNotifier<TAuthenticationState>* authentication = nullptr;
  };

  static const QList<TNavigationDestination>& destinations();
  // Indexes into destinations() of what the user sees, by position.
  static QList<int> visibleDestinations(bool rail, bool hasAssistantAccess);

  explicit TChartNavigationBar(Options options, QWidget* parent = nullptr);

 private:
  void rebuild();
  void applySelection();
  // The position of the page the side panel shows, or -1 when the bar does not offer that page.
  int shownPosition() const;
  void goToDestination(int position) override;

  Options m_options;
  TBarAuthentication m_authentication;
  bool m_hasAssistantAccess = false;
  QList<int> m_visible;
  bool m_navigating = false;
};
