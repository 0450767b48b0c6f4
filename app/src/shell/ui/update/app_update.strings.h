// The update texts live below the features, which show them too.
#pragma once

#include "core/update_gate/app_update.strings.h"
