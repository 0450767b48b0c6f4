// What other features may use of this one: the filter kinds, the horoscope and event filter records and their
// storage, the two filter calculators, the hand-over of filters to the horoscope list, and the state holders of
// the filter list and the filter editor, and the horoscope list's filter switch and "n filters active" row.
#pragma once

#include "features/filters/data/event_filter.model.h"
#include "features/filters/data/event_filter.repository.h"
#include "features/filters/data/horoscope_filter.model.h"
#include "features/filters/domain/event_filter.calculator.h"
#include "features/filters/domain/filter_types.enum.h"
#include "features/filters/domain/horoscope_filter.calculator.h"
#include "features/filters/data/horoscope_filter.repository.h"
#include "features/filters/domain/horoscope_list_filters.h"
#include "features/filters/domain/bloc/event_filter.notifier.h"
#include "features/filters/domain/bloc/horoscope_filter.notifier.h"
#include "features/filters/domain/bloc/horoscope_filter_form.notifier.h"
#include "features/filters/ui/list/filter_button.widget.h"
