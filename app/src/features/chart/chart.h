// What other features may use of this one: the chart state holder.
#pragma once

#include "features/chart/domain/bloc/chart.notifier.h"
