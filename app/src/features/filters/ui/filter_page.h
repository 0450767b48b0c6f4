// What the filter pages share: a transparent vertical scroll area, and the scaffold with the secondary app bar.
#pragma once

#include <optional>

#include "core/locale/translatable.h"

class QScrollArea;
class QWidget;
class TAppScaffold;

// Scrolls `content` vertically over the page's own background.
QScrollArea* filterScrollArea(QWidget* content);
// Fills `page` with the scaffold: the secondary bar (back pops the route) and the body, if any.
TAppScaffold* filterPageScaffold(QWidget* page, TTranslatable title, std::optional<TTranslatable> subtitle, QWidget* body);
