/*
 * Builds the configuration home from the notifier's state, which is read anew on each rebuild.
 * Taps leave the rows alone: they change the notifier or call a link, and a changed state brings
 * new rows. Creating goes through a sheet that checks the name against the stored list, deleting
 * through a dialog whose answer arrives later. Reset and delete change the current configuration
 * inside the notifier, so they apply it to the chart afterwards in a step of their own.
 */
#include "features/settings/ui/configuration/configuration_settings.page.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include "astro/settings/default_configuration.h"
#include "core/locale/general.strings.h"
#include "core/utils/async.h"
#include "features/settings/domain/bloc/horoscope_configuration.notifier.h"
#include "features/settings/ui/configuration/configuration_settings.strings.h"
#include "features/settings/ui/settings.strings.h"
#include "features/settings/ui/settings_dialogs.h"
#include "features/settings/ui/settings_links.h"
#include "uikit/form/form_validators.h"
#include "uikit/widgets/bottom_sheet.widget.h"
#include "uikit/widgets/description.widget.h"
#include "uikit/widgets/settings_tiles.widget.h"
#include "uikit/widgets/submit_button.widget.h"
#include "uikit/widgets/text_field.widget.h"

namespace {
constexpr int kConfigurationNameMaximum = 50;
// Material Icons code points of the rows.
constexpr char32_t kConfigPlanetsIcon = 0xea46, kConfigAspectsIcon = 0xe1eb, kConfigHouseIcon = 0xea44,
                   kConfigPositionsIcon = 0xe0c8, kConfigWeightsIcon = 0xe26b, kConfigAddIcon = 0xe145,
                   kConfigSaveIcon = 0xe161, kConfigRestoreIcon = 0xe8b3, kConfigShareIcon = 0xe80d,
                   kConfigDeleteIcon = 0xe872;
}  // namespace

// The rules run in order and the first failure is returned; nullopt means valid. The length is
// counted on the name as typed, while trimming and lower case serve only the comparison: " Natal "
// is refused when "natal" exists, yet an accepted name keeps its spaces and capitals.
std::optional<TTranslatable> validateConfigurationName(const QString& name,
                                                       const QList<THoroscopeConfiguration>& list) {
  if (name.isEmpty()) return TTranslatable(TValidatorStrings::field_required);
  if (auto tooLong = TFormValidators::validateNumberOfCharacters(name, 1, kConfigurationNameMaximum)) return tooLong;
  const QString wanted = name.trimmed().toLower();
  for (const THoroscopeConfiguration& configuration : list)
    if (configuration.name().trimmed().toLower() == wanted)
      return TTranslatable(TConfigurationSettingsStrings::name_already_exists);
  return std::nullopt;
}

TCreateConfigurationBottomSheet::TCreateConfigurationBottomSheet(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 8, 16, 16);
  column->setSpacing(24);
  // The default is translated once, when the sheet is made, and is plain text from then on. If a
  // configuration already has that name, the sheet opens with a name that validation refuses until
  // it is changed.
  const QString initial =
      m_options.initialName.value_or(TTranslatable(TConfigurationSettingsStrings::new_configuration).tr());
  auto* field = new TFormTextField({.label = TConfigurationSettingsStrings::name,
                                    .validator = [](const QString& text) {
                                      // Reads the stored list at each validation instead of
                                      // keeping a copy, so a configuration added while the sheet
                                      // is open counts too.
                                      return validateConfigurationName(text,
                                                                       configurationHolder().state().configurationList);
                                    },
                                    .autofocus = true,
                                    .initialValue = initial});
  // The form field wraps the actual text field. submit() needs the inner one to validate, read and
  // focus it.
  m_name = field->field();
  m_name->setObjectName(QStringLiteral("configurationNameField"));
  column->addWidget(field);
  auto* submitButton = new TSubmitButton(m_options.submitText.value_or(TTranslatable(TGeneralStrings::create)),
                                         [this] { submit(); });
  submitButton->setObjectName(QStringLiteral("configurationSubmit"));
  column->addWidget(submitButton);
  // The second way to submit besides the button. Both end in submit(), so neither can skip the
  // validation.
  connect(m_name, &TTextField::submitted, this, &TCreateConfigurationBottomSheet::submit);
}

