/*
 * Checks that widgets already built take on a new mode, language or parent without being rebuilt.
 * Mode and language are shared by the whole program, so a test that switches them has to switch
 * them back. Colours are compared with the theme's own values, not with fixed ones.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QVBoxLayout>

#include "core/locale/general.strings.h"
#include "core/locale/localization.h"
#include "uikit/widgets/dialog_button.widget.h"
#include "uikit/widgets/navigation_bar.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/text_field.widget.h"
#include "widgets_fixture.h"

namespace {

QColor textColour(const QWidget* w) { return w->palette().color(QPalette::WindowText); }

TEST(Theming, WidgetsFollowTheModeAndTheLanguageWhileShown) {
  auto window = makeWindow(QSize(400, 300));
  auto* column = new QVBoxLayout(window.get());
  auto* title = new TText(TGeneralStrings::select_date, TText::role(&TTextTheme::titleLarge));
  auto* button = new TDialogButton({.label = TGeneralStrings::cancel, .onPressed = [] {}});
  auto* field = new TTextField({.label = TGeneralStrings::year, .initialValue = QStringLiteral("1999")});
  column->addWidget(title);
  column->addWidget(button);
  column->addWidget(field);
  QApplication::processEvents();
  const TThemeData& light = design().lightTheme();
  const TThemeData& dark = design().darkTheme();
  EXPECT_EQ(textColour(title), *light.textTheme.titleLarge.color);
  EXPECT_EQ(button->backgroundColor(), light.colorScheme.primary);

  // No events are processed between the switch and the checks, so the widgets must have restyled
  // by the time setDarkMode returns.
  design().setDarkMode(true);
  EXPECT_EQ(textColour(title), *dark.textTheme.titleLarge.color);
  EXPECT_EQ(button->backgroundColor(), dark.colorScheme.primary);
  // The field's colour is looked for as CSS text in its line edit's style sheet, not in a palette.
  EXPECT_TRUE(field->lineEdit()->styleSheet().contains(TWidgetTheme::css(dark.colorScheme.onSurface)));
  TLocalization::setCurrent(QLocale(QLocale::German));
  EXPECT_EQ(title->text(), "Datum auswählen");
  EXPECT_EQ(button->text(), "Abbrechen");
  // Back to English and light for the tests that follow; the title's colour then shows that the
  // switch works both ways.
  TLocalization::setCurrent(QLocale(QLocale::English));
  design().setDarkMode(false);
  EXPECT_EQ(textColour(title), *light.textTheme.titleLarge.color);
}

TEST(Theming, AWidgetMovedUnderAPinnedModeTakesIt) {
  auto window = makeWindow(QSize(400, 300));
  auto* darkPane = new QWidget(window.get());
  darkPane->setProperty(TDesignContext::kThemeModeProperty, QStringLiteral("dark"));
  darkPane->show();
  // Made without a parent, so the text starts in the global light mode. setParent then puts both
  // widgets under the pane, which pins dark through its property and from then on owns them.
  auto* text = new TText(TGeneralStrings::ok);
  auto* item = new TNavigationItem({.icon = TIcon::close});
  EXPECT_EQ(textColour(text), *design().lightTheme().textTheme.bodyMedium.color);
  text->setParent(darkPane);
  item->setParent(darkPane);
  EXPECT_EQ(textColour(text), *design().darkTheme().textTheme.bodyMedium.color);
  EXPECT_EQ(item->shownColor(), design().darkTheme().colors().iconColor);
}

}  // namespace
