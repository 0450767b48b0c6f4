/*
 * Builds the screens that create an import link for the current configuration or theme. Each view
 * copies the current record when it is built, and a tap on its tile sends that copy through
 * createImportLink. That function refuses a built-in record with an info dialog, asks first when
 * there are unsaved changes, and otherwise goes on to the dialog with the link. The pages only
 * wrap a view that finds its own holder.
 */
#include "features/import_export/ui/settings_share_export.page.h"

#include <QPointer>
#include <QVBoxLayout>

#include "core/locale/general.strings.h"
#include "core/utils/async.h"
#include "features/import_export/domain/share_links.h"
#include "features/import_export/ui/settings_share_export.strings.h"
#include "features/import_export/ui/share_export_view.strings.h"
#include "features/import_export/ui/share_link.dialogs.h"
#include "features/settings/settings.h"
#include "uikit/widgets/app_scaffold.widget.h"
#include "uikit/widgets/description.widget.h"
#include "uikit/widgets/dialog.widget.h"
#include "uikit/widgets/icon.widget.h"
#include "uikit/widgets/info.dialog.h"
#include "uikit/widgets/ok_cancel.dialog.h"
#include "uikit/widgets/settings_tiles.widget.h"

namespace {

const char32_t kShareExportLinkIcon = 0xe157;  // link

// What creating an import link needs to know of the record and its texts.
struct TImportLinkRequest {
  // Checked before the unsaved changes, so a built-in record with edits gets the refusal and not
  // the question.
  bool builtIn = false;
  TTranslatable refusedTitle;
  TTranslatable refusedMessage;
  TTranslatable unsavedTitle;
  TTranslatable unsavedMessage;
  // Called only when the record is not built in. It has to be set, because calling an empty
  // std::function throws.
  std::function<bool()> hasUnsavedChanges;
  // The callers make the link before createImportLink runs, so it is filled even for a record that
  // is then refused.
  QString link;
};

// The future finishes after the last dialog of the path taken: the refusal, a declined question,
// or the link.
QFuture<void> createImportLink(QWidget* context, const TImportLinkRequest& request) {
  if (request.builtIn) {
    // The dialog builder takes a copy of `request`, since the callers pass a temporary that is
    // gone once this function returns. The empty continuation turns the dialog's QVariant result
    // into a plain QFuture<void>.
    return TDialog::show(context, [request] { return new TInfoDialog(request.refusedTitle, request.refusedMessage); })
        .then([](const QVariant&) {});
  }
  // With nothing unsaved this future is already finished with true, so both cases share the
  // continuation below.
  QFuture<bool> goOn = readyFuture(true);
  if (request.hasUnsavedChanges()) {
    goOn = TDialog::show(context, [request] {
             // Makes the handler for each button: OK closes the dialog with true, Cancel with
             // false. The continuation counts only a real bool of true as consent, so a dialog
             // that ends with an empty QVariant means no.
             const auto answer = [](bool value) { return [value](TDialog* dialog) { TDialog::close(dialog, value); }; };
             return new TOkCancelDialog(TDialog::titleText(request.unsavedTitle), TDialog::bodyText(request.unsavedMessage),
                                        TGeneralStrings::ok, TGeneralStrings::cancel, answer(true), answer(false));
           }).then([](const QVariant& answer) { return answer.typeId() == QMetaType::Bool && answer.toBool(); });
  }
  // The question may stay open for a long time, so the page is held weakly and must also still be
  // visible before a second dialog opens on it. The continuation returns a future itself, which
  // gives a future inside a future; unwrap() flattens that to the QFuture<void> returned here.
  QPointer<QWidget> guard(context);
  return continueWhileAlive(goOn, context, [guard, link = request.link](bool confirmed) {
           // The page may have been left while the question was open.
           if (!confirmed || !guard || !guard->isVisible()) return readyFuture();
           return TImportLinkCreatedDialog::show(guard, link).then([](const QVariant&) {});
         })
      .unwrap();
}

QWidget* shareExportScaffold(QWidget* owner, TTranslatable title, QWidget* body) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* scaffold = new TAppScaffold({.primary = false, .title = std::move(title), .body = body}, owner);
  layout->addWidget(scaffold);
  return scaffold;
}

}  // namespace

TSettingsShareExportBody::TSettingsShareExportBody(const QString& descriptionKey,
                                                   const QList<TTranslatable>& descriptions,
                                                   std::function<void()> onCreateImportLink, QWidget* parent)
    : QWidget(parent) {
  m_description = TDescription::textGroup(this, descriptionKey, descriptions);
  // The tile looks the same on both screens; only the callback passed in differs.
  m_tile = new TSettingsListTile({.title = TShareExportViewStrings::create_import_link,
                                  .subtitle = TConfigurationSettingsStrings::import_link_description,
                                  .icon = TIcon::material(kShareExportLinkIcon),
                                  .onTap = std::move(onCreateImportLink)});
  auto* list = new TSettingsListView({new TSettingsGroup({.children = {m_description}}),
                                      new TSettingsGroup({.title = TGeneralStrings::share_export, .children = {m_tile}})});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(list);
}

