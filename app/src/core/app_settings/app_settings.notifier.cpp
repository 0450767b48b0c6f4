/*
 * Holds the app settings as one state value and carries changes to the repository. build reads the
 * stored values when the notifier is constructed; afterwards each change replaces the state with a
 * copy made by copyWith. The saving methods, toggleDescriptionVisibility aside, change the state
 * first and then start the write, so a failed write is logged but the new value stays in the
 * state. Full screen and the update methods touch the state only.
 */
#include "core/app_settings/app_settings.notifier.h"

#include "core/app_settings/app_settings.repository.h"
#include "core/providers/core_providers.h"
#include "core/locale/localization.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/package_info.h"

namespace {

void logError(const QString& prefix, const std::exception_ptr& error) {
  logger().domainS().e(prefix + errorText(error));
}

// languageOf leaves the country empty, so only a locale without one can match: "de" may, "de_DE"
// cannot.
bool isSupported(const TAppLocale& locale) {
  for (const QLocale& supported : TLocalization::supportedLocales())
    if (TAppLocale::languageOf(supported) == locale) return true;
  return false;
}

}  // namespace

// The base class is initialised before m_repository, so build still finds the pointer intact; the
// move comes afterwards. The repository must not be null.
AppSettingsNotifier::AppSettingsNotifier(std::shared_ptr<TAppSettingsRepository> repository,
                                         const TPackageInfo& packageInfo, QObject* parent)
    : TNotifier(build(*repository, packageInfo), parent), m_repository(std::move(repository)) {}

TAppSettingsState AppSettingsNotifier::build(const TAppSettingsRepository& repository, const TPackageInfo& packageInfo) {
  TAppSettingsState state;
  // Theme and locale have a try block each, so a failure in one leaves the other's stored value in
  // use.
  try {
    state.themeMode = repository.getThemeMode();
  } catch (...) {
    logError(QStringLiteral("Error loading theme mode: "), std::current_exception());
    state.themeMode = TThemeMode::light;
  }
  try {
    const TAppLocale stored = repository.getLocale();
    state.locale = isSupported(stored) ? stored : TAppLocale{QStringLiteral("en"), {}};
  } catch (...) {
    logError(QStringLiteral("Error loading locale: "), std::current_exception());
    state.locale = TAppLocale{QStringLiteral("en"), {}};
  }
  state.syncEnabled = repository.getSyncEnabled();
  state.orbsEditByPlanet = repository.getOrbsEditByPlanet();
  state.leftPanelWidth = repository.getLeftPanelWidth();
  state.rightPanelWidth = repository.getRightPanelWidth();
  state.version = packageInfo.version();
  state.buildNumber = packageInfo.buildNumber();
  const QStringList dismissed = repository.getDismissedDescriptions();
  state.dismissedDescriptions = QSet<QString>(dismissed.cbegin(), dismissed.cend());
  state.isFullscreen = false;
  return state;
}

// The handler runs while the exception is being handled, which std::current_exception needs. The
// returned future finishes normally even after a failed write, so callers cannot learn of the
// failure from it.
QFuture<void> AppSettingsNotifier::logFailure(QFuture<void> write, const QString& prefix) {
  return write.onFailed([prefix] { logError(prefix, std::current_exception()); });
}

void AppSettingsNotifier::setThemeMode(TThemeMode mode) {
  // copyWith takes its fields by position: theme mode, locale, full screen, left width, right
  // width, orbs by planet, dismissed descriptions. std::nullopt marks a field left as it is.
  setState(state().copyWith(mode));
  logFailure(m_repository->setThemeMode(mode), QStringLiteral("Error saving theme mode: "));
}

void AppSettingsNotifier::setLocale(const TAppLocale& locale) {
  setState(state().copyWith(std::nullopt, locale));
  logFailure(m_repository->setLocale(locale), QStringLiteral("Error saving locale: "));
}

void AppSettingsNotifier::setFullscreen(bool fullscreen) {
  setState(state().copyWith(std::nullopt, std::nullopt, fullscreen));
}

void AppSettingsNotifier::toggleFullscreen() { setFullscreen(!state().isFullscreen); }

void AppSettingsNotifier::updateLeftPanelWidth(double width) {
  setState(state().copyWith(std::nullopt, std::nullopt, std::nullopt, width));
}

void AppSettingsNotifier::updateRightPanelWidth(double width) {
  setState(state().copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, width));
}

// Drops widths set through the update methods and takes the stored ones again.
void AppSettingsNotifier::restorePanelWidths() {
  setState(state().copyWith(std::nullopt, std::nullopt, std::nullopt, m_repository->getLeftPanelWidth(),
                            m_repository->getRightPanelWidth()));
}

QFuture<void> AppSettingsNotifier::setLeftPanelWidth(double width) {
  updateLeftPanelWidth(width);
  return logFailure(m_repository->setLeftPanelWidth(width), QStringLiteral("Error saving leftPanelWidth: "));
}

QFuture<void> AppSettingsNotifier::setRightPanelWidth(double width) {
  updateRightPanelWidth(width);
  return logFailure(m_repository->setRightPanelWidth(width), QStringLiteral("Error saving rightPanelWidth: "));
}

QFuture<void> AppSettingsNotifier::setOrbsEditByPlanet(bool byPlanet) {
  setState(state().copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, byPlanet));
  return logFailure(m_repository->setOrbsEditByPlanet(byPlanet), QStringLiteral("Error saving orbsEditByPlanet: "));
}

QFuture<void> AppSettingsNotifier::toggleDescriptionVisibility(const QString& key) {
  QSet<QString> next = state().dismissedDescriptions;
  QFuture<void> stored;
  if (next.remove(key)) {
    stored = logFailure(m_repository->resetDescriptionDismissal(key),
                        QStringLiteral("Error resetting description dismissal: "));
  } else {
    next.insert(key);
    stored = logFailure(m_repository->dismissDescription(key), QStringLiteral("Error dismissing description: "));
  }
  // The state changes only in this continuation, after the write. logFailure has already handled a
  // failure of stored, so a failed write does not arrive here as an exception.
  return continueWhileAlive(stored, this, [this, next] {
    setState(state().copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, next));
  });
}

QFuture<void> AppSettingsNotifier::toggleDescriptionsVisibility(const QStringList& keys) {
  if (keys.isEmpty()) return readyFuture();
  QSet<QString> next = state().dismissedDescriptions;
  // One dismissed key is enough to bring the whole group back: with only a dismissed, keys a and b
  // leave neither dismissed, and a second call dismisses both.
  const bool anyDismissed = std::any_of(keys.cbegin(), keys.cend(), [&](const QString& k) { return next.contains(k); });
  for (const QString& key : keys) {
    if (anyDismissed) next.remove(key);
    else next.insert(key);
  }
  setState(state().copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, next));
  QStringList list(next.cbegin(), next.cend());
  list.sort();  // a stable order in the file
  // Writes the whole set, including dismissed keys outside this group.
  return logFailure(m_repository->setDismissedDescriptions(list),
                    QStringLiteral("Error updating dismissed descriptions: "));
}

const TProvider<AppSettingsNotifier> appSettingsProvider{
    "appSettingsProvider", [](TServiceContainer& c) {
      return std::make_shared<AppSettingsNotifier>(c.readShared(appSettingsRepositoryProvider), c.read(packageInfoProvider));
    }};
