// The zone ids the application knows by name, grouped by region. The order matters: a fixed offset resolves
// to the first zone listed here that has it at the instant in question.
#pragma once

#include <QStringList>

const QStringList& timezoneStrings();
