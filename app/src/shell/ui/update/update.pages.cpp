/*
 * Tells the user about updates and leads to them. TUpdateGateListener reads the gate's state,
 * moves the router to or from the blocking page, and for a prompt looks up the latest build before
 * it shows the dialog. The page and the dialog both end in openAppStorePage, which fetches the
 * address asynchronously. Desktop packages take a separate path: the plug-in's signal opens a
 * notice whose button shows the downloaded file. Each listener keeps its own flag so that it has
 * at most one dialog open.
 */
#include "shell/ui/update/update.pages.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#include "core/locale/localization.h"
#include "core/providers/core_providers.h"
#include "core/providers/service_container.h"
#include "core/app_settings/app_settings.repository.h"
#include "core/errors/error.service.h"
#include "core/utils/app_urls.h"
#include "core/utils/async.h"
#include "core/utils/logger.h"
#include "data/update/desktop_auto_updater.h"
#include "shell/data/app_update/app_update.repository.h"
#include "features/authentication/authentication.h"
#include "shell/domain/router/route_table.h"
#include "shell/domain/router/router.h"
#include "shell/ui/shell/main_navigation_bar.widget.h"
#include "shell/domain/update_gate/app_update_gate.notifier.h"
#include "shell/native_plugins/native_plugins.h"
#include "shell/ui/update/app_update.strings.h"
#include "uikit/widgets/button.widget.h"
#include "uikit/widgets/icon.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/widget_theme.h"

namespace {

constexpr const char* kUpdateRequiredRoute = "update_required";
// Serves as an index into the navigation's destinations for the button's label and icon, and as
// the branch the button opens, so both must keep the staff screens at 3.
constexpr int kUpdatePageAdminBranch = 3;

// Without a global container there is no authentication state to read, so nobody counts as staff.
bool updateGateStaff() { return hasGlobalContainer() && readProvider(authenticationProvider).state().isAdmin(); }

}  // namespace

void openAppStorePage() {
  // Without an address the button would do nothing at all: the user is told that there is none yet.
  const auto noStorePage = [] { msgService().sendInfo(TAppUpdateStrings::no_store_page); };
  // A throw before the future exists lands in the catch, while a failed future goes to onFailed;
  // both show the same message as a blank address or a failed launch. The handlers hang on qApp,
  // not on the page or dialog, which may be gone when the address arrives.
  try {
    getStoreURL(TLocalization::current())
        .then(qApp, [noStorePage](const QString& address) {
          if (address.trimmed().isEmpty() || !launchExternalURL(QUrl(address.trimmed()))) noStorePage();
        })
        .onFailed(qApp, [noStorePage] { noStorePage(); });
  } catch (...) {
    noStorePage();
  }
}

TUpdateRequiredPage::TUpdateRequiredPage(TNotifier<TAuthenticationState>* authentication, QWidget* parent) : QWidget(parent) {
  // The background is painted by hand in paintEvent from the theme's colour, so a theme change has
  // to request a repaint.
  TWidgetTheme::watch(this, [this] { update(); });
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  column->addStretch(1);
  auto* icon = new TIconWidget(TIcon::material(0xe62a), std::nullopt, 72);  // system_update
  column->addWidget(icon, 0, Qt::AlignHCenter);
  auto* title = new TText(TAppUpdateStrings::update_required, [](const TThemeData& theme) {
    return theme.textTheme.headlineSmall.copyWith(std::nullopt, 24.0, 700);
  });
  title->setAlignment(Qt::AlignCenter);
  title->setWordWrap(true);
  column->addWidget(title);
  auto* text = new TText(TAppUpdateStrings::update_required_description, TText::role(&TTextTheme::bodyMedium));
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  column->addWidget(text);
  auto* button = new TButton(TAppUpdateStrings::open_store, {});
  connect(button, &QAbstractButton::clicked, this, [] { openAppStorePage(); });
  column->addWidget(button, 0, Qt::AlignHCenter);
  // The staff screens, as the navigation names them.
  const TNavigationDestination& admin = TMainNavigationBar::destinations().at(kUpdatePageAdminBranch);
  auto* staff = new TButton(admin.label, {.variant = TButton::Variant::outlined, .icon = admin.icon});
  m_staff = staff;
  connect(staff, &QAbstractButton::clicked, this, [] { readProvider(routerProvider).go(TRouteTable::branchRoot(kUpdatePageAdminBranch)); });
  column->addWidget(staff, 0, Qt::AlignHCenter);
  column->addStretch(1);
  // A notifier passed in wins over the global one. With neither, auth stays null and the staff
  // button stays hidden.
  TNotifier<TAuthenticationState>* auth =
      authentication ? authentication : (hasGlobalContainer() ? &readProvider(authenticationProvider) : nullptr);
  const auto showStaff = [staff, auth] { staff->setVisible(auth && auth->state().isAdmin()); };
  // The signal reports later changes only, so the current state is applied once by hand. The
  // button is the connection's context, which ends the connection when the button is destroyed.
  showStaff();
  if (auth) connect(auth, &TNotifierBase::changed, staff, showStaff);
}

void TUpdateRequiredPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), TWidgetTheme::theme(this).scaffoldBackgroundColor);
}

QString TUpdateAvailableDialog::bodyText(const std::optional<QDateTime>& deadline) {
  if (!deadline) return TTranslatable(TAppUpdateStrings::newer_version_available).tr();
  const QLocale locale = TLocalization::current();
  // Date and time are both taken after the conversion, because it can move the day: 23:30 UTC on 1
  // March reads as 01:30 on 2 March at UTC+2.
  const QDateTime local = deadline->toLocalTime();
  const QString date = locale.toString(local.date(), QLocale::LongFormat) + QLatin1Char(' ') +
                       locale.toString(local.time(), QLocale::ShortFormat);
  return TTranslatable(TAppUpdateStrings::app_must_be_updated_by).trArgs({{QStringLiteral("date"), date}});
}

namespace {

QWidget* updateDialogContent(const std::optional<QDateTime>& deadline) {
  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  // The body is already translated with its date filled in, so it is wrapped as a single
  // ready-made entry and stays as it was when the dialog was built.
  column->addWidget(TDialog::bodyText(TTranslatable::dynamic({{QStringLiteral("en"), TUpdateAvailableDialog::bodyText(deadline)}})));
  auto* hint = new TText(TAppUpdateStrings::tap_update_to_open_store, TText::role(&TTextTheme::bodySmall));
  hint->setWordWrap(true);
  column->addWidget(hint);
  return content;
}

}  // namespace

TUpdateAvailableDialog::TUpdateAvailableDialog(std::optional<QDateTime> deadline, QWidget* parent)
    : TOkCancelDialog(TDialog::titleText(deadline ? TAppUpdateStrings::update_required : TAppUpdateStrings::update_available),
                      updateDialogContent(deadline), TAppUpdateStrings::update, TAppUpdateStrings::later,
                      [](TDialog*) { openAppStorePage(); }, {}, false, parent) {}

TUpdateGateListener::TUpdateGateListener(QWidget* context, AppUpdateGateNotifier* gate)
    : QObject(context), m_context(context), m_gate(gate) {
  connect(gate, &TNotifierBase::changed, this, &TUpdateGateListener::onState);
  // While the build is blocked, no other location stays open (a sign-in or sign-out navigates too).
  TRouter& router = readProvider(routerProvider);
  // Each route change is checked against the block. The move is queued because the router is still
  // announcing its own change here, and onState reads state and route afresh when it runs.
  // Arriving on the blocking page triggers this check again, but destination then gives none,
  // which ends the cycle.
  connect(&router, &TRouter::changed, this, [this, &router] {
    const auto& state = m_gate->state();
    if (state && state->kind == TAppUpdateGateState::Kind::block &&
        destination(state, router.currentRouteName(), updateGateStaff()))
      QMetaObject::invokeMethod(this, [this] { onState(); }, Qt::QueuedConnection);
  });
  // A state set before the connection above would not be signalled again, so it is handled now.
  if (gate->state()) onState();
}

// A pure decision without side effects. A block while "root" is shown gives "update_required"; a
// prompt while "update_required" is shown gives "root"; a prompt on another route gives none.
// Staff may stay on admin routes during a block, but a route missing from the table does not count
// as one.
std::optional<QString> TUpdateGateListener::destination(const std::optional<TAppUpdateGateState>& state,
                                                        const QString& shownRoute, bool staff) {
  if (!state) return std::nullopt;
  const bool onPage = shownRoute == QLatin1String(kUpdateRequiredRoute);
  if (state->kind != TAppUpdateGateState::Kind::block) return onPage ? std::optional<QString>(QStringLiteral("root")) : std::nullopt;
  if (onPage) return std::nullopt;
  const TRouteDefinition* shown = TRouteTable::byName(shownRoute);
  if (staff && shown && TRouteTable::isAdminRoute(*shown)) return std::nullopt;
  return QString::fromLatin1(kUpdateRequiredRoute);
}

