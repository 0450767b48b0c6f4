/*
 * Builds the help screen, the app info screen and the licences dialog. A help tile either asks for
 * a web address in the current language and opens it when the answer arrives, or pushes the app
 * info route. App info shows the installed version from the app settings state and asks for the
 * latest release on construction and again when the view is shown; a newer release adds a notice
 * with an update button. Answers may arrive late, so a shared counter lets only the latest request
 * change the notice. The licences dialog reads the registry anew each time it is built.
 */
#include "features/settings/ui/help/help_settings.page.h"

#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

#include "core/app_settings/app_settings.notifier.h"
#include "core/locale/general.strings.h"
#include "core/locale/localization.h"
#include "core/update_gate/app_update.strings.h"
#include "core/utils/app_urls.h"
#include "core/utils/async.h"
#include "core/utils/license_registry.h"
#include "features/settings/ui/help/help_settings.strings.h"
#include "features/settings/ui/settings_links.h"
#include "uikit/widgets/app_scaffold.widget.h"
#include "uikit/widgets/dialog.widget.h"
#include "uikit/widgets/dialog_button.widget.h"
#include "uikit/widgets/image.widget.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/settings_tiles.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/widget_theme.h"

namespace {
// Icon code points for TIcon::materialOutlined. kHelpDescription and kAppInfoLicenses share 0xe873
// under two names, so changing one leaves the other icon as it is.
constexpr char32_t kHelpMessage = 0xe0c9, kHelpDescription = 0xe873, kHelpPrivacyTip = 0xf0dc,
                   kHelpContactPage = 0xf22e, kHelpInfo = 0xe88e, kAppInfoLicenses = 0xe873;

// Waits for the address of the interface's language and hands it to the system's browser; what comes of it
// is not shown.
void openHelpPage(QObject* owner, QFuture<QUrl> (*address)(const QLocale&)) {
  // The inner lambda captures the address parameter by reference, so it may run only before this
  // function returns. The language is read at the tap, not when the tile was built, so a later
  // change of language is followed.
  continueWhileAlive(guarded<QUrl>([&] { return address(TLocalization::current()); }), owner,
                     [](const QFuture<QUrl>& answer) {
                       // result() needs a result to be there and rethrows an exception stored in
                       // the future. The checks rule out an invalid, cancelled or empty answer,
                       // and the catch keeps a failure from leaving the callback.
                       try {
                         if (answer.isValid() && !answer.isCanceled() && answer.resultCount() > 0)
                           launchExternalURL(answer.result());
                       } catch (...) {
                       }
                     });
}

// Fills the page with the view, without margins, and returns that same view. The return type is
// plain QWidget, so a caller's static_cast is valid only to the type it passed in.
QWidget* scaffoldPage(QWidget* page, QWidget* view) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);
  return view;
}
}  // namespace

// ------------------------------------------------------------------------------------------------------ Help

THelpSettingsView::THelpSettingsView(QWidget* parent) : QWidget(parent), m_list(new TSettingsListView()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new TAppScaffold({.primary = false, .title = THelpSettingsStrings::title, .body = m_list}, this));
  // Makes one tile for a web page. The tap handler copies the function pointer, since it runs long
  // after this constructor and its locals are gone.
  auto page = [this](TTranslatable title, TIcon icon, QFuture<QUrl> (*address)(const QLocale&)) {
    return new TSettingsListTile({.title = std::move(title), .icon = std::move(icon), .onTap = [this, address] {
                                    openHelpPage(this, address);
                                  }});
  };
  m_list->addGroup(new TSettingsGroup(
      {.children = {page(THelpSettingsStrings::contact_us, TIcon::materialOutlined(kHelpMessage), getContactURL),
                    page(THelpSettingsStrings::terms_and_conditions, TIcon::materialOutlined(kHelpDescription),
                         getTermsAndConditionsURL),
                    page(THelpSettingsStrings::privacy_policy, TIcon::materialOutlined(kHelpPrivacyTip),
                         getPrivacyPolicyURL),
                    page(THelpSettingsStrings::impressum, TIcon::materialOutlined(kHelpContactPage), getImpressumURL),
                    new TSettingsListTile({.title = THelpSettingsStrings::app_info,
                                           .icon = TIcon::materialOutlined(kHelpInfo),
                                           .onTap = [] {
                                             // Looked up at the tap, so a handler set after this
                                             // view was built still works; with none set, the tap
                                             // does nothing.
                                             if (const auto& push = TSettingsLinks::instance().pushNamed)
                                               push(QStringLiteral("app_info"));
                                           }})}}));
}

