// What other features may use of this one: the texts of the events screen.
#pragma once

#include "features/events/ui/events_view.strings.h"
