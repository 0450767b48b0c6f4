/*
 * Shows the settings home as groups of rows that are thrown away and built anew from the current
 * state of five holders. A change in a holder queues one rebuild for the next turn of the event
 * loop, while a newly read release rebuilds at once. Rows lead on through the hooks of
 * TSettingsLinks, open a sheet, or act on a holder, whose change then comes back as a rebuild. The
 * page around the view adds the selection in the left panel.
 */
#include "features/settings/ui/settings.page.h"

#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "astro/settings/default_theme.h"
#include "core/app_settings/app_settings.notifier.h"
#include "core/app_settings/debug_items.notifier.h"
#include "core/config/running_platform.h"
#include "core/locale/general.strings.h"
#include "core/locale/localization.h"
#include "core/update_gate/app_update.strings.h"
#include "core/utils/async.h"
#include "core/utils/logger.h"
#include "features/settings/domain/bloc/horoscope_configuration.notifier.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "features/settings/domain/settings_session.h"
#include "features/authentication/authentication.h"
#include "features/settings/ui/configuration/configuration_settings.strings.h"
#include "uikit/widgets/language.bottom_sheet.h"
#include "uikit/widgets/language.strings.h"
#include "features/settings/ui/settings.strings.h"
#include "features/settings/ui/settings_links.h"
#include "features/settings/ui/theme/theme_settings.strings.h"
#include "uikit/frame.h"
#include "uikit/navigator/navigator.notifier.h"
#include "uikit/widgets/app_scaffold.widget.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/message_snackbar.widget.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/settings_tiles.widget.h"
#include "uikit/widgets/text.widget.h"

namespace {
constexpr char32_t kSettingsHomeDarkMode = 0xe51c, kSettingsHomeLightMode = 0xe518, kSettingsHomeUpdate = 0xe62a,
                   kSettingsHomeLanguage = 0xe894, kSettingsHomeChat = 0xe0cb, kSettingsHomeFeedback = 0xe87f,
                   kSettingsHomePerson = 0xe7fd, kSettingsHomePalette = 0xe40a, kSettingsHomeTune = 0xe429,
                   kSettingsHomeLogout = 0xe9ba, kSettingsHomeVisible = 0xe8f4, kSettingsHomeHidden = 0xe8f5;

// Moves the options into a new tile without a parent; the row is then handed to a TSettingsGroup
// as one of its children.
TSettingsListTile* settingsHomeRow(TSettingsListTile::Options options) { return new TSettingsListTile(std::move(options)); }

// The hook is looked up at the time of the tap, and a tap does nothing while none is installed.
void pushSettingsRoute(const QString& name) {
  if (const auto& push = TSettingsLinks::instance().pushNamed) push(name);
}
}  // namespace

// The holders are kept as references, either the ones passed in or the application's, so they have
// to outlive the view. Tests or other callers can replace a single one and leave the rest null.
TSettingsView::TSettingsView(TSettingsViewDependencies deps, QWidget* parent)
    : QWidget(parent),
      m_session(providedOr(deps.session, settingsSessionProvider)),
      m_appSettings(providedOr(deps.appSettings, appSettingsProvider)),
      m_debugItems(providedOr(deps.debugItems, debugItemsEnabledProvider)),
      m_themes(providedOr(deps.themes, horoscopeThemeProvider)),
      m_configurations(providedOr(deps.configurations, horoscopeConfigurationProvider)),
      m_themeToggle(new TIconButton(TIcon::materialOutlined(kSettingsHomeDarkMode), TGeneralStrings::dark_mode)),
      m_list(new TSettingsListView()) {
  m_themeToggle->setObjectName(QStringLiteral("settingsThemeToggle"));
  connect(m_themeToggle, &QAbstractButton::clicked, this, [this] {
    // The chart theme carries the lightness of the whole application (the shell follows it).
    m_themes.setCurrentTheme(otherLightnessTheme(m_themes));
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new TAppScaffold(
      {.primary = true, .title = TSettingsStrings::title, .actions = {m_themeToggle}, .body = m_list}, this));

  // Several holders may change in one turn (a sign-in publishes roles, settings and themes): one rebuild.
  auto queueRebuild = [this] {
    // The flag stays set until rebuild() clears it, so three changes in one turn start one timer.
    // The delay also keeps a row from being replaced inside its own tap: toggling the debug items
    // changes the holder, but the rows are cleared only after the tap handler has returned.
    if (m_rebuildQueued) return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] { rebuild(); });
  };
  // With the view as context, these connections end with it, and so does a timer that is still
  // pending.
  connect(&m_session.holder(), &TNotifierBase::changed, this, queueRebuild);
  connect(&m_appSettings, &TNotifierBase::changed, this, queueRebuild);
  connect(&m_debugItems, &TNotifierBase::changed, this, queueRebuild);
  connect(&m_themes, &TNotifierBase::changed, this, queueRebuild);
  connect(&m_configurations, &TNotifierBase::changed, this, queueRebuild);
  // The rows are built directly so that the list is filled before the first frame. The fetch comes
  // second; without a release hook it answers at once with none, which equals m_latest and causes
  // no second rebuild.
  rebuild();
  fetchLatestRelease();
}

