/*
 * Supplies the account tests with controllable time, a scripted session backend and two set-ups.
 * AccountsTest puts the real repository and notifier over the script, which a test adjusts through
 * public fields before or after start(). AccountFlow wires the same classes to a running backend
 * and installs them in the global container. In both, user changes reach the notifier through
 * watches, so tests wait for events before they look at its state.
 */
#include "accounts/accounts_fixture.h"

#include <algorithm>

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

#include "core/crash_reporting/crash_reporting.h"
#include "core/app_settings/app_settings.notifier.h"
#include "core/providers/core_providers.h"
#include "data/data_providers.h"
#include "core/utils/package_info.h"
#include "core/utils/async.h"

using ::testing::_;

// The returned handle is the way to cancel: once it or the context is destroyed, advance() passes
// over the entry. The due time counts from the fake now, so 50 ms asked for at 100 are due at 150.
std::unique_ptr<QObject> TFakeClock::singleShot(int ms, QObject* context, std::function<void()> fire) {
  auto handle = std::make_unique<QObject>();
  m_pending.append({m_now + ms, handle.get(), context, std::move(fire)});
  return handle;
}

// Fires what is due in order of time, not of registration; on a tie the earlier entry wins. With
// timers at 30 and 10, advance(30) runs 10 first. If that callback asks for another 20 ms, the new
// timer is due at 30 and still runs in the same call.
void TFakeClock::advance(int ms) {
  const qint64 until = m_now + ms;
  for (;;) {
    int next = -1;
    for (int i = 0; i < m_pending.size(); ++i) {
      if (!m_pending[i].handle || !m_pending[i].context) continue;
      if (m_pending[i].due <= until && (next < 0 || m_pending[i].due < m_pending[next].due)) next = i;
    }
    if (next < 0) break;
    // Taken out of the list before it runs, because the callback may call singleShot() and change
    // the list. The clock is set to the due time first, so such a new timer counts from there and
    // not from the end of the advance.
    Pending due = m_pending.takeAt(next);
    m_now = due.due;
    due.fire();
  }
  m_now = until;
  // Entries whose handle or context has gone are dropped here; until then pending() leaves them
  // out of its count.
  m_pending.removeIf([](const Pending& p) { return !p.handle || !p.context; });
}

int TFakeClock::pending() const {
  return int(std::count_if(m_pending.begin(), m_pending.end(), [](const Pending& p) { return p.handle && p.context; }));
}

TUser TScriptedSessionBackend::userFor(const QString& email) {
  const QString id = email.startsWith(QLatin1String("bo")) ? QStringLiteral("7d2a4c1e-0000-4000-8000-000000000002")
                                                            : QStringLiteral("7d2a4c1e-0000-4000-8000-000000000001");
  return {id, email.trimmed().toLower(), email.trimmed().toLower()};
}

TScriptedSessionBackend::TScriptedSessionBackend() {
  ON_CALL(*this, isSignedIn()).WillByDefault([this] { return !user.isEmpty(); });
  ON_CALL(*this, getUserId()).WillByDefault([this] {
    return user.isEmpty() ? QStringLiteral("00000000-0000-0000-0000-000000000000") : user.id;
  });
  ON_CALL(*this, userStream()).WillByDefault([this] {
    auto watch = std::make_unique<TUserWatch>();
    TUserWatch* raw = watch.get();
    m_watches << raw;
    ++streams;
    // The first answer waits for the event loop, so the caller can connect to the watch it is
    // about to receive. It carries the user of that later moment. With the watch as context, one
    // destroyed early never answers and firstAnswers stays behind streams.
    QTimer::singleShot(0, raw, [this, raw] {
      ++firstAnswers;
      emit raw->userChanged(user);
    });
    return watch;
  });
  ON_CALL(*this, signIn(_, _)).WillByDefault([this](const QString& email, const QString&) -> QFuture<TUser> {
    calls << QStringLiteral("signIn");
    if (signInError) return failedFuture<TUser>(signInError);
    // A held sign-in hands out an unfinished future and leaves the user alone, so a test can look
    // at the time in between. An error set by the test takes precedence over holding.
    if (holdSignIn) {
      m_held = std::make_shared<QPromise<TUser>>();
      m_held->start();
      m_heldUser = userFor(email);
      return m_held->future();
    }
    setUser(userFor(email));
    return readyFuture(user);
  });
  ON_CALL(*this, signUp(_, _, _)).WillByDefault([this](const QString& email, const QString&, bool) -> QFuture<TUser> {
    calls << QStringLiteral("signUp");
    // When an address must be confirmed, the answer is an empty user; nobody is signed in and the
    // watches stay silent.
    if (confirmEmail) return readyFuture(TUser{});
    setUser(userFor(email));
    return readyFuture(user);
  });
  ON_CALL(*this, signOut()).WillByDefault([this]() -> QFuture<void> {
    calls << QStringLiteral("signOut");
    if (signOutError) return failedFuture<void>(signOutError);
    setUser({});
    return readyFuture();
  });
  ON_CALL(*this, refreshSession()).WillByDefault([this]() -> QFuture<void> {
    calls << QStringLiteral("refreshSession");
    if (refreshError) return failedFuture<void>(refreshError);
    return readyFuture();
  });
}

