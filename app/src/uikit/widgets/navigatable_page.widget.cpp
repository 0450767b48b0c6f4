/*
 * Lets a screen leave by whichever way it was opened: the navigator's pop while that object
 * exists, else the app bar's pop if one is set.
 */
#include "uikit/widgets/navigatable_page.widget.h"

#include "uikit/navigator/navigator.notifier.h"
#include "uikit/widgets/app_bar.widget.h"

TNavigatablePage::TNavigatablePage(NavigatorNotifier* navigator, std::function<void()> onBackPressed, QWidget* parent)
    : QWidget(parent), m_navigator(navigator), m_onBackPressed(std::move(onBackPressed)) {}

void TNavigatablePage::pop() {
  if (m_navigator) {
    m_navigator->pop();
    return;
  }
  if (TAppBar::navigation().pop) TAppBar::navigation().pop(this);
}