// An invalid name leaves the sheet open with the focus back in the field, and neither the callback
// nor the notifier is called.
void TCreateConfigurationBottomSheet::submit() {
  if (!m_name->validate()) {
    m_name->lineEdit()->setFocus();
    return;
  }
  const QString name = m_name->text();  // as typed, untrimmed
  // A given onSubmit replaces the creation and doesn't add to it: such a caller has to create the
  // configuration itself.
  if (m_options.onSubmit)
    m_options.onSubmit(name);
  else
    configurationHolder().createConfiguration(name);
  TBottomSheet::close(this);
}

void TCreateConfigurationBottomSheet::show(QWidget* context, Options options) {
  // The builder captures the options by value, because the parameter ends with show() while the
  // builder may be kept and called later.
  TBottomSheet::show(context, [options] {
    return new TBottomSheet(options.customTitle.value_or(TTranslatable(TConfigurationSettingsStrings::create_configuration)),
                            new TCreateConfigurationBottomSheet(options),
                            TIcon::material(kConfigAddIcon).build(std::nullopt, 24));
  });
}

// The two actions close the dialog with true or false, and confirmDelete() receives that value as
// its answer.
TDeleteConfigurationDialog::TDeleteConfigurationDialog(QWidget* parent)
    : TDeleteCancelDialog(TDialog::titleText(TConfigurationSettingsStrings::delete_configuration),
                          TDialog::bodyText(TConfigurationSettingsStrings::delete_configuration_confirmation),
                          closeDialogWith(true), closeDialogWith(false), parent) {}

// The key given to the menu button must be the same as that of the description group in build().
// If they differ, the menu entry no longer shows or hides that text.
TConfigurationSettingsView::TConfigurationSettingsView(QWidget* parent)
    : TConfigurationScreen({.title = TConfigurationSettingsStrings::title,
                            .subtitle = TSettingsStrings::title,
                            .actions = {descriptionMenuButton({QStringLiteral("configuration_settings_info")})}},
                           parent) {
  rebuild();
}

