// What other features may use of this one: the events list's state holder, the event's picture, and the texts
// of the events screen.
#pragma once

#include "features/events/domain/bloc/event.notifier.h"
#include "features/events/ui/event_list_tile_avatar.widget.h"
#include "features/events/ui/events_view.strings.h"