THelpSettingsPage::THelpSettingsPage(QWidget* parent) : QWidget(parent) {
  m_view = static_cast<THelpSettingsView*>(scaffoldPage(this, new THelpSettingsView()));
}

// -------------------------------------------------------------------------------------------------- App info

TAppInfoView::TAppInfoView(AppSettingsNotifier* appSettings, QWidget* parent)
    : QWidget(parent), m_appSettings(providedOr(appSettings, appSettingsProvider)) {
  auto* column = new QWidget();
  auto* items = new QVBoxLayout(column);
  items->setContentsMargins(20, 24, 20, 24);
  items->setSpacing(12);
  items->setAlignment(Qt::AlignHCenter);
  items->addWidget(new TImage(QStringLiteral("assets/app/app_logo/app_logo.png"), TSymbolSourceType::asset, 120, 120),
                   0, Qt::AlignHCenter);
  // Takes the English text and wraps it as a fixed one, so the app name reads the same in every
  // language.
  auto* name = new TText(asTranslatable(TTranslatable(TGeneralStrings::app_name).en()), [](const TThemeData& t) {
    return t.textTheme.headlineMedium.copyWith({}, {}, 700);
  });
  name->setAlignment(Qt::AlignHCenter);
  items->addWidget(name, 0, Qt::AlignHCenter);
  m_version = new TText(TTranslatable(), TText::role(&TTextTheme::bodyLarge), TText::onSurface());
  m_version->setObjectName(QStringLiteral("appInfoVersion"));
  m_version->setAlignment(Qt::AlignHCenter);
  items->addWidget(m_version, 0, Qt::AlignHCenter);
  // An empty holder that keeps the notice's place between version and licences button while
  // notices come and go.
  m_noticeSlot = new QWidget();
  auto* noticeLayout = new QVBoxLayout(m_noticeSlot);
  noticeLayout->setContentsMargins(0, 0, 0, 0);
  items->addWidget(m_noticeSlot, 0, Qt::AlignHCenter);
  m_licenses = new TDialogButton({.label = TAppInfoStrings::licenses,
                                  .icon = TIcon::materialOutlined(kAppInfoLicenses),
                                  .onPressed = [this] {
                                    TDialog::show(this, [] { return new TLicensesDialog(); });
                                  },
                                  .outlined = true});
  m_licenses->setObjectName(QStringLiteral("appInfoLicenses"));
  items->addWidget(m_licenses, 0, Qt::AlignHCenter);
  items->addStretch(1);

  auto* scroll = new TSettingsListView({column});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new TAppScaffold({.primary = false, .title = TAppInfoStrings::title, .body = scroll}, this));

  // Joins label, version and build number: version 2.1.0 with build 45 ends in ": 2.1.0+45". The
  // result is a fixed string that no longer follows its sources, so it has to be built again
  // whenever they change.
  auto showVersion = [this] {
    const TAppSettingsState& state = m_appSettings.state();
    m_version->setTranslatable(asTranslatable(TTranslatable(TAppInfoStrings::version).tr() + QStringLiteral(": ") +
                                              state.version + u'+' + state.buildNumber));
  };
  connect(&m_appSettings, &TNotifierBase::changed, this, showVersion);
  TWidgetTheme::watch(m_version, showVersion);
  showVersion();
  fetchLatestRelease();
}

void TAppInfoView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored; only a show from within the program asks again.
  if (!event->spontaneous()) fetchLatestRelease();
}

