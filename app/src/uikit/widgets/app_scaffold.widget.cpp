/*
 * Stacks an app bar over the page body and paints the theme's scaffold background behind them,
 * repainting when the theme callback runs.
 */
#include "uikit/widgets/app_scaffold.widget.h"

#include <QPainter>
#include <QVBoxLayout>

#include "uikit/widgets/settings_app_bar_title.widget.h"
#include "uikit/widgets/app_bar.widget.h"
#include "uikit/widgets/widget_theme.h"

TAppScaffold::TAppScaffold(Options options, QWidget* parent) : QWidget(parent), m_body(options.body) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* title = new TSettingsAppBarTitle(options.title, options.subtitle);
  if (options.primary) {
    m_appBar = new TAppBar(title, options.actions, true, nullptr, std::nullopt, this);
  } else {
    m_appBar = TAppBar::secondary(this, options.actions, title, options.onBack, this);
  }
  column->addWidget(m_appBar);
  // The body takes the height left under the bar; without a body the stretch keeps the bar at the
  // top.
  if (m_body) column->addWidget(m_body, 1);
  else column->addStretch(1);
  TWidgetTheme::watch(this, [this] { update(); });
}

void TAppScaffold::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), TWidgetTheme::theme(this).scaffoldBackgroundColor);
}
