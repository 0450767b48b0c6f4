// Checks on a downloaded desktop update before it is offered: where it came from and whose signature it
// carries. Only a package signed with the release key built into the program is offered.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// The public half of the release signing key (Ed25519, 32 bytes), from data/update/update_release_key.h.
QByteArray builtInUpdatePublicKey();

// The update feed in the backend's public storage.
QUrl desktopUpdateFeedUrl(const QString& backendAddress, const QString& platform = QStringLiteral("windows"));

// Packages are fetched only from the backend itself or over https.
bool isAllowedUpdateSource(const QUrl& package, const QUrl& backend);

// True only for a detached Ed25519 signature (raw 64 bytes, or Base64 of them) of the whole package that
// verifies against the key; a missing or malformed signature or key is a refusal.
bool verifyUpdatePackage(const QByteArray& package, const QByteArray& signature,
                         const QByteArray& publicKey = builtInUpdatePublicKey());
