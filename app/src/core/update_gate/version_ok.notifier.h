// The start gate of the update check: whether the running build may begin reading synchronised data.
// State holders that read synchronised tables start only while the gate is open and start again when it
// settles. The update gate publishes here once it exists; until then the gate is open from the start.
#pragma once

#include "core/providers/service_container.h"
#include "core/utils/notifier.h"

enum class TVersionOkStatus {
  waiting,  // the update gate has not decided yet
  ok,       // the build may go on
  blocked,  // "App version is blocked — update required"
};

struct TVersionOkState {
  TVersionOkStatus status = TVersionOkStatus::ok;

  bool isOk() const { return status == TVersionOkStatus::ok; }
  bool operator==(const TVersionOkState&) const = default;
};

class VersionOkNotifier : public TNotifier<TVersionOkState> {
  Q_OBJECT
 public:
  explicit VersionOkNotifier(TVersionOkState initial = {}, QObject* parent = nullptr) : TNotifier(initial, parent) {}

  // The update gate's decision.
  void settle(TVersionOkStatus status) { setState({status}); }
};

extern const TProvider<VersionOkNotifier> versionOkProvider;
