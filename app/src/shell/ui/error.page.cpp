/*
 * Builds a scaffold around a single message, replacing a missing title or description with a
 * translatable default. Where the back arrow leads is decided when it is pressed, not when the
 * page is built.
 */
#include "shell/ui/error.page.h"

#include <QVBoxLayout>

#include "shell/domain/router/router.h"
#include "core/errors/general_error.strings.h"
#include "core/locale/general.strings.h"
#include "uikit/widgets/app_bar.widget.h"
#include "uikit/widgets/app_scaffold.widget.h"
#include "uikit/widgets/text.widget.h"

// Each row holds the key, the English and the German text.
#define T_ERROR_PAGE_STRINGS(X) X(error, "Error", "Fehler")
T_DECLARE_STRINGS(TErrorPageStrings, T_ERROR_PAGE_STRINGS)

TErrorPage::TErrorPage(std::optional<TTranslatable> title, std::optional<TTranslatable> description,
                       QWidget* parent)
    : QWidget(parent) {
  auto* body = new QWidget();
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(12);
  // The stretches of 1 above and 2 below share the free height, so the message sits somewhat above
  // the middle: of 300 spare pixels, 100 lie above it and 200 below.
  column->addStretch(1);
  auto* text = new TText(description.value_or(TTranslatable(TGeneralErrorStrings::internal)),
                         TText::role(&TTextTheme::bodyLarge));
  text->setObjectName(QStringLiteral("TErrorWidget"));
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  column->addWidget(text);
  column->addStretch(2);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new TAppScaffold({.primary = false,
                                      .title = title.value_or(TTranslatable(TErrorPageStrings::error)),
                                      .body = body,
                                      .onBack = [this] {
                                        // The hook is tested before it is called because an empty
                                        // std::function throws. With no previous page the router
                                        // goes to "/"; without a container either, the arrow does
                                        // nothing.
                                        if (TAppBar::navigation().canPop && TAppBar::navigation().canPop(this))
                                          TAppBar::navigation().pop(this);
                                        else if (hasGlobalContainer())
                                          readProvider(routerProvider).go(QStringLiteral("/"));
                                      }}));
}
