// Installs the builders of the screens the router shows, once per run.
#pragma once

void registerAppRoutes();
