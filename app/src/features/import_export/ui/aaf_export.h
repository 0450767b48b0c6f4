// Saves horoscopes as one AAF file the user chooses: horoscopes before the Common Era are left out after a
// warning, or the export is refused when nothing else is left; a toast confirms the saved file.
#pragma once

#include <QFuture>
#include <QList>

#include "features/horoscopes/horoscopes.h"

class QWidget;

QFuture<void> exportHoroscopesAsAaf(QWidget* context, const QList<THoroscope>& horoscopes);