void TUpdateGateListener::onState() {
  const auto& state = m_gate->state();
  if (!state || !m_context) return;
  TRouter& router = readProvider(routerProvider);
  if (const auto target = destination(state, router.currentRouteName(), updateGateStaff())) router.goNamed(*target);
  // Navigation above runs for every kind of state, so a prompt that follows a block first leaves
  // the blocking page and then goes on to the dialog.
  if (state->kind != TAppUpdateGateState::Kind::prompt || m_dialogOpen) return;
  const std::optional<QDateTime> deadline = state->deadline;
  continueWhileAlive(readProvider(appVersionsRepositoryProvider).getLatestVersionFor(kUpdatePlatform), this,
                     [this, deadline](QFuture<std::optional<TAppVersionInfo>> read) {
                       // A future that is invalid or holds no result counts as an unknown build.
                       // The prompt is then still shown, but nothing is remembered for it.
                       const std::optional<TAppVersionInfo> latest = read.isValid() && read.resultCount() ? read.result() : std::nullopt;
                       const std::optional<qint64> lastSeen = readProvider(appSettingsRepositoryProvider).getLastSeenUpdateBuild();
                       // Without a deadline a build is announced once: with 120 stored, a latest
                       // build of 120 stops here, while 121 goes on. A deadline skips this test,
                       // so that prompt returns each time.
                       if (!deadline && latest && lastSeen == latest->buildNumber) return;
                       // Checked again because the read took time: several state changes can each
                       // start a read before the first dialog opens, and the context may have been
                       // destroyed meanwhile.
                       if (!m_context || m_dialogOpen) return;
                       m_dialogOpen = true;
                       continueWhileAlive(TDialog::show(m_context, [deadline] { return new TUpdateAvailableDialog(deadline); }),
                                          this, [this, deadline, latest](QFuture<QVariant>) {
                                            // The build is stored after the dialog closes,
                                            // whichever button closed it. If the app ends while
                                            // the dialog is open, the same build is announced
                                            // again.
                                            m_dialogOpen = false;
                                            if (!deadline && latest)
                                              readProvider(appSettingsRepositoryProvider).setLastSeenUpdateBuild(latest->buildNumber);
                                          });
                     });
}

QUrl desktopUpdateInstallTarget(const TDesktopUpdate& update) {
#ifdef Q_OS_LINUX
  // absolutePath drops the file name: /tmp/pkg/app.deb gives /tmp/pkg.
  return QUrl::fromLocalFile(QFileInfo(update.packagePath).absolutePath());
#else
  return QUrl::fromLocalFile(update.packagePath);
#endif
}

// The button's handler holds its own copy of the update, since the reference passed in need not
// outlive the constructor.
TDesktopUpdateReadyDialog::TDesktopUpdateReadyDialog(const TDesktopUpdate& update, QWidget* parent)
    : TOkCancelDialog(
          TDialog::titleText(TTranslatable::dynamic(
              {{QStringLiteral("en"), TTranslatable(TAppUpdateStrings::update_ready).trArgs({{QStringLiteral("version"), update.version}})}})),
          TDialog::bodyText(TAppUpdateStrings::update_ready_description), TAppUpdateStrings::show_package,
          TAppUpdateStrings::later,
          [update](TDialog* dialog) {
            // The auto-update plug-in shows the package; without one (a module run without its host), the same here.
            const auto updater = nativePlugins().plugin<TAutoUpdatePlugin>();
            // A failed attempt leaves a log entry, and the dialog closes with true either way.
            if (!(updater ? updater->showPackage(update) : QDesktopServices::openUrl(desktopUpdateInstallTarget(update))))
              logger().app().w(QStringLiteral("Could not open ") + desktopUpdateInstallTarget(update).toString());
            TDialog::close(dialog, true);
          },
          {}, false, parent) {}

TDesktopUpdateListener::TDesktopUpdateListener(QWidget* context, TDesktopUpdatePlugin* plugin)
    : QObject(context), m_context(context) {
  connect(plugin, &TDesktopUpdatePlugin::updateReady, this, [this](const TDesktopUpdate& update) {
    // An update reported while a notice is open is passed over, not queued. The flag falls when
    // the dialog's future finishes, after which the next signal can open a new notice.
    if (!m_context || m_dialogOpen) return;
    m_dialogOpen = true;
    continueWhileAlive(TDialog::show(m_context, [update] { return new TDesktopUpdateReadyDialog(update); }), this,
                       [this](QFuture<QVariant>) { m_dialogOpen = false; });
  });
}
