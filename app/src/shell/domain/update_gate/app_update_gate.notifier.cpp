/*
 * Turns the platform's requirement row and the running build's number into idle, prompt or block,
 * and settles the version status to match. The first read in start() and the later rows in
 * onRows() go through the same evaluation and meet in publish(). The provider sets the status to
 * waiting before it starts the gate, so the first publish is what releases its holders. The clock
 * is read only when an evaluation runs.
 */
#include "shell/domain/update_gate/app_update_gate.notifier.h"

#include "core/providers/core_providers.h"
#include "core/update_gate/version_ok.notifier.h"
#include "core/utils/async.h"
#include "core/utils/logger.h"
#include "core/utils/package_info.h"

bool TAppUpdateGateState::operator==(const TAppUpdateGateState& other) const {
  if (kind != other.kind) return false;
  if (deadline.has_value() != other.deadline.has_value()) return false;
  // Both sides have a deadline or neither has, so testing one is enough. Converting to UTC
  // compares instants: 12:00 at +02:00 equals 10:00 UTC.
  return !deadline || deadline->toUTC().toString(Qt::ISODateWithMs) == other.deadline->toUTC().toString(Qt::ISODateWithMs);
}

TAppUpdateGateState evaluateAppUpdateGate(const std::optional<TAppRequirement>& requirement,
                                          const std::optional<qint64>& build, const QDateTime& nowUtc) {
  if (!requirement || !build) return TAppUpdateGateState::idle();
  if (*build >= requirement->minRequiredBuild) return TAppUpdateGateState::idle();
  if (!requirement->deadline) return TAppUpdateGateState::prompt(std::nullopt);
  // The comparison is strict: with a minimum of 120 and a deadline of 10:00, build 119 is prompted
  // at 09:59 and blocked at 10:00 sharp.
  if (nowUtc < *requirement->deadline) return TAppUpdateGateState::prompt(requirement->deadline);
  return TAppUpdateGateState::block(*requirement->deadline);
}

std::optional<qint64> parseBuildNumber(const QString& text) {
  bool ok = false;
  // Surrounding blanks are accepted, but text such as "1.2" or a number beyond 64 bits yields
  // none, which the evaluation treats as idle.
  const qint64 value = text.trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return value;
}

AppUpdateGateNotifier::AppUpdateGateNotifier(std::shared_ptr<TAppRequirementsRepository> repository, QString buildNumber,
                                             std::shared_ptr<VersionOkNotifier> versionOk, Now now, QObject* parent)
    : TNotifier(std::nullopt, parent),
      m_repository(std::move(repository)),
      m_build(parseBuildNumber(buildNumber)),
      m_versionOk(std::move(versionOk)),
      m_now(now ? std::move(now) : Now([] { return QDateTime::currentDateTimeUtc(); })) {}

AppUpdateGateNotifier::~AppUpdateGateNotifier() = default;

void AppUpdateGateNotifier::publish(const TAppUpdateGateState& state) {
  // The state is set before the status settles, so that code woken by the status finds the
  // decision in place. A prompt settles as ok; only a block shuts the gate.
  setState(state);
  if (m_versionOk)
    m_versionOk->settle(state.kind == TAppUpdateGateState::Kind::block ? TVersionOkStatus::blocked : TVersionOkStatus::ok);
}

void AppUpdateGateNotifier::onRows(const QList<TRow>& rows) {
  try {
    // Only the first row counts. An empty list means no requirement, so removing the row lifts a
    // block.
    publish(evaluateAppUpdateGate(rows.isEmpty() ? std::nullopt : std::optional(TAppRequirement::fromRow(rows.first())),
                                  m_build, m_now()));
  } catch (const std::exception& error) {
    // A malformed row is skipped: the gate keeps what it decided last.
    logger().domain().e(QStringLiteral("AppUpdateGate skipped a malformed app_requirements row: ") +
                        QString::fromUtf8(error.what()));
  }
}

QFuture<TAppUpdateGateState> AppUpdateGateNotifier::start() {
  // A repeated start drops the earlier watch first, so that its rows cannot publish while the new
  // read runs.
  m_watch.reset();
  return continueWhileAlive(
      guarded<std::optional<TAppRequirement>>([&] { return m_repository->getRequirementFor(kUpdatePlatform); }), this,
      [this](QFuture<std::optional<TAppRequirement>> read) {
        TAppUpdateGateState first;
        try {
          // result() rethrows a failed read, so the catch below handles it together with a watch
          // that cannot be set up.
          first = evaluateAppUpdateGate(read.result(), m_build, m_now());
          m_watch = m_repository->watchRequirementFor(kUpdatePlatform);
          connect(m_watch.get(), &TRowsWatch::rowsChanged, this, &AppUpdateGateNotifier::onRows);
          connect(m_watch.get(), &TRowsWatch::failed, this, [](const QString& error) {
            logger().domain().e(QStringLiteral("AppUpdateGate watch failed: ") + error);
          });
        } catch (const std::exception& error) {
          logger().domain().e(QStringLiteral("AppUpdateGate init failed: ") + QString::fromUtf8(error.what()));
          m_watch.reset();
          // A failed start lets the build go on: publishing idle settles the status as ok instead
          // of leaving its holders waiting.
          first = TAppUpdateGateState::idle();
        }
        publish(first);
        return first;
      });
}

const TProvider<AppUpdateGateNotifier> appUpdateGateProvider{
    "appUpdateGateProvider", [](TServiceContainer& c) {
      auto gate = std::make_shared<AppUpdateGateNotifier>(c.readShared(appRequirementsRepositoryProvider),
                                                          c.read(packageInfoProvider).buildNumber(),
                                                          c.readShared(versionOkProvider));
      // Holders that read synchronised data wait for the first decision.
      c.read(versionOkProvider).settle(TVersionOkStatus::waiting);
      gate->start();
      return gate;
    }};
