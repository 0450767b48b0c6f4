/*
 * Decides which theme is current as the store's lists arrive: build() starts from the built-ins
 * and the remembered theme, listen() subscribes, and onList() matches the theme with each list.
 * Operations start from the published state, while onList() and the ends of creating and deleting
 * work on m_working; publish() sets both alike. Creating, updating and deleting hold the lists
 * back until their steps have ended, so that after a successful write onList() finds m_working
 * already adjusted.
 */
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"

#include <QPointer>
#include <QUuid>

#include "core/errors/general_error.strings.h"
#include "features/authentication/authentication.h"
#include "features/settings/data/horoscope_theme.repository.h"
#include "astro/settings/current_settings.h"
#include "astro/settings/default_theme.h"
#include "features/settings/ui/theme/theme_settings.strings.h"
#include "uikit/widgets/image.widget.h"
#include "core/utils/async.h"
#include "core/utils/log_mark.h"
#include "core/utils/logger.h"


// The base is initialised first, so the repository parameter still holds its pointer there and is
// moved afterwards. The nameless loading state is a placeholder that build() replaces. start() has
// to run in this body, because build() is virtual and uses m_repository.
HoroscopeThemeNotifier::HoroscopeThemeNotifier(std::shared_ptr<THoroscopeThemeRepository> repository,
                                               std::shared_ptr<TErrorService> errorService,
                                               std::shared_ptr<TNotifier<TAuthenticationState>> authentication,
                                               std::shared_ptr<VersionOkNotifier> versionOk, QObject* parent)
    : TSettingsStoreNotifier(THoroscopeThemeState::defaults(repository->defaultLightTheme(), repository->defaultDarkTheme()),
                             std::move(errorService), std::move(authentication), std::move(versionOk), parent),
      m_repository(std::move(repository)),
      m_working(THoroscopeThemeState::loading(THoroscopeTheme(QString(), QString(), true), {})) {
  start();
}

HoroscopeThemeNotifier::~HoroscopeThemeNotifier() = default;

void HoroscopeThemeNotifier::publish(THoroscopeThemeState next) {
  m_working = next;
  setState(std::move(next));
}

void HoroscopeThemeNotifier::build() {
  // A theme awaited by the earlier build may belong to another user.
  m_awaited.reset();
  m_working = THoroscopeThemeState::defaults(m_repository->defaultLightTheme(), m_repository->defaultDarkTheme());
  const TStoredCurrentTheme stored = m_repository->loadCurrentTheme();
  if (stored.theme) m_working = m_working.copyWith(*stored.theme);
  beginBuild();
  publish(m_working);
}

void HoroscopeThemeNotifier::listen() {
  m_err->tryCallAsync([this] {
    // Read again, as this runs on a later turn than build(). The modified flag comes from the same
    // read as the theme; onList() needs both.
    const TStoredCurrentTheme stored = m_repository->loadCurrentTheme();
    m_storedIsModified = stored.isModified;
    if (stored.theme) m_working = m_working.copyWith(*stored.theme);
    publish(THoroscopeThemeState::loading(m_working.currentTheme, m_working.themeList));
    stopWatching();
    startLoadingTime();
    later([this] { watch(m_repository->listenToThemes(), &THoroscopeThemesWatch::themesChanged); });
    return readyFuture();
  });
}

void HoroscopeThemeNotifier::onList(const QList<THoroscopeTheme>& list) {
  // The awaited theme returns with the settings remembered for it, not with those of the record in
  // the list.
  if (m_awaited && findById(list, m_awaited->collectionId())) {
    m_working = m_working.copyWith(*m_awaited);
    m_awaited.reset();
  } else if (!findById(list, m_working.currentTheme.collectionId())) {
    // Its id opens it by link: the log marks it.
    logger().domain().d(QStringLiteral("Current theme ") + QLatin1String(kLogSecretMark) +
                        QStringLiteral(" is not stored (yet); the default light theme is used"));
    // Say the remembered theme A is missing from the first list: A is awaited and the list's first
    // theme becomes current. A second list with A makes A current again. The list must not be
    // empty here.
    if (!m_awaited && !m_working.currentTheme.isDefault()) m_awaited = m_working.currentTheme;
    m_working = m_working.copyWith(list.first());
  }
  // A built-in stored unchanged gives way to this run's built-in of the same lightness.
  const THoroscopeTheme& current = m_working.currentTheme;
  // For example, a built-in dark theme stored with the flag false is replaced by
  // defaultDarkTheme(); with the flag true it keeps its changed settings.
  if (current.isDefault() && !m_storedIsModified) {
    m_working = m_working.copyWith(current.isLight() ? m_repository->defaultLightTheme()
                                                     : m_repository->defaultDarkTheme());
  }
  const THoroscopeThemeState next = m_working.copyWith(std::nullopt, list);
  logger().domain().d(QStringLiteral("Theme loading time: %1ms").arg(loadingTimeMs()));
  publish(THoroscopeThemeState::loaded(next.currentTheme, next.themeList));
}

