// A fresh Ed25519 key pair for tests that sign update packages themselves (never the release key).
#pragma once

#include <QByteArray>
#include <gtest/gtest.h>
#include <sodium.h>

struct TSigningKeys {
  QByteArray publicKey{crypto_sign_PUBLICKEYBYTES, '\0'}, secretKey{crypto_sign_SECRETKEYBYTES, '\0'};
  TSigningKeys() {
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()), reinterpret_cast<unsigned char*>(secretKey.data()));
  }
  // The raw 64-byte detached signature.
  QByteArray sign(const QByteArray& data) const {
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(data.constData()), data.size(),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return signature;
  }
};
