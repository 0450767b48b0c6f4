/*
 * Builds the theme home from the notifier's state and rebuilds the whole list whenever that state
 * changes. Taps on the rows go back to the notifier, directly or through the theme actions that
 * also redraw the chart, so the rows keep no state of their own. The other screens are reached by
 * route name through the settings links. The create sheet checks a name against the listed themes
 * before it creates a theme or passes the name to its caller, and the delete dialog only delivers
 * a yes or no to the view.
 */
#include "features/settings/ui/theme/theme_settings.page.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include "astro/settings/default_theme.h"
#include "core/app_settings/app_settings.notifier.h"
#include "core/locale/general.strings.h"
#include "core/utils/async.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "features/settings/ui/settings.strings.h"
#include "features/settings/ui/settings_dialogs.h"
#include "features/settings/ui/settings_links.h"
#include "features/settings/ui/theme/theme_actions.h"
#include "features/settings/ui/theme/theme_settings.strings.h"
#include "uikit/form/form_validators.h"
#include "uikit/widgets/app_scaffold.widget.h"
#include "uikit/widgets/description.widget.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/popup_menu.widget.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/settings_tiles.widget.h"
#include "uikit/widgets/submit_button.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/text_field.widget.h"

namespace {
constexpr char32_t kThemeHomeMore = 0xe5d4, kThemeHomePalette = 0xe40a, kThemeHomeDesignTools = 0xf10a,
                   kThemeHomeSymbols = 0xea1e, kThemeHomeAdd = 0xe145, kThemeHomeSave = 0xe161,
                   kThemeHomeRestore = 0xe8b3, kThemeHomeShare = 0xe80d, kThemeHomeDelete = 0xe872,
                   kThemeHomeCheck = 0xe5ca;
// Shared by the menu's toggle item and the description group in rebuild(); both need the same key
// for the toggle to act on that text.
const QString kThemeSettingsInfoKey = QStringLiteral("theme_settings_info");
constexpr int kThemeNameMaximum = 50;

// Does nothing while no pushNamed link is set, so the rows can be tapped without a router.
void pushThemeRoute(const QString& name) {
  if (const auto& push = TSettingsLinks::instance().pushNamed) push(name);
}
}  // namespace

