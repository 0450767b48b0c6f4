// The base of screens that live either on a router route or on the chart area's side-panel stack.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class NavigatorNotifier;

class TNavigatablePage : public QWidget {
  Q_OBJECT
 public:
  // `navigator` is set when the screen is shown on the panel stack; callers that put it there pass the
  // navigator's pop as `onBackPressed`, which the screen hands to its secondary app bar.
  explicit TNavigatablePage(NavigatorNotifier* navigator = nullptr, std::function<void()> onBackPressed = {},
                            QWidget* parent = nullptr);

  NavigatorNotifier* navigator() const { return m_navigator; }
  const std::function<void()>& onBackPressed() const { return m_onBackPressed; }

  // Leaves the screen: the panel stack's pop when it is on the stack, else the router's.
  void pop();

 private:
  QPointer<NavigatorNotifier> m_navigator;
  std::function<void()> m_onBackPressed;
};
