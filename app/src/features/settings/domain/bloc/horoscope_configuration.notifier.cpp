/*
 * Keeps the list of stored horoscope configurations and the working copy from which the
 * application reads its options. build() starts from the built-in configuration and the stored
 * current one, listen() opens the watch, and onList() merges each list it delivers into the state.
 * Creating and deleting write first and change the state afterwards; setCurrentConfiguration
 * changes the state first. Two members bridge the gap between writes and lists: m_createdId names
 * a configuration just created but not yet listed, and m_awaited holds a current one whose record
 * has not arrived.
 */
#include "features/settings/domain/bloc/horoscope_configuration.notifier.h"

#include <QPointer>
#include <QUuid>

#include "core/errors/general_error.strings.h"
#include "features/authentication/authentication.h"
#include "features/settings/data/horoscope_configuration.repository.h"
#include "astro/settings/current_settings.h"
#include "astro/settings/default_configuration.h"
#include "features/settings/ui/configuration/configuration_settings.strings.h"
#include "core/utils/async.h"
#include "core/utils/log_mark.h"
#include "core/utils/logger.h"
#include "core/utils/stop_watch.h"


HoroscopeConfigNotifier::HoroscopeConfigNotifier(std::shared_ptr<THoroscopeConfigurationRepository> repository,
                                                 std::shared_ptr<TErrorService> errorService,
                                                 std::shared_ptr<TNotifier<TAuthenticationState>> authentication,
                                                 std::shared_ptr<VersionOkNotifier> versionOk, QObject* parent)
    : TSettingsStoreNotifier(THoroscopeConfigurationState::defaults(repository->defaultConfiguration()), std::move(errorService),
                             std::move(authentication), std::move(versionOk), parent),
      m_repository(std::move(repository)) {
  // Called in the body because build() and listen() use m_repository, which is set only after the
  // base class is constructed.
  start();
}

HoroscopeConfigNotifier::~HoroscopeConfigNotifier() = default;

void HoroscopeConfigNotifier::build() {
  beginBuild();
  // Both marks refer to lists seen before this build; left set, they could bring an old
  // configuration into the new state.
  m_createdId.clear();
  m_awaited.reset();
  THoroscopeConfigurationState first = THoroscopeConfigurationState::defaults(m_repository->defaultConfiguration());
  // Without a stored current configuration the built-in one stays current. The state remains
  // "loading" until onList or onError ends it.
  if (auto stored = m_repository->loadCurrentConfiguration()) first = first.copyWith(std::nullopt, *stored);
  setState(THoroscopeConfigurationState::loading(first.configurationList, first.currentConfiguration));
}

void HoroscopeConfigNotifier::listen() {
  m_err->tryCallAsync([this] {
    setState(THoroscopeConfigurationState::loading(state().configurationList, state().currentConfiguration));
    if (auto stored = m_repository->loadCurrentConfiguration()) setState(state().copyWith(std::nullopt, *stored));
    // The old watch is stopped before its successor opens, and the clock starts before it too,
    // since onList logs the time passed.
    stopWatching();
    startLoadingTime();
    later([this] { watch(m_repository->listenToConfigurations(), &THoroscopeConfigurationsWatch::configurationsChanged); });
    return readyFuture();
  });
}

void HoroscopeConfigNotifier::onList(const QList<THoroscopeConfiguration>& stored) {
  QList<THoroscopeConfiguration> list = stored;
  const QString currentId = state().currentConfiguration.collectionId();
  if (!m_createdId.isEmpty()) {
    // A list read before the new configuration was written must not take it away again.
    if (findById(list, m_createdId))
      m_createdId.clear();
    else if (const THoroscopeConfiguration* created = findById(state().configurationList, m_createdId))
      list << *created;
  }
  // The awaited configuration has arrived. The remembered working copy becomes current again, not
  // the listed record, so values changed but not yet saved are kept.
  if (m_awaited && findById(list, m_awaited->collectionId())) {
    setState(state().copyWith(std::nullopt, *m_awaited));
    m_awaited.reset();
  } else if (!findById(list, currentId)) {
    // Its id opens it by link: the log marks it.
    logger().domain().w(QStringLiteral("Current configuration ") + QLatin1String(kLogSecretMark) +
                        QStringLiteral(" is not stored (yet); the default configuration is used"));
    // With X current and a list of only A and B, A becomes current and X is remembered; a later
    // list containing X brings it back. Lists in between leave X remembered, because A is found in
    // them. Only the state changes here: storeCurrent is not called, so the fallback is not stored
    // as the user's choice.
    if (!m_awaited && !state().currentConfiguration.isDefault()) m_awaited = state().currentConfiguration;
    setState(state().copyWith(std::nullopt, list.first()));
  }
  // A stored, unchanged copy of the built-in gives way to this run's built-in.
  if (state().currentConfiguration.isDefault() && !state().isModified)
    setState(state().copyWith(std::nullopt, m_repository->defaultConfiguration()));
  // The new list enters the state only now, because the search for the created configuration above
  // needs the previous one.
  const THoroscopeConfigurationState next = state().copyWith(list);
  logger().domain().d(QStringLiteral("Configuration loading time: %1ms").arg(loadingTimeMs()));
  setState(THoroscopeConfigurationState::loaded(next.configurationList, next.currentConfiguration));
}

void HoroscopeConfigNotifier::onError(const QString& error) {
  m_err->sendErrorForException(std::make_exception_ptr(std::runtime_error(error.toStdString())));
  // Only a failure during loading falls back to the built-in configuration; a list already loaded
  // stays in use after a later error.
  if (state().kind == TSettingsStateKind::loading) {
    const THoroscopeConfiguration& builtIn = m_repository->defaultConfiguration();
    setState(THoroscopeConfigurationState::loaded({builtIn}, builtIn));
  }
}

