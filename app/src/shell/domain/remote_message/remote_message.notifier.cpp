/*
 * Chooses which announcement the user gets and presents it as a user message or as a dialog state.
 * The start waits for the version check, gathers facts about the application and the user, reads
 * the active messages once, presents the first eligible one and then watches the rows for changes.
 * What has been shown is kept in the preferences and, for this run, in m_marked; shown() merges
 * the two for each selection. A dialog stays in m_openDialogs until dialogCompleted is called, and
 * only then counts as shown.
 */
#include "shell/domain/remote_message/remote_message.notifier.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include "core/app_settings/app_settings.notifier.h"
#include "core/app_settings/app_settings.repository.h"
#include "core/errors/error.service.h"
#include "core/providers/core_providers.h"
#include "core/shared_preferences/shared_prefs.data_source.h"
#include "core/update_gate/version_ok.notifier.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/authentication/data/authentication.repository.h"
#include "features/authentication/data/user_role/user_role.repository.h"
#include "features/authentication/domain/bloc/authentication.notifier.h"
#include "shell/domain/update_gate/app_update_gate.notifier.h"

namespace {

// Messages without a dedupKey are remembered by id in this list; those with one go under the next
// key, as a JSON object from dedupKey to revision such as {"survey":3}.
const QString kShownIds = QStringLiteral("shown_remote_message_ids");
const QString kShownRevisions = QStringLiteral("shown_dedup_revision");

// Anything but an array gives an empty list, which includes and excludes nobody by itself. Numbers
// become text, so they can be compared with a user id.
QStringList textList(const QJsonValue& value) {
  QStringList texts;
  for (const QJsonValue& entry : value.toArray()) texts << entry.toVariant().toString();
  return texts;
}

// Only "admin" and "tester" can match; a list with other role names alone matches nobody.
bool matchesRole(const QStringList& roles, const TAudienceEvaluator& user) {
  return !roles.isEmpty() && ((user.isAdmin && roles.contains(QStringLiteral("admin"))) ||
                              (user.isTester && roles.contains(QStringLiteral("tester"))));
}

bool containsUser(const QStringList& ids, const TAudienceEvaluator& user) {
  return !ids.isEmpty() && user.userId && ids.contains(*user.userId);
}

}  // namespace