const THoroscopeTheme& TSettingsView::otherLightnessTheme(const HoroscopeThemeNotifier& themes) {
  const THoroscopeThemeState& state = themes.state();
  // With a dark current theme this is true and the first light theme of the list is returned. When
  // the list has no theme of the other lightness, the current one comes back and the toggle sets
  // the same theme again.
  const bool wanted = !state.currentTheme.isLight();
  for (const THoroscopeTheme& theme : state.themeList)
    if (theme.isLight() == wanted) return theme;
  return state.currentTheme;
}

// The code is brought to its canonical form before the comparison. The English text of the string
// is taken on purpose of being independent of the interface language: a language is listed under
// one name whichever language is active.
QString TSettingsView::languageName(const QString& languageCode) {
  const QString code = TAppLocale::canonical(languageCode).languageCode;
  return code == QLatin1String("de") ? TTranslatable(TLanguageStrings::language_de).en()
                                     : TTranslatable(TLanguageStrings::language_en).en();
}

// Compares the English text, so the lookup works in either interface language; of several rows
// with the same title the first found is returned. rebuild() creates new tiles, so look the row up
// again after a change instead of keeping the pointer.
TSettingsListTile* TSettingsView::row(const QString& englishTitle) const {
  for (TSettingsListTile* tile : m_list->findChildren<TSettingsListTile*>())
    if (tile->titleText()->translatable().en() == englishTitle) return tile;
  return nullptr;
}

void TSettingsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored, and start no new read. Being shown by the application, such as on returning to this
  // screen, does.
  if (!event->spontaneous()) fetchLatestRelease();
}

void TSettingsView::fetchLatestRelease() {
  // Each read takes the next number and its answer counts only while that number is the latest. If
  // the constructor starts read 1 and the first show starts read 2, the answer to 1 is dropped
  // even when it arrives last.
  const quint64 fetch = ++m_fetch;
  readLatestRelease(this, [this, fetch](const std::optional<TAppRelease>& release) {
    // An unchanged release is dropped too, so showing the screen again does not rebuild the list
    // for nothing.
    if (fetch != m_fetch || release == m_latest) return;
    m_latest = release;
    rebuild();
  });
}

