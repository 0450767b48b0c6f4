// The units a time stepper steps by.
#pragma once

#include <QString>

#include "core/locale/translatable.h"

enum class TTimerUnit { minute, hour, day, week, month, year };

// The unit's name for the count, in the current language: "Hour" for 1, "Hours" otherwise.
QString timerUnitName(TTimerUnit unit, int count);
// The same name in every language.
TTranslatable timerUnitText(TTimerUnit unit, int count);
