// The main navigation: Horoscopes, Events, Settings and, for administrators, Admin. A rail (desktop layout)
// with the application logo, or a bottom bar. A tap selects the destination in the navigator and asks the
// shell to switch to its branch.
#pragma once

#include <QList>
#include <QWidget>
#include <functional>

#include "ui/widgets/navigation_bar.widget.h"

class NavigatorNotifier;
class QVBoxLayout;

class TMainNavigationBar : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    bool rail = false;
    // Switches the shell to the branch of the same index.
    std::function<void(int branch)> goToBranch;
    bool isAdministrator = false;
    NavigatorNotifier* navigator = nullptr;  // the global one when absent
  };

  static const QList<TNavigationDestination>& destinations();
  // Indexes into destinations() of what the user sees, in order.
  static QList<int> visibleDestinations(bool isAdministrator);

  explicit TMainNavigationBar(Options options, QWidget* parent = nullptr);

  // The shell follows the user's administration role with this; the bar rebuilds only on a change.
  void setAdministrator(bool isAdministrator);

  TNavigationBar* bar() const { return m_bar; }
  TNavigationRail* rail() const { return m_rail; }
  QList<TNavigationItem*> items() const;

 private:
  void rebuild();
  void applySelection();
  void goToDestination(int position);

  Options m_options;
  NavigatorNotifier* m_navigator;
  QVBoxLayout* m_layout;
  TNavigationBar* m_bar = nullptr;
  TNavigationRail* m_rail = nullptr;
};
