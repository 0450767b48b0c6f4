// The staff screens' pages and their navigation hooks.
#pragma once

void registerAdminRoutes();