TThemeSettingsView::TThemeSettingsView(HoroscopeThemeNotifier* themes, AppSettingsNotifier* appSettings,
                                       QWidget* parent)
    : QWidget(parent),
      m_themes(providedOr(themes, horoscopeThemeProvider)),
      m_appSettings(appSettings),
      m_list(new TSettingsListView()) {
  auto* more = new TIconButton(TIcon::material(kThemeHomeMore));
  more->setObjectName(QStringLiteral("themeSettingsMenu"));
  connect(more, &QAbstractButton::clicked, this, [this, more] {
    auto* menu = new TPopupMenu(this);
    // Each click builds a new menu with the view as parent; without this attribute the closed ones
    // would pile up until the view is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(new TPopupMenuToggleDescriptionItem({kThemeSettingsInfoKey}, m_appSettings, menu));
    menu->openBelow(more);
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new TAppScaffold({.primary = false,
                                      .title = TThemeSettingsStrings::title,
                                      .subtitle = TSettingsStrings::title,
                                      .actions = {more},
                                      .body = m_list},
                                     this));
  // The signal only covers later changes, so the first fill needs the direct call below.
  connect(&m_themes, &TNotifierBase::changed, this, &TThemeSettingsView::rebuild);
  rebuild();
}

// Compares the English text, so the lookup gives the same row in either interface language. With
// equal titles the first match wins. Each rebuild creates new tiles, so look the row up again
// after a change of state.
TSettingsListTile* TThemeSettingsView::row(const QString& englishTitle) const {
  for (TSettingsListTile* tile : m_list->findChildren<TSettingsListTile*>())
    if (tile->titleText()->translatable().en() == englishTitle) return tile;
  return nullptr;
}

// The current theme is recognised by its collection id, not by its name, and only its row can
// carry the check mark and the "modified" subtitle. The tap handler holds its own copy of the
// theme, because the list it came from may have changed by the time of the tap.
TSettingsListTile* TThemeSettingsView::themeTile(const THoroscopeTheme& theme) {
  const THoroscopeThemeState& state = m_themes.state();
  const bool current = theme.collectionId() == state.currentTheme.collectionId();
  std::optional<TTranslatable> subtitle;
  if (current && state.isModified) subtitle = TTranslatable(TGeneralStrings::modified);
  return new TSettingsListTile(
      {.title = themeDisplayName(theme),
       .subtitle = subtitle,
       .trailing = current ? TIcon::material(kThemeHomeCheck).build(std::nullopt, 24) : nullptr,
       .onTap = [this, theme] { updateHoroscopeTheme(m_themes, theme); }});
}

void TThemeSettingsView::rebuild() {
  const THoroscopeThemeState& state = m_themes.state();
  const bool builtIn = state.currentTheme.isDefault();
  m_list->clear();
  m_list->addGroup(TDescription::textGroup(this, kThemeSettingsInfoKey,
                                           {TThemeSettingsStrings::description_1, TThemeSettingsStrings::description_2,
                                            TThemeSettingsStrings::description_3, TThemeSettingsStrings::description_4},
                                           m_appSettings));
  // Two passes over the same list, light first, each keeping the order of the list: dark A, light
  // B, light C gives the groups B, C and then A. A group without themes is still added, with its
  // title alone.
  for (const bool light : {true, false}) {
    QList<QWidget*> tiles;
    for (const THoroscopeTheme& theme : state.themeList)
      if (theme.isLight() == light) tiles << themeTile(theme);
    m_list->addGroup(new TSettingsGroup(
        {.title = light ? TThemeSettingsStrings::light_themes : TThemeSettingsStrings::dark_themes, .children = tiles}));
  }
  // The handler keeps only the pointer to the route name, so pass string literals, which live as
  // long as the program; a temporary buffer would be gone by the time of the tap.
  const auto opener = [](TTranslatable title, TIcon icon, const char* route) {
    return new TSettingsListTile({.title = std::move(title), .icon = std::move(icon), .onTap = [route] {
                                    pushThemeRoute(QString::fromLatin1(route));
                                  }});
  };
  m_list->addGroup(new TSettingsGroup(
      {.title = TThemeSettingsStrings::adjust_theme,
       .children = {opener(TThemeSettingsStrings::colors, TIcon::materialOutlined(kThemeHomePalette), "colors"),
                    opener(TThemeSettingsStrings::graphics, TIcon::material(kThemeHomeDesignTools), "graphics_settings"),
                    opener(TThemeSettingsStrings::symbols, TIcon::material(kThemeHomeSymbols), "symbols_settings")}}));

  const auto manage = [](TTranslatable title, TTranslatable subtitle, char32_t icon, bool enabled,
                         std::function<void()> onTap) {
    return new TSettingsListTile({.title = std::move(title),
                                  .subtitle = std::move(subtitle),
                                  .icon = TIcon::material(icon),
                                  .onTap = std::move(onTap),
                                  .enabled = enabled});
  };
  // The enabled flags follow from two facts, built-in and modified. A modified built-in theme can
  // be reset but neither saved nor deleted; an unmodified theme of the user's own can be deleted
  // but has nothing to save or reset. Creating and sharing are enabled in every state.
  m_list->addGroup(new TSettingsGroup(
      {.title = TThemeSettingsStrings::manage_theme,
       .children = {
           manage(TGeneralStrings::create, TThemeSettingsStrings::create_description, kThemeHomeAdd, true,
                  [this] { TBottomSheet::show(this, [this] { return new TCreateThemeBottomSheet({.themes = &m_themes}); }); }),
           manage(TGeneralStrings::save, TThemeSettingsStrings::save_description, kThemeHomeSave,
                  state.isModified && !builtIn, [this] { m_themes.updateTheme(); }),
           manage(TGeneralStrings::reset, TThemeSettingsStrings::reset_description, kThemeHomeRestore, state.isModified,
                  [this] {
                    m_themes.resetTheme();
                    // Must follow the reset: called without a theme, it takes the working copy as
                    // it is now and hands that to the chart, which would otherwise keep showing
                    // the discarded changes.
                    updateHoroscopeTheme(m_themes);
                  }),
           manage(TGeneralStrings::share_export, TThemeSettingsStrings::share_description, kThemeHomeShare, true,
                  [] { pushThemeRoute(QStringLiteral("theme_share_export")); }),
           manage(TGeneralStrings::delete_, TThemeSettingsStrings::delete_description, kThemeHomeDelete, !builtIn,
                  [this] { confirmDeletion(); })}}));
}

void TThemeSettingsView::confirmDeletion() {
  // The answer arrives later, so the continuation is tied to this view and also checks that the
  // view is still visible; a confirmation that comes after the user has left the screen deletes
  // nothing.
  continueWhileAlive(askToConfirm(this, [] { return new TDeleteThemeDialog(); }), this, [this](bool confirmed) {
    if (confirmed && isVisible()) deleteCurrentHoroscopeTheme(m_themes);
  });
}

TThemeSettingsPage::TThemeSettingsPage(HoroscopeThemeNotifier* themes, QWidget* parent)
    : QWidget(parent), m_view(new TThemeSettingsView(themes, nullptr, this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_view);
}

// --- create sheet -------------------------------------------------------------------------------------------

namespace {
// Runs while the base class of the sheet is still being constructed, so the button cannot be given
// the sheet. It searches for it on click instead, going up the parents from the box until it meets
// a TCreateThemeBottomSheet; by then the box sits inside the sheet.
QWidget* createThemeSheetContent(const TTranslatable& submitText, const QString& initialName) {
  auto* box = new QWidget();
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(24, 8, 24, 24);
  column->setSpacing(24);
  auto* field = new TTextField({.label = TThemeSettingsStrings::name,
                           .border = TTextField::Border::outlined,
                           .autofocus = true,
                           .initialValue = initialName});
  field->setMinimumWidth(320);
  column->addWidget(field);
  column->addWidget(new TSubmitButton(submitText,
                                      [box] {
                                        for (QWidget* w = box; w; w = w->parentWidget())
                                          if (auto* sheet = qobject_cast<TCreateThemeBottomSheet*>(w)) {
                                            sheet->submit();
                                            return;
                                          }
                                      }),
                    0, Qt::AlignHCenter);
  return box;
}
}  // namespace

// The order of initialisation matters here. The base class reads title, button text and start name
// from the options before they are moved into m_options, and m_themes then reads the moved copy,
// which works because m_options is declared before it. The default start name is translated once,
// when the sheet is created.
TCreateThemeBottomSheet::TCreateThemeBottomSheet(Options options, QWidget* parent)
    : TBottomSheet(options.customTitle.value_or(TThemeSettingsStrings::create_theme),
                   createThemeSheetContent(options.submitText.value_or(TGeneralStrings::create),
                                           options.initialName.value_or(TTranslatable(TThemeSettingsStrings::new_theme).tr())),
                   TIcon::material(kThemeHomeAdd).build(std::nullopt, 24), nullptr, parent),
      m_options(std::move(options)),
      m_themes(providedOr(m_options.themes, horoscopeThemeProvider)) {
  // Found by type, as the content builder returns only the box. A second text field placed before
  // this one would be picked up instead.
  m_field = content()->findChild<TTextField*>();
  connect(m_field, &TTextField::submitted, this, [this] { submit(); });
}

// The checks run from the plainest to the most specific, and the first failure decides the
// message: an empty name is reported as required, not as too short. For the comparison both names
// are trimmed and lower-cased, so " ocean" collides with a listed "Ocean".
std::optional<TTranslatable> TCreateThemeBottomSheet::validateName(const QString& name,
                                                                   const QList<THoroscopeTheme>& themes) {
  if (name.isEmpty()) return TTranslatable(TValidatorStrings::field_required);
  if (auto error = TFormValidators::validateNumberOfCharacters(name, 1, kThemeNameMaximum)) return error;
  const QString wanted = name.trimmed().toLower();
  for (const THoroscopeTheme& theme : themes)
    if (theme.name().trimmed().toLower() == wanted) return TTranslatable(TThemeSettingsStrings::name_already_exists);
  return std::nullopt;
}

void TCreateThemeBottomSheet::submit() {
  const QList<THoroscopeTheme> themes = m_themes.state().themeList;
  const std::optional<TTranslatable> error = validateName(m_field->text(), themes);
  // Set before the branch, so that a valid name replaces the error of an earlier attempt with
  // none.
  m_field->setErrorText(error);
  if (error) {
    if (m_field->lineEdit()) m_field->lineEdit()->setFocus();
    return;
  }
  const QString name = m_field->text();
  // The caller's action takes the place of creating a theme, it does not add to it. Either one
  // gets the name as typed, since trimming applies only to the comparison, and runs before the
  // sheet closes.
  if (m_options.onSubmit) m_options.onSubmit(name);
  else m_themes.createTheme(name);
  TBottomSheet::close(this);
}

// The two values are the dialog's result, which reaches confirmDeletion() as its confirmed flag.
TDeleteThemeDialog::TDeleteThemeDialog(QWidget* parent)
    : TDeleteCancelDialog(TDialog::titleText(TThemeSettingsStrings::delete_theme),
                          TDialog::bodyText(TThemeSettingsStrings::delete_theme_confirmation), closeDialogWith(true),
                          closeDialogWith(false), parent) {}
