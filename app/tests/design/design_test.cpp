/*
 * Checks the global design and the code that reads it: the values of both themes, the fonts behind
 * the text styles, colour and shadow arithmetic, and how widgets, licences and app bars behave.
 * The theme tests compare with fixed values, so a deliberate change of a colour or size has to be
 * made here too. The design, the licence registry and the app bar navigation outlive a single
 * test, so a test that changes one of them sets it back before it ends.
 */
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QAbstractButton>

#include "design_fixture.h"
#include "shell/main.h"
#include "support/test_support.h"
#include "uikit/design/colors.h"
#include "uikit/design/design_context.h"
#include "uikit/design/fonts.h"
#include "uikit/design/imported/meridova.theme.h"
#include "uikit/widgets/app_bar.widget.h"
#include "core/utils/app_paths.h"
#include "core/utils/extensions/color.extension.h"
#include "core/utils/license_registry.h"

namespace {

TEST(DesignSchemes, OnSurfaceColoursAreTheChartLineColoursOfTheBuiltInThemes) {
  TDesign& d = testDesign();
  EXPECT_EQ(toInt(d.referenceLightTheme().colorScheme.onSurface), 0xFF1C1B20u);
  EXPECT_EQ(toInt(d.referenceDarkTheme().colorScheme.onSurface), 0xFFE5E1E9u);
  // The final themes keep the schemes; the text theme takes the on-surface colour.
  EXPECT_EQ(d.lightTheme().colorScheme, MaterialTheme::lightScheme());
  EXPECT_EQ(d.darkTheme().colorScheme, MaterialTheme::darkScheme());
  EXPECT_EQ(d.darkTheme().textTheme.bodyMedium.color, QColor(0xFFE5E1E9));
  EXPECT_EQ(d.lightTheme().textTheme.displayLarge.color, QColor(0xFF1C1B20));
}

TEST(DesignSchemes, ModesBackgroundsAndTheUnsetInverseForeground) {
  const TDesign& d = testDesign();
  const TThemeData& light = d.lightTheme();
  const TThemeData& dark = d.darkTheme();
  EXPECT_FALSE(light.isDark());
  EXPECT_TRUE(dark.isDark());
  EXPECT_EQ(light.scaffoldBackgroundColor, QColor(0xFFFFFEFF));
  EXPECT_EQ(dark.canvasColor, QColor(0xFF0F0F22));
  // The inverse foreground is unset in the schemes, so the getter falls back to the surface colour
  // of the same scheme.
  EXPECT_EQ(light.colorScheme.onInverseSurface(), light.colorScheme.surface);
  EXPECT_EQ(dark.colorScheme.onInverseSurface(), QColor(0xFF0F0F22));
  // Component themes of the final themes.
  EXPECT_EQ(light.dialogTheme.backgroundColor, QColor(0xFFFFFEFF));
  EXPECT_EQ(dark.dialogTheme.backgroundColor, QColor(0xFF241F33));
  EXPECT_EQ(light.popupMenuTheme.color, QColor(0xFFFDF9FF));
  EXPECT_EQ(dark.bottomSheetTheme.backgroundColor, QColor(0xFF241F33));
  // The app bar background is set but fully transparent. The status bar icons take the brightness
  // opposite to the theme, so that they stand out from it.
  EXPECT_EQ(light.appBarTheme.backgroundColor->alpha(), 0);
  EXPECT_EQ(light.appBarTheme.statusBarIconBrightness, TBrightness::dark);
  EXPECT_EQ(dark.appBarTheme.statusBarIconBrightness, TBrightness::light);
  // Not on the reference themes.
  EXPECT_FALSE(d.referenceLightTheme().dialogTheme.backgroundColor.has_value());
  EXPECT_TRUE(d.referenceLightTheme().extensions.empty());
}

TEST(DesignSchemes, ColourRolesOfBothModes) {
  const TDesign& d = testDesign();
  const TColorsExtension& light = d.lightTheme().colors();
  const TColorsExtension& dark = d.darkTheme().colors();
  EXPECT_EQ(toInt(light.hyperlinkColor), 0xFF5C5891u);
  EXPECT_EQ(toInt(dark.hyperlinkColor), 0xFFC5C0FFu);
  EXPECT_EQ(toInt(dark.snackBarBackgroundColor), 0xFF5C5891u);
  EXPECT_EQ(toInt(light.desktopBackgroundColor), 0xFFECEFF1u);
  // Blue 900 has a lightness near 0.34: darkening by 0.4 clamps to black.
  EXPECT_EQ(toInt(dark.desktopBackgroundColor), 0xFF000000u);
  EXPECT_EQ(toInt(light.scaffoldBackgroundColor), 0xFFFFFFFFu);
  EXPECT_EQ(toInt(dark.scaffoldBackgroundColor), 0xFF212121u);
  EXPECT_EQ(toInt(dark.dividerColor), 0xFF424242u);
  EXPECT_EQ(toInt(light.selectedIconColor), 0xFF9575CDu);
  // Icon colours come from the reference themes, crosswise for the inverse.
  EXPECT_EQ(light.iconColor, *d.referenceLightTheme().iconTheme.color);
  EXPECT_EQ(light.inverseIconColor, *d.referenceDarkTheme().iconTheme.color);
  EXPECT_EQ(dark.iconColor, *d.referenceDarkTheme().iconTheme.color);
  EXPECT_EQ(dark.inverseIconColor, *d.referenceLightTheme().iconTheme.color);
  EXPECT_NE(light.iconColor, dark.iconColor);
}

TEST(DesignTokens, ExtensionsTextStylesButtonsGradientsAndShadows) {
  const TThemeData& light = testDesign().lightTheme();
  const TThemeData& dark = testDesign().darkTheme();
  // Attached in the specified order.
  ASSERT_EQ(light.extensions.size(), 5u);
  // Checking the type at the first and last position pins the order; the interpolation test relies
  // on position 1 holding the colours.
  EXPECT_NE(dynamic_cast<const TButtonStylesExtension*>(light.extensions[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<const TBoxShadowsExtension*>(light.extensions[4].get()), nullptr);

  const TTextStylesExtension& texts = light.textStyles();
  EXPECT_EQ(texts.bigTitleTextStyle.fontSize, 30.0);
  EXPECT_EQ(texts.mediumTitleTextStyle.fontWeight, 700);
  EXPECT_FALSE(texts.smallTitleTextStyle.fontFamily.has_value());  // taken from where it is used
  EXPECT_EQ(texts.listTileSubTitleTextStyle.fontSize, 14.0);
  EXPECT_EQ(texts.listTileSubTitleTextStyle.fontFamily, TFonts::body);
  EXPECT_EQ(dark.textStyles().listTileSubTitleTextStyle.color, QColor(0xFFE5E1E9));

  EXPECT_EQ(light.buttonStyles().roundButtonStyle.shape, TButtonStyle::Shape::stadium);
  EXPECT_EQ(light.buttonStyles().squareButtonStyle.cornerRadius, 10.0);
  EXPECT_EQ(light.buttonStyles().squareButtonStyle.backgroundColor, QColor(0xFFF5F5F5));
  // The square button looks the same in both modes, so the light value above also holds for dark.
  EXPECT_EQ(dark.buttonStyles().squareButtonStyle, light.buttonStyles().squareButtonStyle);

  EXPECT_EQ(light.gradients().mainGradient.colors, (QList<QColor>{QColor(0xFFF5F5FF), QColor(0xFFFAF6FF)}));
  EXPECT_EQ(dark.gradients().mainGradient.begin, QPointF(-1, -1));

  EXPECT_EQ(light.shadows().sheetShadow.color, QColor(0, 0, 0, 40));
  EXPECT_EQ(dark.shadows().appBarShadow.color, QColor(255, 255, 255, 80));
  // A negative y points up, so this shadow falls above the bar.
  EXPECT_EQ(dark.shadows().navBarShadow.offset, QPointF(0, -0.5));
}

TEST(DesignTokens, MissingExtensionFailsAndForeignInterpolationReturnsItself) {
  // A theme without extensions: the accessors must throw rather than hand out default values.
  TThemeData bare;
  EXPECT_THROW(bare.colors(), TMissingThemeExtensionError);
  EXPECT_THROW(bare.shadows(), TMissingThemeExtensionError);

  const TThemeData& light = testDesign().lightTheme();
  const TThemeData& dark = testDesign().darkTheme();
  const auto& colours = light.extensions[1];
  // Position 0 holds button styles, which colours cannot be mixed with, so the result is the very
  // same object and not a copy.
  EXPECT_EQ(colours->lerp(light.extensions[0].get(), 0.5), colours);

  const auto halfway = colours->lerp(dark.extensions[1].get(), 0.5);
  const auto* mixed = dynamic_cast<const TColorsExtension*>(halfway.get());
  ASSERT_NE(mixed, nullptr);
  // Halfway from white (255) to the dark background 0xFF212121 (33) is (255 + 33) / 2 = 144.
  EXPECT_EQ(mixed->scaffoldBackgroundColor.red(), 144);  // between 255 and 33
  const auto end = colours->lerp(dark.extensions[1].get(), 1.0);  // kept: the pointer below reads into it
  const auto* atEnd = dynamic_cast<const TColorsExtension*>(end.get());
  ASSERT_NE(atEnd, nullptr);
  EXPECT_EQ(*atEnd, dark.colors());
}

TEST(DesignFonts, TextStylesUseTheTwoBundledFonts) {
  const TTextTheme& text = testDesign().lightTheme().textTheme;
  // Headline and title styles share one font; the display, body and label styles in the second
  // loop use the other.
  for (const TTextStyle* s : {&text.headlineLarge, &text.headlineMedium, &text.headlineSmall, &text.titleLarge,
                              &text.titleMedium, &text.titleSmall}) {
    EXPECT_EQ(s->fontFamily, TFonts::headline);
  }
  for (const TTextStyle* s : {&text.displayLarge, &text.bodyLarge, &text.bodyMedium, &text.bodySmall,
                              &text.labelLarge, &text.labelSmall}) {
    EXPECT_EQ(s->fontFamily, TFonts::body);
  }
  EXPECT_EQ(text.titleMedium.fontWeight, 500);
  // The faces are really loaded: the font database resolves them, bold included.
  for (const TTextStyle& s : {text.bodyMedium, text.headlineSmall, text.bodyMedium.copyWith({}, {}, 700)}) {
    // QFontInfo describes the font that was actually matched, while QFont only repeats the
    // request. A face that failed to load would therefore show up here as another family or
    // weight.
    const QFontInfo info(s.toFont());
    EXPECT_EQ(info.family(), *s.fontFamily);
    EXPECT_EQ(info.weight(), *s.fontWeight) << s.fontFamily->toStdString();
  }
  EXPECT_TRUE(QFontDatabase::families().contains(TFonts::materialIcons));
  EXPECT_TRUE(QFontDatabase::families().contains(TFonts::materialIconsOutlined));
}

TEST(DesignTokens, ConditionalStyles) {
  const TTextTheme& text = testDesign().lightTheme().textTheme;
  // The condition is a callable; true picks the larger of two neighbouring styles, false the
  // smaller.
  EXPECT_EQ(text.titleConditional([] { return false; }), text.titleMedium);
  EXPECT_EQ(text.titleConditional([] { return true; }), text.titleLarge);
  EXPECT_EQ(text.headlineConditional([] { return true; }), text.headlineMedium);
  EXPECT_EQ(text.headlineConditional([] { return false; }), text.headlineSmall);
}

TEST(DesignColours, LightnessFunctions) {
  struct Case {
    QRgb colour;
    double amount;
    bool lighten;
    QRgb expected;
  };
  // The amount is added to or taken from the HSL lightness, on a scale from 0 to 1. Red has
  // lightness 0.5; less 0.25 that leaves 0.25, which is 0x80 in the red channel. The grey 0x80 is
  // about 0.502; plus 0.1 it is 0.602, or 0x9A in each channel.
  const Case cases[] = {
      {0xFFFFFFFF, 0.2, true, 0xFFFFFFFF},   // white stays white
      {0xFF000000, 0.2, false, 0xFF000000},  // black stays black
      {0xFF0D47A1, 0.4, false, 0xFF000000},  // clamps at 0
      {0x80FF0000, 0.25, false, 0x80800000}, // hue and alpha stay
      {0xFF808080, 0.1, true, 0xFF9A9A9A},
  };
  for (const Case& c : cases) {
    const QColor in = QColor::fromRgba(c.colour);
    const QColor out = c.lighten ? lightenColor(in, c.amount) : darkenColor(in, c.amount);
    EXPECT_EQ(toInt(out), uint32_t(c.expected)) << std::hex << c.colour;
    // The shorter-named functions must agree with the ones tested above.
    EXPECT_EQ(c.lighten ? lighten(in, c.amount) : darken(in, c.amount), out);
  }
}

TEST(DesignShadows, DirectionsUseTheLargerOffsetComponent) {
  struct Case {
    QPointF offset, top, bottom, left, right;
  };
  // The distance is the larger absolute component of the offset, and its sign is dropped. For (3,
  // -1) it is 3, so top gives (0, -3) and right gives (3, 0). A zero offset stays zero in every
  // direction.
  const Case cases[] = {
      {{0, -2}, {0, -2}, {0, 2}, {-2, 0}, {2, 0}},
      {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
      {{3, -1}, {0, -3}, {0, 3}, {-3, 0}, {3, 0}},
  };
  for (const Case& c : cases) {
    const TBoxShadow s{Qt::black, c.offset, 2, 0};
    EXPECT_EQ(s.top().offset, c.top);
    EXPECT_EQ(s.bottom().offset, c.bottom);
    EXPECT_EQ(s.left().offset, c.left);
    EXPECT_EQ(s.right().offset, c.right);
    // Turning the shadow changes its offset only; the blur passed in above is kept.
    EXPECT_EQ(s.left().blurRadius, 2.0);
  }
}

TEST(DesignLifecycle, ThemesAreSetOnceAndNotReadBefore) {
  // A separate design, because themes can be set only once and the global one already has them.
  TDesign fresh;
  EXPECT_THROW(fresh.lightTheme(), std::logic_error);
  EXPECT_THROW(fresh.referenceDarkTheme(), std::logic_error);
  // The import supplies the reference themes, so the getter that threw above works from here on. A
  // second import must throw instead of replacing themes that widgets may already refer to.
  fresh.useImportedTheme();
  EXPECT_NO_THROW(fresh.referenceDarkTheme());
  EXPECT_THROW(fresh.useImportedTheme(), std::logic_error);
}

TEST(DesignContext, WidgetsReadTheThemeOfTheirMode) {
  TDesign& d = testDesign();
  QWidget root;
  QWidget child(&root);
  // Addresses are compared: widgets get the design's own theme object and not a copy.
  EXPECT_EQ(&TDesignContext::theme(&child), &d.lightTheme());
  d.setDarkMode(true);
  EXPECT_TRUE(TDesignContext::isDarkTheme(&child));
  EXPECT_EQ(&TDesignContext::colors(&child), &d.darkTheme().colors());
  // The property is set on the parent and read through the child, so a mode fixed on one widget
  // also covers what is inside it. It wins over the dark mode of the design, which is still on
  // here.
  root.setProperty(TDesignContext::kThemeModeProperty, QStringLiteral("light"));
  EXPECT_FALSE(TDesignContext::isDarkTheme(&child));
  EXPECT_EQ(TGradients::main(&child), TGradients::mainLight());
  // Puts the shared design back to light, which other tests expect. The next check also shows that
  // a null widget gets the theme of the global mode.
  d.setDarkMode(false);
  EXPECT_EQ(&TDesignContext::textTheme(nullptr), &d.lightTheme().textTheme);
}

TEST(DesignLicences, FontLicencesAreListedInOrderAndReadWhenReached) {
  // The registry is global, so entries left by earlier code would upset the count and order below.
  TLicenseRegistry::reset();
  registerLicenses();
  // Resolves the path on each call, so it reads from whichever asset folder is in force at that
  // moment.
  const auto read = [](const char* key) {
    QFile f(TAppPaths::assetFile(QString::fromLatin1(key)));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
  };
  const QList<TLicenseEntry> first = TLicenseRegistry::licenses();
  ASSERT_EQ(first.size(), 3);
  EXPECT_EQ(first[0].packages, QStringList{"Montserrat"});
  EXPECT_EQ(first[0].text, read("assets/fonts/Montserrat/OFL.txt"));
  EXPECT_EQ(first[1].packages, QStringList{"Playfair Display"});
  EXPECT_TRUE(first[1].text.contains("SIL Open Font License"));
  EXPECT_TRUE(first[1].text.contains('\n'));
  EXPECT_EQ(first[2].packages, QStringList{"Noto Emoji"});
  EXPECT_TRUE(first[2].text.contains("SIL Open Font License"));
  // A second pass yields the same entries: listing does not use them up.
  EXPECT_EQ(TLicenseRegistry::licenses(), first);

  // Each text is read when its entry is reached: with the second one gone, the first still arrives.
  {
    // Only the first font's folder is copied, so the second licence text cannot be opened. The
    // block ends the redirection, and later reads see the full assets again.
    TAssetsCopy assets({"fonts/Montserrat"});
    QStringList seen;
    EXPECT_THROW(TLicenseRegistry::forEach([&](const TLicenseEntry& e) { seen += e.packages; }), std::runtime_error);
    EXPECT_EQ(seen, QStringList{"Montserrat"});
  }
  TLicenseRegistry::reset();
}

TEST(AppBar, BackButtonCallsTheHandlerOrPopsThePage) {
  testDesign();
  int handled = 0, popped = 0;
  // The first function says whether a page can go back, here always yes; the second goes back,
  // here by counting.
  TAppBar::setNavigation({[](const QWidget*) { return true; }, [&](QWidget*) { ++popped; }});
  auto* withHandler = TAppBar::secondary(nullptr, {}, new QWidget, [&] { ++handled; });
  auto* withoutHandler = TAppBar::secondary(nullptr, {}, new QWidget);
  EXPECT_EQ(withHandler->sizeHint().height(), TAppBar::kHeight);
  qobject_cast<QAbstractButton*>(withHandler->leading())->click();
  qobject_cast<QAbstractButton*>(withoutHandler->leading())->click();
  // Each count is exactly one, so a bar with its own handler does not also pop the page.
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(popped, 1);

  // A page that can go back gets the automatic back button once shown.
  TAppBar automatic(new QWidget);
  automatic.show();
  EXPECT_EQ(automatic.findChildren<QAbstractButton*>().size(), 1);
  // The installed function refers to the local counter, so it must be gone before this test
  // returns.
  TAppBar::setNavigation({});
  delete withHandler;
  delete withoutHandler;
}

}  // namespace
