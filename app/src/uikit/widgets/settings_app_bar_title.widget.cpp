/*
 * Stacks one or two themed texts in a column without margins or spacing; without a subtitle the
 * second text is not created, so subtitleText() returns null and callers must check for it.
 */
#include "uikit/widgets/settings_app_bar_title.widget.h"

#include <QVBoxLayout>

#include "uikit/widgets/text.widget.h"

TSettingsAppBarTitle::TSettingsAppBarTitle(TTranslatable title, std::optional<TTranslatable> subtitle, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_title = new TText(std::move(title), TText::role(&TTextTheme::titleLarge), TText::onSurface(), this);
  column->addWidget(m_title);
  if (subtitle) {
    m_subtitle = new TText(std::move(*subtitle), TText::role(&TTextTheme::labelSmall), TText::onSurface(), this);
    column->addWidget(m_subtitle);
  }
}