// The user is stored before the watches are told, so isSignedIn() and getUserId() already agree
// with the signal. Setting the same user again tells nobody.
void TScriptedSessionBackend::setUser(const TUser& next) {
  const bool changed = next != user;
  user = next;
  if (!changed) return;
  for (const auto& watch : m_watches) {
    if (watch) emit watch->userChanged(next);
  }
}

// Requires a sign-in started with holdSignIn. The watches hear of the user before the future
// finishes, the same order as in a sign-in that is not held.
void TScriptedSessionBackend::finishHeldSignIn() {
  setUser(m_heldUser);
  m_held->addResult(m_heldUser);
  m_held->finish();
}

void TScriptedSessionBackend::failStream(const std::exception_ptr& error) {
  for (const auto& watch : m_watches) {
    if (watch) emit watch->failed(error);
  }
}

// Leaves the notifier to start(), so a test can first sign a user in, grant roles or set errors.
void AccountsTest::SetUp() {
  setCrashReporting(std::make_shared<TCrashReportingStandIn>(QString()));
  services = buildLocalServices(plainLocalServices());
  backend = std::make_shared<TScriptedSessionBackend>();
  repository = std::make_shared<TAuthenticationRepository>(backend, account, guestData, feedback);
  roles = std::make_shared<TUserRoleRepository>(localDb);
  messages = std::make_shared<TMessageRepository>();
  QObject::connect(messages.get(), &TMessageRepository::messagePosted, messages.get(),
                   [this](const TMessage& m) { posted << m.text.en(); });
  err = std::make_shared<TErrorService>(messages);
}

void AccountsTest::TearDown() {
  notifier.reset();
  setCrashReporting(nullptr);
}

void AccountsTest::start() {
  notifier = std::make_shared<AuthenticationNotifier>(repository, roles, err, connection, settings, clock);
  // Connected after construction, so published holds the changes from here on and not what the
  // constructor set.
  QObject::connect(notifier.get(), &TNotifierBase::changed, notifier.get(), [this] { published << notifier->state(); });
}

void AccountsTest::grant(const QString& userId, const QString& role, const QString& createdAt) {
  TRow row{{QStringLiteral("user_id"), userId}, {QStringLiteral("role"), role}};
  const TRow created = await(localDb->createRow(QStringLiteral("user_roles"), row));
  // The row is created first and its created_at overwritten afterwards, found by the id that
  // createRow() returned. An empty createdAt keeps the value the row got on creation.
  if (!createdAt.isEmpty()) {
    await(localDb->execute(QStringLiteral("UPDATE user_roles SET created_at = ? WHERE id = ?"),
                           {createdAt, created.value(QStringLiteral("id"))}));
  }
}

// Serves as a barrier: it opens a watch of its own on the roles, waits for its first rows and then
// drains the queued events. The watch is declared after the flag it sets and so is destroyed
// before it.
void AccountsTest::rolesRoundTrip() {
  bool seen = false;
  std::unique_ptr<TRowsWatch> probe = localDb->watchTable(QStringLiteral("user_roles"));
  QObject::connect(probe.get(), &TRowsWatch::rowsChanged, probe.get(), [&] { seen = true; });
  ASSERT_TRUE(waitUntil([&] { return seen; }, "a roles watch's first rows"));
  drainEvents();
}

