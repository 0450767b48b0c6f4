/*
 * Builds the staff overview page from a table of groups and entries, each entry a title with an
 * action. The page turns every entry into a tile and passes itself to the action on a tap, so that
 * dialogs have a parent; the other actions ignore it. Actions lead to routes, dialogs, session
 * calls and sample messages. The page also asks the navigator to select its destination in the
 * left panel.
 */
#include "features/admin/ui/pages/admin.page.h"

#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>

#include "core/crash_reporting/crash_reporting.h"
#include "core/errors/error.service.h"
#include "core/utils/logger.h"
#include "core/utils/stack_trace.h"
#include "data/data_providers.h"
#include "data/supabase/supabase.data_source.h"
#include "features/admin/admin.routes.h"
#include "features/admin/ui/pages/app_requirements/app_requirements_form.dialog.h"
#include "features/admin/ui/widgets/admin_list.widget.h"
#include "features/admin/ui/widgets/go_to_path.dialog.h"
#include "features/admin/ui/widgets/session_token.dialog.h"
#include "uikit/navigator/navigator.notifier.h"
#include "uikit/widgets/app_scaffold.widget.h"
#include "uikit/widgets/scroll_views.widget.h"
#include "uikit/widgets/state_helpers.widget.h"

namespace {

// The index handed to the navigator for the left panel; it has to change along with the panel's
// order.
constexpr int kAdminDestinationIndex = 3;

// The navigation hook is looked up on each tap, not when the table is built, so it may be
// installed later; while none is set, a tap does nothing.
std::function<void(QWidget*)> pushRoute(const char* name) {
  return [route = QString::fromLatin1(name)](QWidget*) {
    if (const auto& push = TAdminNavigation::pushNamed()) push(route);
  };
}

// Makes an action that sends one sample message. Everything is captured by value, because the
// action runs after this function has returned.
std::function<void(QWidget*)> postMessage(TMessageLevel level, const QString& text, std::optional<TMessageType> type) {
  return [level, text, type](QWidget*) {
    // English whatever the interface language.
    const TTranslatable message = adminText(text);
    switch (level) {
      case TMessageLevel::info:
        msgService().sendInfo(message, type);
        break;
      case TMessageLevel::warning:
        msgService().sendWarning(message, type);
        break;
      // Takes the error level and any level without a case above.
      default:
        msgService().sendError(message, {}, type);
        break;
    }
  };
}

}  // namespace

namespace TAdminDiagnostics {

// Nothing is thrown here: the exception is built and handed straight to the crash reporter. An
// exception pointer made this way carries no call stack, so the trace is captured beside it. The
// empty handler drops a failed report silently.
void throwTestError() {
  logger().app().e(QStringLiteral("Throwing a test error from the staff tools"));
  // Thrown through Qt's event loop the failure would end the program; it goes where unhandled failures go.
  crashReporting()
      .captureException(std::make_exception_ptr(std::runtime_error("Test Error")), TStackTrace::capture().toString())
      .onFailed([] {});
}

// The outcome shows at most in the log: a failure derived from std::exception is written there,
// and success brings no message from here.
void refreshSession() {
  readProvider(supabaseDataSourceProvider).refreshSession().onFailed([](const std::exception& e) {
    logger().app().e(QStringLiteral("Refreshing the session failed"), QString::fromUtf8(e.what()));
  });
}

}  // namespace TAdminDiagnostics

