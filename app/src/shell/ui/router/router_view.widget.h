// The widgets that show the router's stacks: TRouterView the pages above the shell (the shell itself is
// one of them), TNavigationShell the current branch of the shell with the stack each branch keeps. A page's
// widget lives as long as its page is on a stack.
#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

#include "shell/domain/router/route_table.h"

class QStackedLayout;
class TRouter;
struct TRoutePage;

// The screen of a page: the error page for an unknown location or a failed guard, else the route's builder
// (an empty page for a branch root whose screen is not there).
QWidget* buildRoutePage(TRouter& router, const TRoutePage& page, QWidget* parent);
// The key of the page whose widget holds `inside`; 0 when none does.
quint64 routePageKeyOf(const QWidget* inside);
// Lets app bars go back through the router.
void installRouterNavigation(TRouter& router);

// Keeps one widget per page of a stack and shows the top one.
class TPageStackView : public QWidget {
  Q_OBJECT
 public:
  using Builder = std::function<QWidget*(const TRoutePage& page, QWidget* parent)>;
  explicit TPageStackView(Builder builder, QWidget* parent = nullptr);

  void sync(const QList<TRoutePage>& pages);
  QWidget* top() const;

 private:
  Builder m_builder;
  QStackedLayout* m_stack;
  QHash<quint64, QPointer<QWidget>> m_pages;
  quint64 m_topKey = 0;
};

class TRouterView : public QWidget {
  Q_OBJECT
 public:
  using ShellBuilder = std::function<QWidget*(QWidget* parent)>;
  TRouterView(TRouter* router, ShellBuilder shell, QWidget* parent = nullptr);
  TPageStackView* stack() const { return m_view; }

 private:
  TRouter* m_router;
  TPageStackView* m_view;
};

class TNavigationShell : public QWidget {
  Q_OBJECT
 public:
  explicit TNavigationShell(TRouter* router, QWidget* parent = nullptr);

  TRouter* router() const { return m_router; }
  int currentBranch() const;
  void goBranch(int branch);
  // The widget of the page the current branch shows.
  QWidget* currentPage() const;

 private:
  void sync();

  TRouter* m_router;
  QStackedLayout* m_branches;
  std::array<TPageStackView*, TRouteTable::kBranchCount> m_views{};
};
