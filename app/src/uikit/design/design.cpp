/*
 * Builds the light and dark themes and holds the global design. TDesign::initialize loads the
 * fonts, makes two reference themes from the imported schemes, then derives each final theme from
 * its own reference, taking only the inverse icon colour from the opposite one. Each theme sits in
 * a slot that is written once, so a read too early or a second build throws std::logic_error.
 * Start-up must call setGlobalDesign before design(), and initialize before a theme is read.
 */
#include "uikit/design/design.h"

#include <stdexcept>

#include "uikit/design/colors.h"
#include "uikit/design/fonts.h"
#include "uikit/design/imported/meridova.theme.h"
#include "uikit/design/text_styles.h"
#include "core/utils/async.h"

namespace {
// Null until setGlobalDesign is called, which is what hasDesign and design() test.
std::shared_ptr<TDesign> g_design;

// The reference points into the optional itself. It stays good as long as the design lives,
// because setOnce never replaces a filled slot.
const TThemeData& require(const std::optional<TThemeData>& theme, const char* name) {
  if (!theme) throw std::logic_error(std::string("TDesign.") + name + " read before it was set");
  return *theme;
}

// Refusing a second write means that a theme cannot change under code that holds a reference to
// it.
void setOnce(std::optional<TThemeData>& slot, TThemeData value, const char* name) {
  if (slot) throw std::logic_error(std::string("TDesign.") + name + " is already set");
  slot = std::move(value);
}

// Throws instead of substituting a colour, since both iconColor and inverseIconColor are read
// through here.
QColor iconColorOf(const TThemeData& reference) {
  if (!reference.iconTheme.color) throw std::logic_error("The reference theme has no icon colour");
  return *reference.iconTheme.color;
}

// Moves the extension to the heap and hands it out as a pointer to const, so holders of the
// pointer can share one object without changing it.
template <class E>
std::shared_ptr<const TThemeExtension> attach(E extension) {
  return std::make_shared<E>(std::move(extension));
}

// The theme being built starts as a copy of `reference`; `other` is the reference of the opposite
// mode. The `dark` flag must match `reference`, as nothing here checks that they agree.
TThemeData finalTheme(const TThemeData& reference, const TThemeData& other, bool dark) {
  TThemeData t = reference;
  t.appBarTheme.backgroundColor = QColor(Qt::transparent);
  t.appBarTheme.statusBarBrightness = dark ? TBrightness::dark : TBrightness::light;
  // Icons take the brightness opposite to the bar, so that they stand out: dark mode gives a dark
  // bar with light icons.
  t.appBarTheme.statusBarIconBrightness = dark ? TBrightness::light : TBrightness::dark;
  t.popupMenuTheme.color = QColor(dark ? 0xFF241F33 : 0xFFFDF9FF);
  t.dialogTheme.backgroundColor = dark ? QColor(0xFF241F33) : reference.colorScheme.surface;
  t.bottomSheetTheme.backgroundColor = QColor(dark ? 0xFF241F33 : 0xFFFDF9FF);
  t.textTheme = finalTextTheme(reference);

  TButtonStylesExtension buttons;
  buttons.roundButtonStyle = TButtonStyles::roundButtonStyle();
  buttons.squareButtonStyle = dark ? TButtonStyles::squareButtonStyleDark() : TButtonStyles::squareButtonStyleLight();

  TColorsExtension colors;
  colors.hyperlinkColor = dark ? TColors::hyperlinkColorDark : TColors::hyperlinkColorLight;
  colors.messageInfoColor = dark ? TColors::messageInfoColorDark : TColors::messageInfoColorLight;
  colors.messageWarningColor = dark ? TColors::messageWarningColorDark : TColors::messageWarningColorLight;
  colors.messageErrorColor = dark ? TColors::messageErrorColorDark : TColors::messageErrorColorLight;
  colors.snackBarBackgroundColor = dark ? TColors::snackBarBackgroundColorDark : TColors::snackBarBackgroundColorLight;
  colors.desktopBackgroundColor = dark ? TColors::desktopBackgroundColorDark : TColors::desktopBackgroundColorLight;
  colors.scaffoldBackgroundColor = dark ? TColors::scaffoldBackgroundColorDark : TColors::white;
  colors.dividerColor = dark ? TColors::dividerColorDark : TColors::dividerColorLight;
  colors.successColor = dark ? TColors::successColorDark : TColors::successColorLight;
  colors.errorColor = dark ? TColors::errorColorDark : TColors::errorColorLight;
  colors.selectedIconColor = dark ? TColors::selectedIconColorDark : TColors::selectedIconColorLight;
  colors.iconColor = iconColorOf(reference);
  // For the light theme this is the dark reference's icon colour, and the reverse for the dark
  // theme. Both references must therefore exist before either final theme is built.
  colors.inverseIconColor = iconColorOf(other);

  TTextStylesExtension texts;
  texts.bigTitleTextStyle = dark ? TTextStyles::bigTitleTextStyleDark() : TTextStyles::bigTitleTextStyleLight();
  texts.mediumTitleTextStyle = dark ? TTextStyles::mediumTitleTextStyleDark() : TTextStyles::mediumTitleTextStyleLight();
  texts.smallTitleTextStyle = dark ? TTextStyles::smallTitleTextStyleDark() : TTextStyles::smallTitleTextStyleLight();
  texts.listTileSubTitleTextStyle =
      dark ? TTextStyles::listTileSubTitleTextStyleDark() : TTextStyles::listTileSubTitleTextStyleLight();

  TGradientsExtension gradients;
  gradients.mainGradient = dark ? TGradients::mainDark() : TGradients::mainLight();

  TBoxShadowsExtension shadows;
  shadows.sheetShadow = dark ? TBoxShadows::sheetShadowDark() : TBoxShadows::sheetShadowLight();
  // Copied from the sheet shadow, so a change to that one also alters the app bar.
  shadows.appBarShadow = shadows.sheetShadow;
  shadows.navBarShadow = dark ? TBoxShadows::navBarShadowDark() : TBoxShadows::navBarShadowLight();

  // Assigns the whole list, so extensions the reference may have carried are dropped.
  t.extensions = {attach(buttons), attach(colors), attach(texts), attach(gradients), attach(shadows)};
  return t;
}
}  // namespace