int compareVersions(const QString& a, const QString& b) {
  const QStringList left = a.split(QLatin1Char('.')), right = b.split(QLatin1Char('.'));
  for (int i = 0; i < 3; ++i) {
    const int x = i < left.size() ? left[i].toInt() : 0;  // not a number: 0
    const int y = i < right.size() ? right[i].toInt() : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// Without an audience everyone matches. With roles ["tester"] and userIds ["u1"] in "include",
// user u1 who is no tester is admitted by default, but not when "logic" is "all".
bool TAudienceEvaluator::matches(const std::optional<QJsonObject>& audience) const {
  if (!audience || audience->isEmpty()) return true;
  const QJsonObject include = audience->value(QStringLiteral("include")).toObject();
  if (!include.isEmpty()) {
    const QStringList roles = textList(include.value(QStringLiteral("roles")));
    const QStringList ids = textList(include.value(QStringLiteral("userIds")));
    const bool roleMatch = matchesRole(roles, *this), idMatch = containsUser(ids, *this);
    // Stays true when "include" names neither roles nor users, so such a block restricts nobody.
    bool admitted = true;
    if (audience->value(QStringLiteral("logic")).toString() == QLatin1String("all")) {
      admitted = (roles.isEmpty() || roleMatch) && (ids.isEmpty() || idMatch);
    } else if (!roles.isEmpty() || !ids.isEmpty()) {
      admitted = roleMatch || idMatch;
    }
    if (!admitted) return false;
  }
  // Checked after "include" and regardless of "logic": one match in either list keeps out even a
  // user whom "include" names.
  const QJsonObject exclude = audience->value(QStringLiteral("exclude")).toObject();
  if (!exclude.isEmpty() && (matchesRole(textList(exclude.value(QStringLiteral("roles"))), *this) ||
                             containsUser(textList(exclude.value(QStringLiteral("userIds"))), *this)))
    return false;
  return true;
}

// Keeps the order of the input. The callers present the first message that fits, so the order in
// which the repository delivers the rows decides between several.
QList<TRemoteMessage> eligibleRemoteMessages(const QList<TRemoteMessage>& messages, const TRemoteMessageFacts& facts,
                                             const TShownRemoteMessages& shown, const QDateTime& now) {
  QList<TRemoteMessage> eligible;
  for (const TRemoteMessage& m : messages) {
    if (!m.isActive) continue;
    if (!m.platforms.isEmpty() && !m.platforms.contains(kUpdatePlatform)) continue;
    // Both ends of the period are inclusive, as are the version and build limits below: with a
    // maxAppVersion of 2.1.0, version 2.1.0 still gets the message and 2.1.1 does not.
    if (m.startAt && *m.startAt > now) continue;
    if (m.endAt && *m.endAt < now) continue;
    if (m.minAppVersion && compareVersions(facts.version, *m.minAppVersion) < 0) continue;
    if (m.maxAppVersion && compareVersions(facts.version, *m.maxAppVersion) > 0) continue;
    // When the build number is unknown the build limits are skipped, while the version limits
    // still apply.
    if (facts.build && m.minBuild && *facts.build < *m.minBuild) continue;
    if (facts.build && m.maxBuild && *facts.build > *m.maxBuild) continue;
    if (!facts.audience.matches(m.audience)) continue;
    if (!m.repeatOnStartup) {
      if (!m.dedupKey && shown.ids.contains(m.id)) continue;
      // For messages with a dedupKey the id plays no part, so rows sharing a key count as one
      // announcement. With revision 3 recorded, revision 3 is skipped and 4 is shown; an
      // unrecorded key counts as 0, so a revision must be at least 1 to appear.
      if (m.dedupKey && shown.revisions.value(*m.dedupKey).toInteger(0) >= m.revision) continue;
    }
    eligible << m;
  }
  return eligible;
}

RemoteMessageNotifier::RemoteMessageNotifier(Dependencies dependencies, QObject* parent)
    : TNotifier(TRemoteMessageState{}, parent), m_deps(std::move(dependencies)) {
  if (!m_deps.now) m_deps.now = [] { return QDateTime::currentDateTimeUtc(); };
  // Every change of the version state tries the start again; m_started keeps it from running
  // twice.
  if (m_deps.versionOk) connect(m_deps.versionOk.get(), &TNotifierBase::changed, this, &RemoteMessageNotifier::startWhenAllowed);
  // Started as a task of its own, after whoever built it has finished.
  QTimer::singleShot(0, this, &RemoteMessageNotifier::startWhenAllowed);
}

RemoteMessageNotifier::~RemoteMessageNotifier() = default;

// The old watch goes first, so that no more rows are judged by the old facts. m_marked and
// m_openDialogs are kept, so a restart does not repeat what this run has shown or still has open.
void RemoteMessageNotifier::restart() {
  m_watch.reset();
  m_started = false;
  startWhenAllowed();
}

void RemoteMessageNotifier::startWhenAllowed() {
  if (m_started || (m_deps.versionOk && !m_deps.versionOk->state().isOk())) return;
  // Set before the asynchronous work begins, or another version change would start a second
  // selection beside this one.
  m_started = true;
  initialize();
}

TShownRemoteMessages RemoteMessageNotifier::shown() const {
  TShownRemoteMessages shown;
  shown.ids = m_deps.preferences->getStringList(kShownIds);
  const QJsonDocument document =
      QJsonDocument::fromJson(m_deps.preferences->getString(kShownRevisions).value_or(QStringLiteral("{}")).toUtf8());
  // Text that is not a JSON object gives an empty object here, as if no revision had been
  // recorded.
  shown.revisions = document.object();
  // What this run marked counts at once, also while the preference write is still under way.
  for (const QString& id : m_marked.ids)
    if (!shown.ids.contains(id)) shown.ids << id;
  // The higher revision wins: stored 2 and marked 3 give 3, stored 4 and marked 3 leave 4.
  for (auto it = m_marked.revisions.begin(); it != m_marked.revisions.end(); ++it)
    if (shown.revisions.value(it.key()).toInteger(0) < it.value().toInteger(0)) shown.revisions.insert(it.key(), it.value());
  return shown;
}

QFuture<void> RemoteMessageNotifier::initialize() {
  m_watch.reset();
  const QFuture<QList<TRemoteMessage>> active =
      continueWhileAlive(guarded<TRemoteMessageFacts>([&] { return m_deps.facts(); }), this,
                         [this](QFuture<TRemoteMessageFacts> facts) {
                           // Kept because onRows judges later rows by the same facts. A failed
                           // lookup is rethrown by result() and reaches the error branch below.
                           m_facts = facts.result();
                           return m_deps.repository->getActive();
                         })
          .unwrap();
  // Not then(this)/onFailed(this): the rows come from the database's thread, and a notifier that goes before
  // they are delivered must drop them, not assert.
  return continueWhileAlive(active, this,
            [this](QFuture<QList<TRemoteMessage>> done) {
              // After an error there is no watch and m_started stays true, so the next attempt
              // comes with restart().
              if (const std::exception_ptr error = errorOf(done)) {
                logger().domain().e(QStringLiteral("RemoteMessages init error: ") + errorText(error));
                return;
              }
              const QList<TRemoteMessage> messages = done.result();
              const auto eligible = eligibleRemoteMessages(messages, m_facts, shown(), m_deps.now());
              m_sentAtStart.reset();
              if (!eligible.isEmpty()) presentUnlessShown(eligible.first());
              // A snackbar leaves no entry in m_openDialogs, so its key is noted for onRows.
              // Without it a message with repeatOnStartup, which markAsShown does not record,
              // would be sent again by the watch's first rows.
              if (!eligible.isEmpty() && eligible.first().presentation == QLatin1String("snackbar"))
                m_sentAtStart = keyOf(eligible.first());
              // Set before the watch exists, because its first delivery is the one that onRows
              // compares with m_sentAtStart.
              m_firstRows = true;
              m_watch = m_deps.repository->watchActive();
              connect(m_watch.get(), &TRowsWatch::rowsChanged, this, &RemoteMessageNotifier::onRows);
            });
}

void RemoteMessageNotifier::onRows(const QList<TRow>& rows) {
  // Read and cleared in one step, so the first delivery uses up the flag even if nothing in it is
  // eligible.
  const bool firstRows = std::exchange(m_firstRows, false);
  const auto eligible =
      eligibleRemoteMessages(TRemoteMessageRepository::messagesFromRows(rows), m_facts, shown(), m_deps.now());
  for (const TRemoteMessage& m : eligible) {
    // Such messages wait for the next start, since the selection in initialize does not look at
    // this field.
    if (!m.showImmediately) continue;
    // The watch starts with the rows the first selection has just read: its user message is still on screen.
    if (firstRows && m_sentAtStart == keyOf(m)) return;
    presentUnlessShown(m);
    // One change presents at most one message. The loop ends here even if that message's dialog
    // was already open, so those after it wait for a later selection.
    return;
  }
}

// An open dialog is not yet marked as shown and its message is still eligible; this check keeps a
// row change from presenting it again.
void RemoteMessageNotifier::presentUnlessShown(const TRemoteMessage& message) {
  if (m_openDialogs.contains(keyOf(message))) return;
  present(message);
}

void RemoteMessageNotifier::present(const TRemoteMessage& message) {
  const QString language = m_deps.languageCode ? m_deps.languageCode() : QStringLiteral("en");
  QJsonValue value = message.content.value(language);
  // The fallback replaces the whole entry: a title missing from an existing entry in the user's
  // language is not filled in from "en". With neither entry the body is empty.
  if (!value.isObject()) value = message.content.value(QStringLiteral("en"));
  const QJsonObject content = value.toObject();
  std::optional<QString> title, label, url;
  if (content.contains(QStringLiteral("title")) && !content.value(QStringLiteral("title")).isNull())
    title = content.value(QStringLiteral("title")).toVariant().toString();
  const QString body = content.value(QStringLiteral("body_md")).toVariant().toString().trimmed();
  const QJsonObject cta = content.value(QStringLiteral("cta")).toObject();
  if (cta.contains(QStringLiteral("label"))) label = cta.value(QStringLiteral("label")).toVariant().toString();
  if (cta.contains(QStringLiteral("url"))) url = cta.value(QStringLiteral("url")).toVariant().toString();

  if (message.presentation == QLatin1String("snackbar")) {
    TMessage user;
    // A snackbar carries only the body; title and link go to dialogs alone. The text is filed
    // under the current language even when it came from the "en" entry.
    user.text = TTranslatable::dynamic({{language, body}});
    if (message.level == QLatin1String("error")) {
      user.level = TMessageLevel::error;
    } else if (message.level == QLatin1String("warning")) {
      user.level = TMessageLevel::warning;
    } else {
      // Any level other than "error" and "warning" is treated as info.
      user.level = TMessageLevel::info;
      user.type = TMessageType::toast;
    }
    if (m_deps.sendMessage) m_deps.sendMessage(user);
    // A snackbar counts as shown once it is sent, since dialogCompleted is only for dialogs.
    markAsShown(message);
    setState({.kind = TRemoteMessageState::Kind::idle, .serial = ++m_serial});
    return;
  }
  // Every presentation other than "snackbar" becomes a dialog. The key is stored before the state
  // changes, so that a listener completing the dialog at once finds it to remove.
  m_openDialogs.insert(keyOf(message));
  setState({TRemoteMessageState::Kind::showDialog, message, title, body, label, url, message.blocking, ++m_serial});
}

void RemoteMessageNotifier::markAsShown(const TRemoteMessage& message) {
  // Nothing is recorded for a repeating message, so the next start can select it again.
  if (message.repeatOnStartup) return;
  if (message.dedupKey) m_marked.revisions.insert(*message.dedupKey, message.revision);
  else if (!m_marked.ids.contains(message.id)) m_marked.ids << message.id;
  if (!message.dedupKey) {
    QStringList ids = m_deps.preferences->getStringList(kShownIds);
    if (ids.contains(message.id)) return;
    ids << message.id;
    m_deps.preferences->setStringList(kShownIds, ids);
    return;
  }
  // Taken from shown() and not from the preferences alone, so that keys marked earlier in this run
  // are written back as well.
  QJsonObject revisions = shown().revisions;
  revisions.insert(*message.dedupKey, message.revision);
  m_deps.preferences->setString(kShownRevisions, QString::fromUtf8(QJsonDocument(revisions).toJson(QJsonDocument::Compact)));
}

// Must be called when the dialog closes. If the application ends before that, nothing has been
// recorded and the message can be selected again at the next start.
void RemoteMessageNotifier::dialogCompleted(const TRemoteMessage& message) {
  m_openDialogs.remove(keyOf(message));
  markAsShown(message);
  setState({.kind = TRemoteMessageState::Kind::idle, .serial = ++m_serial});
}

const TProvider<RemoteMessageNotifier> remoteMessageProvider{
    "remoteMessageProvider", [](TServiceContainer& c) {
      RemoteMessageNotifier::Dependencies deps;
      deps.repository = c.readShared(remoteMessageRepositoryProvider);
      deps.preferences = c.readShared(sharedPrefsDataSourceProvider);
      deps.versionOk = c.readShared(versionOkProvider);
      // Read for each message presented, so a changed language applies from the next one on.
      deps.languageCode = [] { return readProvider(appSettingsRepositoryProvider).getLocale().languageCode; };
      deps.sendMessage = [](const TMessage& message) { readProvider(errorServiceProvider).sendMessage(message); };
      deps.facts = []() -> QFuture<TRemoteMessageFacts> {
        const TAppSettingsState& settings = readProvider(appSettingsProvider).state();
        // Shared, because the role steps below fill it in after this function has returned.
        auto facts = std::make_shared<TRemoteMessageFacts>();
        facts->version = settings.version;
        facts->build = parseBuildNumber(settings.buildNumber);
        const QString id = readProvider(authenticationRepositoryProvider).getUserId();
        if (!id.isEmpty()) facts->audience.userId = id;
        // Without a user there are no roles to ask for, so the facts are ready at once.
        if (!facts->audience.userId) return readyFuture(*facts);
        // The repository goes with the services (a start that failed, the application's end) while a read may
        // still be on its way: a later step then asks nothing more of it.
        const std::weak_ptr<TUserRoleRepository> roles = requireGlobalContainer().readShared(userRoleRepositoryProvider);
        const auto hasRole = [roles, id](TUserRoleType role) {
          const std::shared_ptr<TUserRoleRepository> repository = roles.lock();
          return repository ? repository->hasRole(id, role) : readyFuture(false);
        };
        // An owner counts as an admin; that role is asked for only when the first answer is no.
        // The tester role is asked for in either case.
        return hasRole(TUserRoleType::admin)
            .then([hasRole](bool admin) { return admin ? readyFuture(true) : hasRole(TUserRoleType::owner); })
            .unwrap()
            .then([facts, hasRole](bool admin) {
              facts->audience.isAdmin = admin;
              return hasRole(TUserRoleType::tester);
            })
            .unwrap()
            .then([facts](bool tester) {
              facts->audience.isTester = tester;
              return *facts;
            });
      };
      auto notifier = std::make_shared<RemoteMessageNotifier>(std::move(deps));
      // Another user: the facts change, so the selection starts again.
      AuthenticationNotifier& auth = c.read(authenticationProvider);
      QObject::connect(&auth, &TNotifierBase::changed, notifier.get(),
                       [raw = notifier.get(), &auth, last = auth.state().user.id]() mutable {
                         // The signal also comes for changes that leave the user the same;
                         // restarting on those would repeat the selection for nothing.
                         if (auth.state().user.id == last) return;
                         last = auth.state().user.id;
                         raw->restart();
                       });
      return notifier;
    }};