QFuture<void> HoroscopeConfigNotifier::storeCurrent(const THoroscopeConfiguration& configuration, bool isModified) {
  static const QString timer = QStringLiteral("setCurrentConfiguration");
  TStopWatch::start(timer);
  // Taking the future itself lets this step run after a failed write too, so the time measurement
  // is ended either way.
  return continueWhileAlive(m_repository->setCurrentConfiguration(configuration, isModified), this, [](QFuture<void> stored) {
    TStopWatch::start(timer)->stop();
    stored.waitForFinished();  // passes a failure on
  });
}

QFuture<void> HoroscopeConfigNotifier::setCurrentConfiguration(const THoroscopeConfiguration& configuration) {
  // An explicit choice ends the waiting; otherwise a later list could put the awaited
  // configuration in its place.
  m_awaited.reset();
  const THoroscopeConfigurationState next = state().copyWith(std::nullopt, configuration);
  setState(THoroscopeConfigurationState::loaded(next.configurationList, next.currentConfiguration));
  // Taken from the state just built, so the stored flag matches this configuration even if the
  // state changes before the write runs. A failed write does not undo the state.
  const bool isModified = next.isModified;
  return m_err->tryCallAsync([this, configuration, isModified] { return storeCurrent(configuration, isModified); })
      .then([](bool) {});
}

QFuture<void> HoroscopeConfigNotifier::createConfiguration(const QString& name) {
  m_awaited.reset();
  // The copy is made from the working copy, so unsaved changes go into the new configuration,
  // under a fresh id.
  const THoroscopeConfiguration created =
      state().currentConfiguration.copyWith(QUuid::createUuid().toString(QUuid::WithoutBraces), name);
  return pausedWrite([this, created] {
    return continueWhileAlive(continueWhileAlive(m_repository->createConfiguration(created), this, [this, created] {
                // Set only once the record is written, so a failed creation leaves no mark. From
                // here until a list contains the id, onList adds the configuration back from the
                // state.
                m_createdId = created.collectionId();
                m_err->sendInfo(TConfigurationSettingsStrings::configuration_created);
                return storeCurrent(created, false);
              })
        .unwrap(), this, [this, created] {
          // The list is read from the state again after the writes, not captured before them, so a
          // change made meanwhile is kept.
          QList<THoroscopeConfiguration> list = state().configurationList;
          list << created;
          setState(state().copyWith(list, created));
        });
  });
}

QFuture<void> HoroscopeConfigNotifier::updateConfiguration() {
  // The built-in configuration cannot be overwritten by a save; it has to be copied with
  // createConfiguration first.
  if (state().currentConfiguration.isDefault()) {
    m_err->sendError(TGeneralErrorStrings::internal);
    return readyFuture();
  }
  // The configuration is captured by value now, so edits made while the write is under way do not
  // get into it.
  return pausedWrite([this, configuration = state().currentConfiguration] {
    return continueWhileAlive(m_repository->updateConfiguration(configuration), this, [this] {
      m_err->sendInfo(TConfigurationSettingsStrings::configuration_updated);
    });
  });
}

void HoroscopeConfigNotifier::resetConfiguration() {
  // Values come from the list in the state, without a database read. The pointer leads into that
  // list, so they are copied before setState replaces the state.
  const THoroscopeConfiguration* stored =
      findById(state().configurationList, state().currentConfiguration.collectionId());
  if (!stored) {
    m_err->sendError(TGeneralErrorStrings::internal);
    return;
  }
  THoroscopeConfiguration restored = state().currentConfiguration;
  restored.copyValuesFrom(*stored);
  setState(state().copyWith(std::nullopt, restored));
  m_err->sendInfo(TConfigurationSettingsStrings::configuration_reset);
}

QFuture<void> HoroscopeConfigNotifier::deleteCurrentConfiguration() {
  if (state().currentConfiguration.isDefault()) {
    m_err->sendError(TGeneralErrorStrings::internal);
    return readyFuture();
  }
  const QString id = state().currentConfiguration.collectionId();
  // With the mark left set, onList would take the deleted configuration from the old state and add
  // it again.
  if (id == m_createdId) m_createdId.clear();
  m_awaited.reset();
  return pausedWrite([this, id] {
    return continueWhileAlive(continueWhileAlive(m_repository->deleteConfiguration(id), this, [this, id] {
                QList<THoroscopeConfiguration> list = state().configurationList;
                list.removeIf([&id](const THoroscopeConfiguration& c) { return c.collectionId() == id; });
                // The first of the remaining configurations becomes current and is stored as
                // unmodified, so the next build() does not start from the deleted one.
                setState(state().copyWith(list, list.first()));
                return storeCurrent(list.first(), false);
              })
        .unwrap(), this, [] {});
  });
}

const TProvider<HoroscopeConfigNotifier> horoscopeConfigurationProvider{
    "horoscopeConfigurationProvider", [](TServiceContainer& c) {
      auto notifier = std::make_shared<HoroscopeConfigNotifier>(
          c.readShared(horoscopeConfigurationRepositoryProvider), c.readShared(errorServiceProvider),
          c.readShared(authenticationProvider), c.readShared(versionOkProvider));
      // Every option the application reads comes from this working copy from now on.
      setCurrentHoroscopeConfigurationSource([held = QPointer<HoroscopeConfigNotifier>(notifier.get())] {
        return held ? held->state().currentConfiguration : defaultHoroscopeConfiguration();
      });
      return notifier;
    }};
