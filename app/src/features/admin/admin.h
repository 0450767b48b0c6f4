// What other parts may use of the staff tools: the overview, its screens and dialogs, the route arguments and
// navigation hooks, and the staff menu of the horoscope list.
#pragma once

#include "features/admin/admin.routes.h"
#include "features/admin/ui/pages/admin.page.h"
#include "features/admin/ui/pages/admin_event_generator.page.h"
#include "features/admin/ui/pages/admin_pages.page.h"
#include "features/admin/ui/pages/app_versions/app_versions_list.page.h"
#include "features/admin/ui/pages/chart_shares/chart_shares_list.page.h"
#include "features/admin/ui/pages/remote_messages/remote_messages_list.page.h"
#include "features/admin/ui/pages/user_console/user_console.page.h"
#include "features/admin/ui/pages/user_horoscopes/user_horoscopes.page.h"
#include "features/admin/ui/pages/user_roles/user_roles.page.h"
#include "features/admin/ui/widgets/menus/horoscopes_admin_menu.widget.h"