// The order here is the order on the page. Entries that pass no message type leave the way of
// showing to the message service.
QList<TAdminOverviewGroup> adminOverviewGroups() {
  // Holds one unbroken word of 1003 letters (l, 1000 times o, ng) in a text of 1032 characters, so
  // a label gets no space to wrap at inside it.
  const QString longError = QStringLiteral("This is a very l") + QString(1000, QLatin1Char('o')) + QStringLiteral("ng error message");
  return {
      {QStringLiteral("Users"),
       {{QStringLiteral("User Console"), pushRoute("admin_user_console")},
        {QStringLiteral("User Roles"), pushRoute("admin_user_roles")}}},
      {QStringLiteral("Remote Messages"),
       {{QStringLiteral("Announcements"), pushRoute("admin_announcements")},
        {QStringLiteral("App Versions"), pushRoute("admin_app_versions")},
        {QStringLiteral("App Requirements"), [](QWidget* page) { showAppRequirementsForm(page); }}}},
      {QStringLiteral("Sharing"), {{QStringLiteral("Chart Shares"), pushRoute("admin_chart_shares")}}},
      {QStringLiteral("Events"), {{QStringLiteral("Event Generator"), pushRoute("admin_event_generator")}}},
      {QStringLiteral("Errors"), {{QStringLiteral("Throw and log error"), [](QWidget*) { TAdminDiagnostics::throwTestError(); }}}},
      {QStringLiteral("Navigation"),
       {{QStringLiteral("Go to path"), [](QWidget* page) { TDialog::show(page, [] { return new TGoToPathDialog; }); }}}},
      {QStringLiteral("Session"),
       {{QStringLiteral("Get Session Token"), [](QWidget* page) { showSessionTokenDialog(page); }},
        {QStringLiteral("Refresh Session Token"), [](QWidget*) { TAdminDiagnostics::refreshSession(); }}}},
      {QStringLiteral("Widgets"),
       {{QStringLiteral("Pages"), pushRoute("admin_pages")},
        {QStringLiteral("Show info snackbar"), postMessage(TMessageLevel::info, QStringLiteral("This is an info message"), TMessageType::snackbar)},
        {QStringLiteral("Show warning snackbar"), postMessage(TMessageLevel::warning, QStringLiteral("This is a warning message"), std::nullopt)},
        {QStringLiteral("Show error snackbar"), postMessage(TMessageLevel::error, QStringLiteral("This is an error message"), std::nullopt)},
        {QStringLiteral("Show long error snackbar"), postMessage(TMessageLevel::error, longError, std::nullopt)},
        {QStringLiteral("Show info toast"), postMessage(TMessageLevel::info, QStringLiteral("This is an info toast"), TMessageType::toast)},
        {QStringLiteral("Show warning toast"), postMessage(TMessageLevel::warning, QStringLiteral("This is a warning toast"), TMessageType::toast)},
        {QStringLiteral("Show error toast"), postMessage(TMessageLevel::error, QStringLiteral("This is an error toast"), TMessageType::toast)}}},
  };
}

TAdminPage::TAdminPage(QWidget* parent) : QWidget(parent) {
  auto* list = new QWidget;
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(8, 8, 8, 24);
  column->setSpacing(0);
  for (const TAdminOverviewGroup& group : adminOverviewGroups()) {
    QList<QWidget*> tiles;
    for (const TAdminOverviewEntry& entry : group.entries) {
      // The action is copied into the tile, since the table is a temporary that is gone after the
      // loop, while the tile can be tapped later.
      tiles.append(new TAdminListTile(adminText(entry.title), [this, action = entry.action] { action(this); }));
    }
    column->addWidget(new TAdminGroup(adminText(group.title), tiles));
  }
  // Takes up spare height, so the groups stay together at the top when they don't fill the column.
  column->addStretch();
  auto* scroll = new TCenteredConstrainedScrollView(list);
  auto* scaffold = new TAppScaffold({.primary = true, .title = adminText(QStringLiteral("Admin Overview")), .body = scroll});
  // After the first frame: the left panel shows the Admin destination, whichever branch opened the page.
  auto* lifecycle = new TLifeCycle([this] {
    // With the page as context, the call is dropped if the page is destroyed before the event loop
    // gets to it.
    QTimer::singleShot(0, this, [] { readProvider(navigatorProvider).ensureLeftPanelSelectedIndex(kAdminDestinationIndex); });
  }, scaffold);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(lifecycle);
}