// ---- configuration

TConfigurationShareExportView::TConfigurationShareExportView(TNotifier<THoroscopeConfigurationState>* configurations,
                                                             QWidget* parent)
    : QWidget(parent),
      m_configurations(configurations ? *configurations
                                      : static_cast<TNotifier<THoroscopeConfigurationState>&>(
                                            readProvider(horoscopeConfigurationProvider))) {
  // The record shared is the one current when the page was built.
  const THoroscopeConfiguration configuration = m_configurations.state().currentConfiguration;
  // The tap handler owns its copy of the configuration, so switching to another one while the page
  // is open does not change which record is linked.
  m_body = new TSettingsShareExportBody(
      QStringLiteral("configuration_share_export"),
      {TConfigurationShareExportStrings::description_1, TConfigurationShareExportStrings::description_2},
      [this, configuration] { _onCreateImportLinkPressed(this, configuration); });
  shareExportScaffold(this, TConfigurationShareExportStrings::title, m_body);
}

QFuture<void> TConfigurationShareExportView::_onCreateImportLinkPressed(QWidget* context,
                                                                        const THoroscopeConfiguration& configuration) {
  // The QPointer tells whether the holder is still there, and the typed pointer beside it gives
  // access to the state. The typed one may be read only after the QPointer has been checked; a
  // holder that is gone counts as having no unsaved changes.
  QPointer<TNotifierBase> holder(&m_configurations);
  auto* configurations = &m_configurations;
  // Built-in here means that the collection id equals defaultConfigurationId. isModified is read
  // from the holder at the tap, while the link comes from the copy taken when the page was built.
  return createImportLink(
      context, {.builtIn = configuration.collectionId() == QStringView(defaultConfigurationId),
                .refusedTitle = TConfigurationShareExportStrings::cannot_share_default_title,
                .refusedMessage = TConfigurationShareExportStrings::cannot_share_default_message,
                .unsavedTitle = TConfigurationShareExportStrings::unsaved_changes_share_warning_title,
                .unsavedMessage = TConfigurationShareExportStrings::unsaved_changes_share_warning_message,
                .hasUnsavedChanges = [holder, configurations] { return holder && configurations->state().isModified; },
                .link = getConfigurationImportLink(configuration)});
}

// ---- theme

TThemeShareExportView::TThemeShareExportView(TNotifier<THoroscopeThemeState>* themes, QWidget* parent)
    : QWidget(parent),
      m_themes(themes ? *themes : static_cast<TNotifier<THoroscopeThemeState>&>(readProvider(horoscopeThemeProvider))) {
  // A copy, not a reference into the state, so the tap handler can keep it after the holder's
  // current theme changes.
  const THoroscopeTheme theme = m_themes.state().currentTheme;
  m_body = new TSettingsShareExportBody(QStringLiteral("theme_share_export"),
                                        {TThemeShareExportStrings::description_1, TThemeShareExportStrings::description_2},
                                        [this, theme] { _onCreateImportLinkPressed(this, theme); });
  shareExportScaffold(this, TThemeShareExportStrings::title, m_body);
}

QFuture<void> TThemeShareExportView::_onCreateImportLinkPressed(QWidget* context, const THoroscopeTheme& theme) {
  // The same pairing as for configurations: the weak pointer guards the typed one, which is read
  // only if the holder still exists.
  QPointer<TNotifierBase> holder(&m_themes);
  auto* themes = &m_themes;
  // A theme reports for itself whether it is a default one, where a configuration is compared by
  // id.
  return createImportLink(context, {.builtIn = theme.isDefault(),
                                    .refusedTitle = TThemeShareExportStrings::cannot_share_default_title,
                                    .refusedMessage = TThemeShareExportStrings::cannot_share_default_message,
                                    .unsavedTitle = TThemeShareExportStrings::unsaved_changes_share_warning_title,
                                    .unsavedMessage = TThemeShareExportStrings::unsaved_changes_share_warning_message,
                                    .hasUnsavedChanges = [holder, themes] { return holder && themes->state().isModified; },
                                    .link = getThemeImportLink(theme)});
}

// ---- pages

TConfigurationShareExportPage::TConfigurationShareExportPage(QWidget* parent)
    : QWidget(parent), m_view(new TConfigurationShareExportView(nullptr, this)) {
  // The view was given a null holder, so it reads horoscopeConfigurationProvider itself; the page
  // adds only a layout without margins.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_view);
}

TThemeShareExportPage::TThemeShareExportPage(QWidget* parent)
    : QWidget(parent), m_view(new TThemeShareExportView(nullptr, this)) {
  // Here too the null holder makes the view fall back to its provider, horoscopeThemeProvider.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_view);
}
