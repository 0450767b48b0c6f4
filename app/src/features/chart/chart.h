// What other features may use of this one: the chart state holder and its time steppers, the painters of the
// wheel and the aspectarium (for pictures of the chart) and the groupings of the chart's side panels.
#pragma once

#include "features/chart/domain/bloc/chart.notifier.h"
#include "features/chart/domain/bloc/timer/timer.notifier.h"
#include "features/chart/ui/painters/aspect_grid.painter.h"
#include "features/chart/ui/painters/chart.painter.h"
#include "features/chart/ui/panels/chart_panels.format.h"
