// The main navigation: Horoscopes, Events, Settings and, for administrators, Admin. A rail (desktop layout)
// with the application logo, or a bottom bar. A tap selects the destination in the navigator and asks the
// shell to switch to its branch.
#pragma once

#include <QList>
#include <QWidget>
#include <functional>

#include "shell/ui/shell/bar_authentication.h"
#include "uikit/widgets/navigation_bar.widget.h"

class TMainNavigationBar : public TDestinationBar {
  Q_OBJECT
 public:
  struct Options {
    bool rail = false;
    // Switches the shell to the branch of the same index.
    std::function<void(int branch)> goToBranch;
    NavigatorNotifier* navigator = nullptr;  // the global one when absent
    // Whose rights decide on Admin; the application's when absent.
    TNotifier<TAuthenticationState>* authentication = nullptr;
    // Whether the rail ends with the feedback entry; the application's setting when absent.
    TNotifier<bool>* debugItems = nullptr;
  };

  static const QList<TNavigationDestination>& destinations();
  // Indexes into destinations() of what the user sees, in order.
  static QList<int> visibleDestinations(bool isAdministrator);

  explicit TMainNavigationBar(Options options, QWidget* parent = nullptr);

 private:
  void rebuild();
  void applySelection();
  void goToDestination(int position) override;

  Options m_options;
  TBarAuthentication m_authentication;
  bool m_isAdministrator = false;
  TNotifier<bool>* m_debugItems = nullptr;
  bool m_showsFeedback = false;
};
