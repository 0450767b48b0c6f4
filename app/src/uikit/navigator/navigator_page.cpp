/*
 * Maps screen names to builder functions and makes the shared named pages. A page holds a builder
 * that knows only a name, so the lookup happens each time its widget is built, and pages can exist
 * before their screens are registered.
 */
#include "uikit/navigator/navigator_page.h"

#include <QHash>
#include <QWidget>

namespace {
// A local static is created on first use, so registering during static initialisation also works.
QHash<QString, TNavigatorPage::Builder>& navigatorPageScreens() {
  static QHash<QString, TNavigatorPage::Builder> value;
  return value;
}

TNavigatorPagePtr namedNavigatorPage(const QString& name) {
  return std::make_shared<const TNavigatorPage>(TNavigatorPage::screenOf(name), name);
}
}  // namespace

// Registering a name again replaces its earlier builder.
void TNavigatorPage::registerScreen(const QString& name, Builder builder) { navigatorPageScreens().insert(name, std::move(builder)); }

TNavigatorPage::Builder TNavigatorPage::screenOf(const QString& name) {
  // Looked up when the page is built, so that a screen registered later is found.
  return [name](QWidget* context) -> QWidget* {
    const Builder builder = navigatorPageScreens().value(name);
    // An unregistered name yields an empty widget parented to the context.
    return builder ? builder(context) : new QWidget(context);
  };
}

// Each named page is one object for the whole run.
#define T_NAMED_PAGE(function, name)                                       \
  const TNavigatorPagePtr& function() {                                    \
    static const TNavigatorPagePtr page = namedNavigatorPage(QStringLiteral(name));     \
    return page;                                                           \
  }

T_NAMED_PAGE(chartNavigatorPage, "chart")
T_NAMED_PAGE(aspectsNavigatorPage, "aspects")
T_NAMED_PAGE(positionsNavigatorPage, "positions")
T_NAMED_PAGE(weightsNavigatorPage, "weights")
T_NAMED_PAGE(chatNavigatorPage, "chat")
T_NAMED_PAGE(infoNavigatorPage, "info")
