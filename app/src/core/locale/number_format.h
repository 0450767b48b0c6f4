// Numbers as the user's language writes them ("17,8" in German).
#pragma once

#include <QLocale>
#include <QString>
#include <functional>

#include "core/locale/translatable.h"

// Fixed decimals in the locale's separator, without group separators (years and counts stay "1879").
QString formatDecimal(double value, int decimals, const QLocale& locale);

// A text built per supported language, so that it follows a change of language like the strings do.
TTranslatable localizedText(const std::function<QString(const QLocale&)>& text);
