// Installs the builders of the screens the router shows, once per run.
#pragma once

void registerAppRoutes();
// Hands the horoscope list what other features show in it: the AAF export, the filter row and toggle and the
// staff menu. Part of registerAppRoutes; tools that show the list alone call it too.
void installHoroscopeListPieces();
