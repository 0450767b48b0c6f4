// What other features may use of this one: the horoscope record, the list and form state holders, the form page,
// the delete dialog, the list texts and the arguments of the add and edit routes.
#pragma once

#include "features/horoscopes/data/horoscope.model.h"
#include "features/horoscopes/domain/bloc/horoscope.notifier.h"
#include "features/horoscopes/domain/bloc/horoscope_form.state.h"
#include "features/horoscopes/domain/horoscopes.strings.h"
#include "features/horoscopes/horoscopes.routes.h"
#include "features/horoscopes/ui/horoscope_form.page.h"
#include "features/horoscopes/ui/horoscopes_view.strings.h"
#include "features/horoscopes/ui/list/delete_horoscopes.dialog.h"
#include "features/horoscopes/ui/list/delete_inaccessible_data.dialog.h"
