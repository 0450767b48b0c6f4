// A desktop update is offered only when it comes from the backend or over https and its signature
// verifies against the release key.
#include <gtest/gtest.h>
#include <sodium.h>

#include "data/update/update_package.h"
#include "support/signing_keys.h"

namespace {

TEST(UpdatePackage, OnlyAPackageSignedWithTheKeyIsAccepted) {
  const TSigningKeys release, other;
  const QByteArray package = QByteArray("installer bytes ") + QByteArray(4096, 'x');
  const QByteArray signature = release.sign(package);
  EXPECT_TRUE(verifyUpdatePackage(package, signature, release.publicKey));
  EXPECT_TRUE(verifyUpdatePackage(package, signature.toBase64(), release.publicKey));

  QByteArray tampered = package;
  tampered[100] = 'y';
  EXPECT_FALSE(verifyUpdatePackage(tampered, signature, release.publicKey));
  EXPECT_FALSE(verifyUpdatePackage(package, {}, release.publicKey));                   // unsigned
  EXPECT_FALSE(verifyUpdatePackage(package, "not base64!", release.publicKey));
  EXPECT_FALSE(verifyUpdatePackage(package, other.sign(package), release.publicKey));  // another key
  EXPECT_FALSE(verifyUpdatePackage(package, signature, {}));
  // The built-in key is a real Ed25519 key that does not accept the test key's signature.
  EXPECT_EQ(builtInUpdatePublicKey().size(), crypto_sign_PUBLICKEYBYTES);
  EXPECT_FALSE(verifyUpdatePackage(package, signature));
}

TEST(UpdatePackage, FeedAddressAndDownloadSources) {
  EXPECT_EQ(desktopUpdateFeedUrl("http://127.0.0.1:54321/").toString(),
            "http://127.0.0.1:54321/storage/v1/object/public/meridova_public/downloads/appcast-windows.xml");
  EXPECT_EQ(desktopUpdateFeedUrl("https://api.example.com").toString(),
            "https://api.example.com/storage/v1/object/public/meridova_public/downloads/appcast-windows.xml");
  const QUrl backend("http://127.0.0.1:54321");
  EXPECT_TRUE(isAllowedUpdateSource(QUrl("http://127.0.0.1:54321/storage/v1/object/public/x.deb"), backend));
  EXPECT_TRUE(isAllowedUpdateSource(QUrl("https://downloads.example.com/x.deb"), backend));
  EXPECT_FALSE(isAllowedUpdateSource(QUrl("http://downloads.example.com/x.deb"), backend));
  EXPECT_FALSE(isAllowedUpdateSource(QUrl("http://127.0.0.1:9999/x.deb"), backend));
  EXPECT_FALSE(isAllowedUpdateSource(QUrl("file:///tmp/x.deb"), backend));
}

}  // namespace
