// The chart area's side-panel navigator: a small stack of pages (not driven by the router) and the state of
// the two side panels. Every operation is synchronous; one that changes the state publishes it.
#pragma once

#include <QList>
#include <optional>

#include "uikit/navigator/navigator.state.h"
#include "core/providers/service_container.h"
#include "core/utils/notifier.h"

class NavigatorNotifier : public TNotifier<TNavigatorState> {
  Q_OBJECT
 public:
  explicit NavigatorNotifier(QObject* parent = nullptr);

  // Starts afresh: one nameless chart page on the stack, the initial state.
  TNavigatorState build();

  // Pushing onto a collapsed right panel opens it as an overlay; on an expanded one the overlay closes.
  void push(const TNavigatorPagePtr& page);
  // Only with more than one page.
  void pop();
  void replace(const TNavigatorPagePtr& page);
  void replaceAll(const TNavigatorPagePtr& page);
  // Replaces the top page when it has the same name (two absent names are equal), else pushes.
  void pushOrReplace(const TNavigatorPagePtr& page);
  void popToRoot();
  // Cuts the stack back to its root; publishes closed overlays only when one was open.
  void closeOverlays();
  void gotoChartPage();

  // The user's pin and unpin: also forgets that the width rules had collapsed that panel.
  void toggleLeftPanel();
  void toggleRightPanel();
  // The width rules of the desktop layout collapse a panel that no longer fits; the panel remembers that it
  // was pinned, and `restoreFittedPanels` pins it again when the window has room (back from the phone layout).
  void collapseToFit(bool left);
  void restoreFittedPanels();
  // With the panel collapsed, selecting the selected index again toggles the overlay, another index opens it;
  // with the panel expanded the overlay closes; `ignorePanelState` keeps the overlay as it is.
  void setLeftPanelSelectedIndex(int index, bool ignorePanelState = false);
  // Selects without opening an overlay (a branch reached by a link); nothing when already selected.
  void ensureLeftPanelSelectedIndex(int index);
  void setRightPanelSelectedIndex(int index);
  // Moves the selection without opening or closing an overlay (the bar's destinations changed around the
  // page shown); nothing when already selected.
  void ensureRightPanelSelectedIndex(int index);
  // On the desktop the wheel is in the middle pane, so the panel starts with the aspects, or back from the
  // phone layout with the page the user had picked there. The pin state of the right panel stays as the user
  // left it.
  void resetRightPanel(bool isDesktop);
  // The panel leaves a page the user may no longer see (the assistant once its access went): when the stack
  // holds `page`, it holds only `replacement`, selected at `index`; the panels and overlays stay as they are.
  // A desktop page kept while the phone layout shows its own is forgotten when it is `page`.
  void leavePage(const TNavigatorPagePtr& page, const TNavigatorPagePtr& replacement, int index);

  const QList<TNavigatorPagePtr>& stack() const { return m_stack; }
  int stackLength() const { return int(m_stack.size()); }

 private:
  void publishTop();

  QList<TNavigatorPagePtr> m_stack;
  bool m_leftCollapsedToFit = false;
  bool m_rightCollapsedToFit = false;
  // The desktop's right panel page and rail selection, kept while the phone layout shows its own.
  struct TDesktopRightPanel {
    TNavigatorPagePtr page;
    int selectedIndex = 0;
  };
  std::optional<TDesktopRightPanel> m_desktopRightPanel;
  bool m_rightPanelDesktop = false;
};

extern const TProvider<NavigatorNotifier> navigatorProvider;