// Runs again after each state change, so it must derive everything from the state and keep nothing
// between runs. The state reference is used only while building; handlers that run later capture
// their own copies.
void TConfigurationSettingsView::build() {
  const THoroscopeConfigurationState& state = configurationHolder().state();
  const QString currentId = state.currentConfiguration.collectionId();
  // Compared by id and not by content, so changed values alone don't stop the default from
  // counting as the default.
  const bool isDefault = currentId == defaultHoroscopeConfiguration().collectionId();
  // Makes a tap handler for a route. The link is looked up at the tap, so one that is set after
  // the build still works, and an unset one does nothing. Only the pointer is captured, so pass
  // string literals, which live as long as the program.
  const auto push = [](const char* route) {
    return [route] {
      if (const auto& pushNamed = TSettingsLinks::instance().pushNamed) pushNamed(QString::fromLatin1(route));
    };
  };

  addGroup(new TSettingsGroup({.children = {TDescription::textGroup(
                                   this, QStringLiteral("configuration_settings_info"),
                                   {TConfigurationSettingsStrings::description_1, TConfigurationSettingsStrings::description_2,
                                    TConfigurationSettingsStrings::description_3})}}));

  QList<QWidget*> entries;
  for (const THoroscopeConfiguration& configuration : state.configurationList) {
    const bool current = configuration.collectionId() == currentId;
    std::optional<TTranslatable> subtitle;
    // The unsaved changes belong to the current configuration, so only its entry is marked. With A
    // current and changed, A shows the subtitle and B has none.
    if (current && state.isModified) subtitle = TGeneralStrings::modified;
    // Choosing an entry, the current one too, makes a fresh copy of the stored entry current.
    auto* tile = new TSettingsListTile({.title = asTranslatable(configuration.name()),
                                        .subtitle = subtitle,
                                        .onTap = [configuration] { updateHoroscopeConfiguration(configuration); },
                                        .selected = current});
    // The id makes the object name distinct per entry and, unlike the display name, doesn't depend
    // on what the user typed.
    tile->setObjectName(QStringLiteral("configuration_") + configuration.collectionId());
    entries << tile;
  }
  addGroup(new TSettingsGroup({.title = TConfigurationSettingsStrings::select_configuration, .children = entries}));

  QList<QWidget*> adjust;
  // The route also serves as the tile's object name, so renaming a route changes how the tile is
  // found. Capturing by reference is fine here because the lambda is called only within build().
  const auto adjustTile = [&](TTranslatable title, TIcon icon, const char* route) {
    auto* tile = new TSettingsListTile({.title = std::move(title), .icon = std::move(icon), .onTap = push(route)});
    tile->setObjectName(QString::fromLatin1(route));
    adjust << tile;
  };
  adjustTile(TConfigurationSettingsStrings::planets, TIcon::material(kConfigPlanetsIcon), "planets_visibility");
  adjustTile(TConfigurationSettingsStrings::aspects, TIcon::material(kConfigAspectsIcon), "aspects_visibility");
  adjustTile(TConfigurationSettingsStrings::house_system, TIcon::material(kConfigHouseIcon), "house_systems");
  adjustTile(TConfigurationSettingsStrings::orbs, TIcon::orbs, "orbs");
  adjustTile(TConfigurationSettingsStrings::position_calculation, TIcon::material(kConfigPositionsIcon), "positions");
  adjustTile(TConfigurationSettingsStrings::weights, TIcon::material(kConfigWeightsIcon), "weights");
  addGroup(new TSettingsGroup({.title = TConfigurationSettingsStrings::adjust_configuration, .children = adjust}));

  QList<QWidget*> manage;
  const auto manageTile = [&](const char* name, TTranslatable title, TTranslatable subtitle, char32_t icon, bool enabled,
                              std::function<void()> onTap) {
    auto* tile = new TSettingsListTile({.title = std::move(title),
                                        .subtitle = std::move(subtitle),
                                        .icon = TIcon::material(icon),
                                        .onTap = std::move(onTap),
                                        .enabled = enabled});
    tile->setObjectName(QString::fromLatin1(name));
    manage << tile;
  };
  manageTile("create", TGeneralStrings::create, TConfigurationSettingsStrings::create_description, kConfigAddIcon, true,
             [this] { TCreateConfigurationBottomSheet::show(this); });
  // Saving needs both a change and a configuration other than the default. With the default
  // changed, save and delete are off and reset is on; with another one unchanged, only delete is
  // on of these three.
  manageTile("save", TGeneralStrings::save, TConfigurationSettingsStrings::save_description, kConfigSaveIcon,
             state.isModified && !isDefault, [] { configurationHolder().updateConfiguration(); });
  manageTile("reset", TGeneralStrings::reset, TConfigurationSettingsStrings::reset_description, kConfigRestoreIcon,
             state.isModified, [] {
               // The order matters: the notifier first restores the configuration, then the call
               // without an argument applies the restored copy to the chart. The other way round,
               // the chart would be calculated with the edited values.
               configurationHolder().resetConfiguration();
               updateHoroscopeConfiguration();
             });
  manageTile("share", TGeneralStrings::share_export, TConfigurationSettingsStrings::import_link_description, kConfigShareIcon,
             true, push("configuration_share_export"));
  manageTile("delete", TGeneralStrings::delete_, TConfigurationSettingsStrings::delete_description, kConfigDeleteIcon,
             !isDefault, [this] { confirmDelete(); });
  addGroup(new TSettingsGroup({.title = TConfigurationSettingsStrings::manage_configuration, .children = manage}));
}

// Returns before anything is deleted: the answer and the deletion both arrive later. The first
// step is tied to this view, so an answer that comes after the view is gone is dropped.
void TConfigurationSettingsView::confirmDelete() {
  continueWhileAlive(askToConfirm(this, [] { return new TDeleteConfigurationDialog(); }), this, [](bool confirmed) {
    if (!confirmed) return;
    HoroscopeConfigNotifier& holder = configurationHolder();
    // Tied to the notifier and not to the view, so the chart is still updated if the screen closes
    // during the deletion. The current configuration is read inside the continuation, because
    // before that it would still be the one being deleted.
    continueWhileAlive(holder.deleteCurrentConfiguration(), &holder, [] {
      // The built-in is current now; the chart follows it.
      if (const auto& apply = TSettingsLinks::instance().applyToChart) apply(currentConfiguration());
    });
  });
}

TConfigurationSettingsPage::TConfigurationSettingsPage(QWidget* parent)
    : QWidget(parent), m_view(new TConfigurationSettingsView(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_view);
}
