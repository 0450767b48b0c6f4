/*
 * Builds the common frame of the filter pages: one function wraps content in a vertical scroll
 * area, the other lays a scaffold edge to edge over a page.
 */
#include "features/filters/ui/filter_page.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "uikit/widgets/app_scaffold.widget.h"
#include "uikit/widgets/widget_theme.h"

QScrollArea* filterScrollArea(QWidget* content) {
  auto* scroll = new QScrollArea();
  // Lets the content follow the viewport's width, so it needs no horizontal bar.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(content);
  // setWidget turns the filling on; the scaffold paints the background.
  scroll->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  TWidgetTheme::styleScrollBars(scroll);
  return scroll;
}

TAppScaffold* filterPageScaffold(QWidget* page, TTranslatable title, std::optional<TTranslatable> subtitle, QWidget* body) {
  auto* scaffold =
      new TAppScaffold({.primary = false, .title = std::move(title), .subtitle = std::move(subtitle), .body = body}, page);
  // Installs itself as the page's layout, so the page must not have one already.
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scaffold);
  return scaffold;
}