void AccountsTest::awaitFirstUsers() {
  // Equal counts mean that each watch handed out has answered. With no watch opened yet both are
  // zero and the wait ends at once.
  ASSERT_TRUE(waitUntil([&] { return backend->firstAnswers == backend->streams; }, "the backend's first answer"));
  rolesRoundTrip();
}

QList<TAuthenticationStatus> AccountsTest::statuses() const {
  QList<TAuthenticationStatus> list;
  for (const auto& s : published) list << s.status;
  return list;
}

void AccountFlow::SetUp() {
  setCrashReporting(std::make_shared<TCrashReportingStandIn>(QString()));
  services = buildLocalServices(standInLocalServices(*backend), true, connection, messages);
  auto functions = std::make_shared<TBackendFunctions>(services.supabase);
  // The database and the functions are each passed twice, as the repository takes separate
  // parameters for roles that one object fills here.
  repository = std::make_shared<TAuthenticationRepository>(TPowerSyncSession::over(ds), functions, ds, functions);
  QObject::connect(messages.get(), &TMessageRepository::messagePosted, messages.get(),
                   [this](const TMessage& m) { posted << m.text.en(); });
  QObject::connect(loading.get(), &TNotifierBase::changed, loading.get(),
                   [this] { loadingSeen << loading->state().isGlobalLoading; });
  schemaWatch = QObject::connect(ds.get(), &TPowerSyncDataSource::schemaChanged, ds.get(), [this] { ++schemaSwitches; });
  err = std::make_shared<TErrorService>(messages);
  notifier = std::make_shared<AuthenticationNotifier>(repository, std::make_shared<TUserRoleRepository>(ds), err,
                                                      connection, settings);
  notifier->setLoadingNotifier(loading);
  // Code that looks things up in the container must get the very objects the test holds; otherwise
  // messages, loading and sign-in state would be observed on different instances.
  installLocalServices(services, {
                                     loadingProvider.overrideWith(loading),
                                     errorServiceProvider.overrideWith(err),
                                     authenticationRepositoryProvider.overrideWith(repository),
                                     authenticationProvider.overrideWith(notifier),
                                     packageInfoProvider.overrideWith(packageInfo),
                                     appSettingsProvider.overrideWith(std::make_shared<AppSettingsNotifier>(settings, *packageInfo)),
                                 });
  // As the application's listener does: the roles follow every change of the status or the guest flag.
  QObject::connect(notifier.get(), &TNotifierBase::changed, notifier.get(), [this] {
    const auto& s = notifier->state();
    // Other changes of the state, such as new roles, stop here. The new pair is stored before
    // listening starts, so a change caused by listening does not start it again.
    if (s.status == m_status && s.isGuest == m_guest) return;
    m_status = s.status;
    m_guest = s.isGuest;
    notifier->listenToUserRoles();
  });
}

void AccountFlow::TearDown() {
  // Schema switches during the shutdown are no longer counted. Notifier, repository and container
  // are released before the database they use, and the drain lets events still queued run before
  // crash reporting is taken away.
  QObject::disconnect(schemaWatch);
  notifier.reset();
  repository.reset();
  setGlobalContainer(nullptr);
  ds.reset();
  drainEvents();
  setCrashReporting(nullptr);
}

// Completing the sign-up with the mailed token is enough to sign in; no login follows. A failed
// ASSERT leaves just this function, so the calling test goes on unless it checks for the failure.
void AccountFlow::signUpAndIn(const QString& email, const QString& password) {
  await(notifier->register_(email, password, false));
  const QString token = backend->linkToken(QStringLiteral("signup"), email);
  ASSERT_FALSE(token.isEmpty());
  await(repository->completeSignup(token));
  ASSERT_TRUE(waitUntil([&] { return notifier->isAuthenticated(); }));
}

void clickCentre(QWidget* widget) {
  const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // For a release Qt reports the buttons still held, hence NoButton, while the press lists the
  // left one. Both events are delivered synchronously, so the widget must survive its own press.
  QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QApplication::sendEvent(widget, &release);
}
