// Whether the running build may go on, should urge the user to update, or must stop until it is updated,
// from the platform's row of app_requirements. Its decision opens or shuts the start gate (versionOkProvider).
#pragma once

#include <QDateTime>
#include <functional>
#include <memory>
#include <optional>

#include "core/config/running_platform.h"
#include "core/providers/service_container.h"
#include "core/utils/notifier.h"
#include "shell/data/app_update/app_update.repository.h"

class VersionOkNotifier;

// The rows of the platform the program runs on apply to it.
inline const QString kUpdatePlatform = runningPlatform();

struct TAppUpdateGateState {
  enum class Kind { idle, prompt, block };
  Kind kind = Kind::idle;
  std::optional<QDateTime> deadline;  // UTC; always set for block

  static TAppUpdateGateState idle() { return {}; }
  static TAppUpdateGateState prompt(std::optional<QDateTime> deadline) { return {Kind::prompt, std::move(deadline)}; }
  static TAppUpdateGateState block(QDateTime deadline) { return {Kind::block, std::move(deadline)}; }

  bool operator==(const TAppUpdateGateState& other) const;
};

// The decision for one requirement: none, an unreadable build number or a build at or above the minimum go
// on; below it the user is urged until the deadline and blocked from it on.
TAppUpdateGateState evaluateAppUpdateGate(const std::optional<TAppRequirement>& requirement,
                                          const std::optional<qint64>& build, const QDateTime& nowUtc);

// The build number as an integer; none when the text is no integer.
std::optional<qint64> parseBuildNumber(const QString& text);

// State: none while the first evaluation runs, then the gate's state.
class AppUpdateGateNotifier : public TNotifier<std::optional<TAppUpdateGateState>> {
  Q_OBJECT
 public:
  using Now = std::function<QDateTime()>;
  AppUpdateGateNotifier(std::shared_ptr<TAppRequirementsRepository> repository, QString buildNumber,
                        std::shared_ptr<VersionOkNotifier> versionOk, Now now = {}, QObject* parent = nullptr);
  ~AppUpdateGateNotifier() override;

  // Reads the requirement once, publishes the first state and watches the table from then on.
  QFuture<TAppUpdateGateState> start();

 private:
  void publish(const TAppUpdateGateState& state);
  void onRows(const QList<TRow>& rows);

  std::shared_ptr<TAppRequirementsRepository> m_repository;
  std::optional<qint64> m_build;
  std::shared_ptr<VersionOkNotifier> m_versionOk;
  Now m_now;
  std::unique_ptr<TRowsWatch> m_watch;
};

extern const TProvider<AppUpdateGateNotifier> appUpdateGateProvider;
