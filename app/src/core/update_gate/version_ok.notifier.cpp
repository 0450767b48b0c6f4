/*
 * Defines the provider whose lazily built notifier starts with the gate open.
 */
#include "core/update_gate/version_ok.notifier.h"

const TProvider<VersionOkNotifier> versionOkProvider{
    "versionOkProvider", [](TServiceContainer&) { return std::make_shared<VersionOkNotifier>(); }};