// Only the family changes: copyWith receives nothing else, so sizes, weights and colours come
// through from the reference. The three display styles stay in the body family.
TTextTheme finalTextTheme(const TThemeData& reference) {
  const TTextTheme& base = reference.textTheme;
  TTextTheme t = base.apply(TFonts::body);
  auto headline = [](const TTextStyle& s) { return s.copyWith(TFonts::headline); };
  t.headlineLarge = headline(base.headlineLarge);
  t.headlineMedium = headline(base.headlineMedium);
  t.headlineSmall = headline(base.headlineSmall);
  t.titleLarge = headline(base.titleLarge);
  t.titleMedium = headline(base.titleMedium);
  t.titleSmall = headline(base.titleSmall);
  return t;
}

// The order matters: the lines below dereference the reference slots that useImportedTheme fills.
// The work is done before the return, so a failure leaves as an exception from the call itself.
// Since useImportedTheme fills write-once slots, a repeated call throws at referenceLightTheme.
QFuture<void> TDesign::initialize() {
  TFonts::load();
  useImportedTheme();
  setOnce(m_lightTheme, finalTheme(*m_referenceLightTheme, *m_referenceDarkTheme, false), "lightTheme");
  setOnce(m_darkTheme, finalTheme(*m_referenceDarkTheme, *m_referenceLightTheme, true), "darkTheme");
  return readyFuture();
}

// Each mode gets its own text theme because the Material 3 baseline text colour depends on the
// brightness.
void TDesign::useImportedTheme() {
  const MaterialTheme light(TTextTheme::material3(TBrightness::light).apply(TFonts::body));
  setOnce(m_referenceLightTheme, light.light(), "referenceLightTheme");
  const MaterialTheme dark(TTextTheme::material3(TBrightness::dark).apply(TFonts::body));
  setOnce(m_referenceDarkTheme, dark.dark(), "referenceDarkTheme");
}

const TThemeData& TDesign::referenceLightTheme() const { return require(m_referenceLightTheme, "referenceLightTheme"); }
const TThemeData& TDesign::referenceDarkTheme() const { return require(m_referenceDarkTheme, "referenceDarkTheme"); }
const TThemeData& TDesign::lightTheme() const { return require(m_lightTheme, "lightTheme"); }
const TThemeData& TDesign::darkTheme() const { return require(m_darkTheme, "darkTheme"); }

void TDesign::setDarkMode(bool dark) {
  // Setting the current mode again emits nothing, which spares listeners a needless restyle.
  if (dark == m_darkMode) return;
  // Stored before the signal, so that a directly connected slot already gets the new theme from
  // currentTheme().
  m_darkMode = dark;
  emit themeModeChanged();
}

TDesign& design() {
  if (!g_design) throw std::logic_error("The global design is read before start-up created it");
  return *g_design;
}

bool hasDesign() { return g_design != nullptr; }

// Shares ownership with the caller. Passing null clears the global, after which design() throws
// again.
void setGlobalDesign(std::shared_ptr<TDesign> value) { g_design = std::move(value); }
