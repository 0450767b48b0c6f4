// Numbers as the user's language writes them ("17,8" in German).
#pragma once

#include <QLocale>
#include <QString>

#include "core/locale/translatable.h"

// Fixed decimals in the locale's separator, without group separators (years and counts stay "1879").
QString formatDecimal(double value, int decimals, const QLocale& locale);