void TAppInfoView::fetchLatestRelease() {
  // Numbers the request, and the callback keeps its own number. If request 2 starts before 1 has
  // answered, the answer to 1 finds 1 != 2 and is dropped, so an old answer can't replace a newer
  // one.
  const quint64 fetch = ++m_fetch;
  readLatestRelease(this, [this, fetch](const std::optional<TAppRelease>& release) {
    if (fetch == m_fetch) showNotice(release);
  });
}

void TAppInfoView::showNotice(const std::optional<TAppRelease>& newest) {
  // The old notice goes first, whatever the answer, so an empty or no longer newer release also
  // clears it. deleteLater leaves the widget alive until control is back in the event loop, hence
  // the pointer is reset at once.
  if (m_notice) {
    m_notice->deleteLater();
    m_notice = nullptr;
  }
  const TAppSettingsState& state = m_appSettings.state();
  // The empty case is tested first because *newest may be read only when a release is there.
  if (!newest || !isNewerRelease(*newest, state.version, state.buildNumber, TVersionRule::digitRuns)) return;
  m_notice = new QWidget(m_noticeSlot);
  m_notice->setObjectName(QStringLiteral("appInfoUpdateNotice"));
  auto* column = new QVBoxLayout(m_notice);
  column->setContentsMargins(0, 8, 0, 8);
  column->setSpacing(8);
  auto* line = new TText(TTranslatable(), TText::role(&TTextTheme::bodyLarge), TText::primary());
  line->setAlignment(Qt::AlignHCenter);
  // Built as a string of its own and captured by value, because showLine can run again after
  // newest, a reference to the callback's argument, is gone.
  const QString release = newest->version + u'+' + QString::number(newest->buildNumber);
  auto showLine = [line, release] {
    line->setTranslatable(
        asTranslatable(TTranslatable(TAppInfoStrings::new_version_available).tr() + QStringLiteral(": ") + release));
  };
  TWidgetTheme::watch(line, showLine);
  showLine();
  column->addWidget(line, 0, Qt::AlignHCenter);
  column->addWidget(new TDialogButton({.label = TAppUpdateStrings::update, .onPressed = [this] { openStorePage(this); }}),
                    0, Qt::AlignHCenter);
  m_noticeSlot->layout()->addWidget(m_notice);
}

TAppInfoPage::TAppInfoPage(AppSettingsNotifier* appSettings, QWidget* parent) : QWidget(parent) {
  // The cast holds because scaffoldPage returns the very TAppInfoView passed to it.
  m_view = static_cast<TAppInfoView*>(scaffoldPage(this, new TAppInfoView(appSettings)));
}

// -------------------------------------------------------------------------------------------------- Licences

namespace {
QWidget* licenseList() {
  auto* box = new QWidget();
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  // A collector that cannot read its text leaves out its entries; the others still show.
  QList<TLicenseEntry> entries;
  // Entries are copied into the list before any widget is made, so those read before an exception
  // are kept and still get their heading and text.
  try {
    TLicenseRegistry::forEach([&](const TLicenseEntry& entry) { entries << entry; });
  } catch (...) {
  }
  for (const TLicenseEntry& entry : entries) {
    // One entry can cover several packages; "a" and "b" give the heading "a, b".
    auto* heading = new TText(asTranslatable(entry.packages.join(QStringLiteral(", "))),
                              TText::role(&TTextTheme::titleSmall), TText::primary());
    heading->setWordWrap(true);
    column->addWidget(heading);
    auto* text = new TText(asTranslatable(entry.text.trimmed()), TText::role(&TTextTheme::bodySmall), TText::onSurface());
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(text);
    column->addSpacing(12);
  }
  return box;
}
}  // namespace

TLicensesDialog::TLicensesDialog(QWidget* parent)
    : TDialog(TDialog::titleText(TAppInfoStrings::licenses), licenseList(), {}, {.maximumWidth = 700}, parent) {
  // The base class gets an empty action list, and the close button is added here with a handler
  // bound to this dialog.
  setActions({new TDialogButton(
      {.label = TGeneralStrings::close, .onPressed = [this] { TDialog::close(this); }, .outlined = true})});
}
