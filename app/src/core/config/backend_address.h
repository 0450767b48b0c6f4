// Where the backend is. The environment's MERIDOVA_BACKEND_URL and MERIDOVA_BACKEND_ANON_KEY win (scripts/run
// sets them for the local stand-in it starts); without them the build's defaults stand.
#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// The http or https address with a host that the environment variable names; absent when it is unset, and
// absent and logged (naming the fallback used instead) when it names anything else.
std::optional<QUrl> webAddressFromEnvironment(const char* variable, const QString& fallback);

// An http or https address with a host; any other value of the variable is logged and the build's address used.
QUrl backendUrl();
// The backend's public key (not a secret).
QString backendAnonKey();
