// What other features may use of this one: the event record and its kinds, and the texts of the events screen.
#pragma once

#include "features/events/data/event.model.h"
#include "features/events/ui/events_view.strings.h"