// Reached from the debug group's row, which is there even when the updater does not run; that case
// ends in the message at the bottom. A check needs both hooks installed and updaterEnabled() to
// answer true.
void TSettingsView::checkForUpdates() {
  const TSettingsLinks& links = TSettingsLinks::instance();
  if (links.updaterEnabled && links.updaterEnabled() && links.checkForUpdates) {
    // A package found announces itself; every other outcome is said here.
    continueWhileAlive(links.checkForUpdates(), this, [this](TUpdateCheckOutcome outcome) {
      if (outcome == TUpdateCheckOutcome::offered) return;
      // Up to date and not set up have texts of their own; whatever outcome remains is reported as
      // a failed check.
      const TSettingsStrings text = outcome == TUpdateCheckOutcome::upToDate   ? TSettingsStrings::update_up_to_date
                                    : outcome == TUpdateCheckOutcome::notSetUp ? TSettingsStrings::update_feed_not_set_up
                                                                               : TSettingsStrings::update_check_failed;
      TMessageSnackbar::show(this, TMessageLevel::info, TTranslatable(text).tr());
    });
    return;
  }
  TMessageSnackbar::show(this, TMessageLevel::info, TTranslatable(TSettingsStrings::debug_updater_not_supported).tr());
}

void TSettingsView::rebuild() {
  // Cleared before the state is read, so a change that arrives from here on queues a rebuild of
  // its own instead of being lost.
  m_rebuildQueued = false;
  const TAuthenticationState& auth = m_session.state();
  const TAppSettingsState& app = m_appSettings.state();
  const THoroscopeTheme& theme = m_themes.state().currentTheme;
  const TSettingsLinks& links = TSettingsLinks::instance();

  const bool light = theme.isLight();
  // The button shows where a click leads, not the present state: with a light theme it carries the
  // dark mode icon and tooltip.
  m_themeToggle->setIcon(TIcon::materialOutlined(light ? kSettingsHomeDarkMode : kSettingsHomeLightMode));
  m_themeToggle->setTooltip(light ? TGeneralStrings::dark_mode : TGeneralStrings::light_mode);

  // The groups are appended below in display order, so the list has to be emptied first or the old
  // rows would stay above the new ones.
  m_list->clear();

  QList<QWidget*> appRows;
  // The row needs a known release that is newer than the installed version and build. Version
  // 2.1.0 with build number 45 is shown as "2.1.0+45".
  if (m_latest && isNewerRelease(*m_latest, app.version, app.buildNumber, TVersionRule::dots)) {
    appRows << settingsHomeRow(
        {.title = TAppUpdateStrings::update_available,
         .icon = TIcon::material(kSettingsHomeUpdate),
         .trailing = TSettingsListTile::trailingText(
             asTranslatable(m_latest->version + u'+' + QString::number(m_latest->buildNumber))),
         .onTap = [this] { openStorePage(this); }});
  }
  appRows << settingsHomeRow(
      {.title = TLanguageStrings::language,
       .icon = TIcon::material(kSettingsHomeLanguage),
       .trailing = TSettingsListTile::trailingText(asTranslatable(languageName(app.locale.languageCode))),
       .onTap = [this] { TBottomSheet::show(this, [this] { return new TLanguageBottomSheet(&m_appSettings); }); }});
  // Access is read again on each rebuild, so the row comes and goes with the session, whose
  // changes queue one.
  if (auth.hasAiChatAccess()) {
    appRows << settingsHomeRow({.title = TSettingsStrings::ai_chat,
                                .icon = TIcon::materialOutlined(kSettingsHomeChat),
                                .onTap = [] { pushSettingsRoute(QStringLiteral("ai_chat_settings")); }});
  }
  // The hook decides whether there is a row; nothing signals its installation, so one installed
  // later shows up at the next rebuild.
  if (links.showFeedback) {
    appRows << settingsHomeRow({.title = TSettingsStrings::send_feedback,
                                .icon = TIcon::materialOutlined(kSettingsHomeFeedback),
                                .onTap = [this] {
                                  // Read again at the tap, since the hook may have been replaced
                                  // or removed after the row was built.
                                  if (const auto& show = TSettingsLinks::instance().showFeedback) show(this);
                                }});
  }
  appRows << settingsHomeRow({.title = TSettingsStrings::help,
                              .subtitle = TSettingsStrings::help_description,
                              .icon = TIcon::materialOutlined(kSettingsHomePerson),
                              .onTap = [] { pushSettingsRoute(QStringLiteral("help")); }});
  m_list->addGroup(new TSettingsGroup({.title = TSettingsStrings::app, .children = appRows}));

  m_list->addGroup(new TSettingsGroup(
      {.title = TSettingsStrings::horoscopes,
       .children = {settingsHomeRow({.title = TThemeSettingsStrings::title,
                                     .subtitle = TSettingsStrings::theme_description,
                                     .icon = TIcon::materialOutlined(kSettingsHomePalette),
                                     .trailing = TSettingsListTile::trailingText(themeDisplayName(theme)),
                                     .onTap = [] { pushSettingsRoute(QStringLiteral("theme")); }}),
                    settingsHomeRow({.title = TConfigurationSettingsStrings::title,
                                     .subtitle = TSettingsStrings::configuration_description,
                                     .icon = TIcon::material(kSettingsHomeTune),
                                     .trailing = TSettingsListTile::trailingText(asTranslatable(
                                         m_configurations.state().currentConfiguration.name())),
                                     .onTap = [] { pushSettingsRoute(QStringLiteral("configuration")); }})}}));

  // An account without an email address is labelled as a local account instead of showing an empty
  // subtitle.
  const QString email = auth.user.email;
  m_list->addGroup(new TSettingsGroup(
      {.title = TSettingsStrings::account,
       .children = {settingsHomeRow({.title = TSettingsStrings::account_settings,
                                     .subtitle = email.isEmpty() ? TTranslatable(TAccountSettingsStrings::local_account)
                                                                 : asTranslatable(email),
                                     .icon = TIcon::materialOutlined(kSettingsHomePerson),
                                     .onTap = [] { pushSettingsRoute(QStringLiteral("account_settings")); }}),
                    settingsHomeRow({.title = TAuthenticationStrings::sign_out,
                                     .icon = TIcon::material(kSettingsHomeLogout),
                                     .onTap = [this] { m_session.logout(); }})}}));

  // For other users the group is not built at all, so there is no hidden row that could be
  // triggered.
  if (auth.isAdmin()) {
    const bool visible = m_debugItems.state();
    TText* items = TSettingsListTile::trailingText(visible ? TSettingsStrings::debug_items_visible
                                                           : TSettingsStrings::debug_items_hidden);
    // Asked anew on each rebuild. A missing hook counts as a disabled updater, and then "N/A" in
    // the error colour replaces the platform name; the row can still be tapped and explains why.
    const bool updater = links.updaterEnabled && links.updaterEnabled();
    TText* platform = TSettingsListTile::trailingText(asTranslatable(updater ? runningPlatform() : QStringLiteral("N/A")));
    if (!updater) platform->setColorOf([](const TThemeData& t) { return t.colorScheme.error; });
    m_list->addGroup(new TSettingsGroup(
        {.title = TSettingsStrings::debug_group,
         .children = {settingsHomeRow({.title = TSettingsStrings::debug_items_label,
                                       .icon = TIcon::materialOutlined(visible ? kSettingsHomeVisible
                                                                               : kSettingsHomeHidden),
                                       .trailing = items,
                                       .onTap = [this] { m_debugItems.toggle(); }}),
                      settingsHomeRow({.title = TSettingsStrings::debug_check_for_updates,
                                       .icon = TIcon::material(kSettingsHomeUpdate),
                                       .trailing = platform,
                                       .onTap = [this] { checkForUpdates(); }})}}));
  }
}

// The dependencies are passed through to the view unchanged; the page keeps none of them.
TSettingsPage::TSettingsPage(TSettingsViewDependencies dependencies, QWidget* parent)
    : QWidget(parent), m_view(new TSettingsView(dependencies, this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_view);
  // The settings are the third destination of the left panel.
  postFrame([self = QPointer<TSettingsPage>(this)] {
    // The page may be gone before the frame callback runs, which the QPointer detects. Without a
    // global container there is no navigator to read, so a page built standalone skips the
    // selection. The index counts from zero.
    if (self && hasGlobalContainer()) readProvider(navigatorProvider).ensureLeftPanelSelectedIndex(2);
  });
}
