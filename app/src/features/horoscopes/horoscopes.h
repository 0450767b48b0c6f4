// What other features may use of this one: the horoscope record and the event record made into one, the
// repository (the chart follows its horoscope's stored row), the list and form state holders, the list's
// debug switches, the form page, the delete dialog, the list texts, the arguments of the add and edit routes and
// the hooks through which the shell wires the list to other features.
#pragma once

#include "features/horoscopes/data/event.model.h"
#include "features/horoscopes/data/horoscope.model.h"
#include "features/horoscopes/data/horoscope.repository.h"
#include "features/horoscopes/domain/bloc/admin_settings.notifier.h"
#include "features/horoscopes/domain/bloc/horoscope.notifier.h"
#include "features/horoscopes/domain/bloc/horoscope_form.state.h"
#include "features/horoscopes/domain/horoscopes.strings.h"
#include "features/horoscopes/horoscopes.routes.h"
#include "features/horoscopes/ui/horoscope_form.page.h"
#include "features/horoscopes/ui/horoscope_navigation.h"
#include "features/horoscopes/ui/horoscopes_view.strings.h"
#include "features/horoscopes/ui/list/delete_horoscopes.dialog.h"
#include "features/horoscopes/ui/list/delete_inaccessible_data.dialog.h"
