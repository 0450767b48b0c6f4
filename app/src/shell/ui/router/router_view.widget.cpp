/*
 * Turns the router's page stacks into live widgets. On each change of the router, TRouterView
 * hands over the root stack and TNavigationShell the stack of every branch to a TPageStackView,
 * which builds widgets for new pages, drops those of removed pages and raises the last one. Each
 * page widget carries its page's key as a property; an app bar's back navigation climbs from its
 * own widget to that key to tell the router which page to pop. A page must therefore keep its key
 * while it is on a stack.
 */
#include "shell/ui/router/router_view.widget.h"

#include <QStackedLayout>
#include <QVariant>

#include "core/errors/general_error.strings.h"
#include "shell/domain/router/router.h"
#include "shell/ui/error.page.h"
#include "uikit/widgets/app_bar.widget.h"
#include "core/utils/logger.h"

namespace {

constexpr const char* kRoutePageKeyProperty = "meridovaRoutePageKey";

}  // namespace

QWidget* buildRoutePage(TRouter& router, const TRoutePage& page, QWidget* parent) {
  QWidget* widget = nullptr;
  if (!page.route) {
    widget = new TErrorPage(TTranslatable(TGeneralErrorStrings::page_not_found),
                            TTranslatable(TGeneralErrorStrings::page_not_found_description), parent);
  } else {
    // The guard is asked when the widget is built. sync() keeps the widget of a key it knows, so a
    // later change of the session does not swap the page here.
    switch (TRouter::guard(*page.route, router.authentication())) {
      case TRouteGuardResult::deniedWithoutTexts:
        widget = new TErrorPage(std::nullopt, std::nullopt, parent);
        break;
      case TRouteGuardResult::accessDenied:
        widget = new TErrorPage(TTranslatable(TGeneralErrorStrings::access_denied),
                                TTranslatable(TGeneralErrorStrings::access_denied_description), parent);
        break;
      case TRouteGuardResult::allowed:
        if (TRouter::PageBuilder builder = TRouter::pageBuilder(page.route->builderKey())) {
          // A builder that throws a std::exception or returns null still ends in an error page, so
          // there is a widget to mark with the key below.
          try {
            widget = builder(page, parent);
          } catch (const std::exception& error) {
            logger().app().e(QStringLiteral("Page %1 could not be built: %2")
                                 .arg(page.route->name, QString::fromUtf8(error.what())));
          }
          if (!widget) widget = new TErrorPage(std::nullopt, std::nullopt, parent);
        } else {
          widget = new QWidget(parent);
        }
        break;
    }
  }
  widget->setProperty(kRoutePageKeyProperty, QVariant::fromValue(page.key));
  return widget;
}

// The nearest marked ancestor wins: a widget inside a branch page yields that page's key, not the
// key of the shell around it.
quint64 routePageKeyOf(const QWidget* inside) {
  for (const QWidget* w = inside; w; w = w->parentWidget()) {
    const QVariant key = w->property(kRoutePageKeyProperty);
    if (key.isValid()) return key.value<quint64>();
  }
  return 0;
}

void installRouterNavigation(TRouter& router) {
  // The callbacks hold the router weakly: once it is gone, canPop answers false and pop does
  // nothing.
  QPointer<TRouter> guard(&router);
  TAppBar::setNavigation({.canPop = [guard](const QWidget* context) {
                            return guard && guard->canPopPage(routePageKeyOf(context));
                          },
                          .pop = [guard](QWidget* context) {
                            if (guard) guard->popPage(routePageKeyOf(context));
                          }});
}

TPageStackView::TPageStackView(Builder builder, QWidget* parent)
    : QWidget(parent), m_builder(std::move(builder)), m_stack(new QStackedLayout(this)) {
  m_stack->setContentsMargins(0, 0, 0, 0);
}

// With widgets for keys 1, 2 and 3, a stack of 1, 2, 4 builds 4, deletes 3, leaves 1 and 2
// untouched and shows 4.
void TPageStackView::sync(const QList<TRoutePage>& pages) {
  QSet<quint64> keep;
  for (const TRoutePage& page : pages) {
    keep.insert(page.key);
    // Also true for a known key whose widget was destroyed elsewhere, as the QPointer is then
    // null; the page is built anew.
    if (!m_pages.value(page.key)) {
      QWidget* widget = m_builder(page, this);
      m_stack->addWidget(widget);
      m_pages.insert(page.key, widget);
    }
  }
  for (auto it = m_pages.begin(); it != m_pages.end();) {
    if (!keep.contains(it.key())) {
      if (it.value()) {
        m_stack->removeWidget(it.value());
        it.value()->hide();
        // Deleted later, because the change may come from a handler still running inside this very
        // page, such as its back button.
        it.value()->deleteLater();
      }
      it = m_pages.erase(it);
    } else {
      ++it;
    }
  }
  m_topKey = pages.isEmpty() ? 0 : pages.last().key;
  if (QWidget* shown = top()) m_stack->setCurrentWidget(shown);
}

QWidget* TPageStackView::top() const { return m_pages.value(m_topKey); }

TRouterView::TRouterView(TRouter* router, ShellBuilder shell, QWidget* parent) : QWidget(parent), m_router(router) {
  auto* layout = new QStackedLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_view = new TPageStackView(
      [router, shell = std::move(shell)](const TRoutePage& page, QWidget* parentWidget) -> QWidget* {
        if (page.isShell) {
          QWidget* widget = shell(parentWidget);
          widget->setProperty(kRoutePageKeyProperty, QVariant::fromValue(page.key));
          return widget;
        }
        return buildRoutePage(*router, page, parentWidget);
      },
      this);
  layout->addWidget(m_view);
  connect(router, &TRouter::changed, this, [this] { m_view->sync(m_router->rootStack()); });
  m_view->sync(router->rootStack());
}

TNavigationShell::TNavigationShell(TRouter* router, QWidget* parent)
    : QWidget(parent), m_router(router), m_branches(new QStackedLayout(this)) {
  m_branches->setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < TRouteTable::kBranchCount; ++i) {
    m_views[i] = new TPageStackView(
        [router](const TRoutePage& page, QWidget* parentWidget) { return buildRoutePage(*router, page, parentWidget); },
        this);
    m_branches->addWidget(m_views[i]);
  }
  connect(router, &TRouter::changed, this, &TNavigationShell::sync);
  sync();
}

int TNavigationShell::currentBranch() const { return m_router->currentBranch(); }

void TNavigationShell::goBranch(int branch) { m_router->goBranch(branch); }

QWidget* TNavigationShell::currentPage() const { return m_views[m_router->currentBranch()]->top(); }

void TNavigationShell::sync() {
  // Hidden branches are synced too, so their stacks are up to date before one of them is raised.
  for (int i = 0; i < TRouteTable::kBranchCount; ++i) m_views[i]->sync(m_router->branchStack(i));
  m_branches->setCurrentIndex(m_router->currentBranch());
}