void HoroscopeThemeNotifier::onError(const QString& error) {
  m_err->sendErrorForException(std::make_exception_ptr(std::runtime_error(error.toStdString())));
  // Once a list has been published, a failure is reported but the themes already shown stay.
  if (state().kind == TSettingsStateKind::loading)
    publish(THoroscopeThemeState::defaults(m_repository->defaultLightTheme(), m_repository->defaultDarkTheme()));
}

QFuture<void> HoroscopeThemeNotifier::storeCurrent(const THoroscopeTheme& theme, bool isModified) {
  return continueWhileAlive(m_repository->saveCurrentTheme(theme, isModified), this, [this, isModified] {
    // The flag now stored is the one a later list is judged by, so that a changed built-in stays.
    m_storedIsModified = isModified;
  });
}

QFuture<void> HoroscopeThemeNotifier::setCurrentTheme(const THoroscopeTheme& theme) {
  m_awaited.reset();
  const THoroscopeThemeState next = state().copyWith(theme);
  // Comes from comparing the theme with its record in the list: equal settings give false, one
  // changed setting gives true, and an id the list lacks gives false.
  const bool isModified = next.isModified;
  return continueWhileAlive(m_err->tryCallAsync([this, theme, isModified] { return storeCurrent(theme, isModified); }), this, [this, next](bool) { publish(THoroscopeThemeState::loaded(next.currentTheme, next.themeList)); });
}

QFuture<void> HoroscopeThemeNotifier::createTheme(const QString& name) {
  m_awaited.reset();
  const THoroscopeTheme created = state().currentTheme.copyWith(QUuid::createUuid().toString(QUuid::WithoutBraces), name);
  return pausedWrite([this, created] {
    // The record is written before the current theme that refers to it; unwrap() flattens the
    // nested future, so that the last step waits for both writes.
    return continueWhileAlive(continueWhileAlive(m_repository->createTheme(created), this, [this, created] { return storeCurrent(created, false); })
        .unwrap(), this, [this, created] {
          // Not published here: the lists held back arrive after this step, and onList() keeps the
          // new theme current once it finds its id.
          QList<THoroscopeTheme> list = m_working.themeList;
          list << created;
          m_working = m_working.copyWith(created, list);
          m_err->sendInfo(TThemeSettingsStrings::theme_created);
        });
  });
}

QFuture<void> HoroscopeThemeNotifier::updateTheme() {
  if (state().currentTheme.isDefault()) {
    m_err->sendError(TGeneralErrorStrings::internal);
    return readyFuture();
  }
  // The theme is captured by value at the call, so later changes to the working copy do not reach
  // this write.
  return pausedWrite([this, theme = state().currentTheme] {
    return continueWhileAlive(m_repository->updateTheme(theme), this, [this] { m_err->sendInfo(TThemeSettingsStrings::theme_updated); });
  });
}

void HoroscopeThemeNotifier::resetTheme() {
  const THoroscopeTheme* stored = findById(state().themeList, state().currentTheme.collectionId());
  if (!stored) {
    m_err->sendError(TGeneralErrorStrings::internal);
    return;
  }
  THoroscopeTheme restored = state().currentTheme;
  restored.copyValuesFrom(*stored);
  // This state is of the plain kind, so isLoaded() is false until a loaded one is published.
  publish(state().copyWith(restored));
  m_err->sendInfo(TThemeSettingsStrings::theme_reset);
}

QFuture<void> HoroscopeThemeNotifier::deleteCurrentTheme() {
  if (state().currentTheme.isDefault()) {
    m_err->sendError(TGeneralErrorStrings::internal);
    return readyFuture();
  }
  const QString id = state().currentTheme.collectionId();
  m_awaited.reset();
  return pausedWrite([this, id] {
    return continueWhileAlive(m_repository->deleteTheme(id), this, [this, id] {
      QList<THoroscopeTheme> list = m_working.themeList;
      list.removeIf([&id](const THoroscopeTheme& theme) { return theme.collectionId() == id; });
      // first() needs a list with at least one theme, hence the built-in for an empty one.
      const THoroscopeTheme first = list.isEmpty() ? m_repository->defaultLightTheme() : list.first();
      publish(THoroscopeThemeState::loaded(first, list));
      // Returned so that unwrap() makes the pause last until the new current theme is stored too.
      return storeCurrent(first, false);
    }).unwrap();
  });
}

const TProvider<HoroscopeThemeNotifier> horoscopeThemeProvider{
    "horoscopeThemeProvider", [](TServiceContainer& c) {
      auto notifier = std::make_shared<HoroscopeThemeNotifier>(
          c.readShared(horoscopeThemeRepositoryProvider), c.readShared(errorServiceProvider),
          c.readShared(authenticationProvider), c.readShared(versionOkProvider));
      // Every colour, symbol and switch the application draws with comes from this working copy from now on.
      const QPointer<HoroscopeThemeNotifier> held(notifier.get());
      // The QPointer does not keep the notifier alive; it turns null when the notifier is
      // destroyed, and this source then gives the built-in light theme.
      setCurrentHoroscopeThemeSource(
          [held] { return held ? held->state().currentTheme : defaultHoroscopeThemeLight(); });
      TImage::setChartThemeSource({notifier.get(), [held] { return held->state().currentTheme; }});
      return notifier;
    }};
