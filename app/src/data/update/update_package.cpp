/*
 * Builds the address of a platform's update feed and answers two separate questions about a
 * package: may its address be fetched from, and does a signature cover its bytes. Neither check
 * calls the other, so passing one says nothing about the other.
 */
#include "data/update/update_package.h"

#include <sodium.h>

#include "data/update/update_release_key.h"

QByteArray builtInUpdatePublicKey() {
  return QByteArray::fromHex(kUpdateReleasePublicKeyHex);
}

QUrl desktopUpdateFeedUrl(const QString& backendAddress, const QString& platform) {
  QString base = backendAddress;
  if (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return QUrl(base + QStringLiteral("/storage/v1/object/public/meridova_public/downloads/appcast-") + platform +
              QStringLiteral(".xml"));
}

bool isAllowedUpdateSource(const QUrl& package, const QUrl& backend) {
  if (!package.isValid() || package.host().isEmpty()) return false;
  if (package.scheme() == QLatin1String("https")) return true;
  return package.scheme() == backend.scheme() && package.host() == backend.host() &&
         package.port(-1) == backend.port(-1);
}

bool verifyUpdatePackage(const QByteArray& package, const QByteArray& signature, const QByteArray& publicKey) {
  // sodium_init answers 1 when the library is already set up, so repeated calls pass and only a
  // negative result refuses.
  if (sodium_init() < 0) return false;
  QByteArray raw = signature;
  // The size picks the reading: exactly 64 bytes are taken as raw, anything else as Base64 (88
  // characters for 64 bytes). An illegal character makes the result empty, which the next size
  // check refuses.
  if (raw.size() != crypto_sign_BYTES) raw = QByteArray::fromBase64(signature.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
  // libsodium takes no lengths for the signature and the key and reads fixed sizes, so both must
  // be checked before the call.
  if (raw.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES) return false;
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(raw.constData()),
                                     reinterpret_cast<const unsigned char*>(package.constData()),
                                     static_cast<unsigned long long>(package.size()),
                                     reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}
