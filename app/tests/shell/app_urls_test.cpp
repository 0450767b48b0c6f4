// Addresses from app_urls: the language's column of the active row, the fall-back only without one, and
// only web addresses are ever opened.
#include <gtest/gtest.h>

#include "core/utils/app_urls.h"
#include "shell/data/app_urls/url.repository.h"
#include "support/test_services.h"
#include "support/test_support.h"

namespace {

// Checks which address a key and a locale bring back from the app_urls table, how a row becomes a
// record, and which addresses may be opened outside the application. SetUp builds the services
// anew for each test and the repository on their database, so a row written through addUrl is what
// getUrl reads in the same test. The look-ups without a row have to run before the inserts.
class AppUrlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    services = buildLocalServices(plainLocalServices());
    urls = std::make_shared<TUrlRepository>(services.powerSync);
  }

  void addUrl(const QString& key, const QString& en, const QString& de, int active) {
    await(services.powerSync->execute(
        "INSERT INTO app_urls (id, key, url_en, url_de, is_active) VALUES (?, ?, ?, ?, ?)",
        {QUuid::createUuid().toString(QUuid::WithoutBraces), key, en, de, active}));
  }

  // Members are destroyed in reverse order: the repository goes first, then the services, and the
  // data directory after both.
  TTempDataDir dir;
  TLocalServices services;
  std::shared_ptr<TUrlRepository> urls;
};

TEST_F(AppUrlsTest, TheActiveRowAnswersInTheLanguageAndTheFallbackOnlyWithoutOne) {
  const QLocale german(QLocale::German), english(QLocale::English), french(QLocale::French);
  EXPECT_EQ(await(urls->getUrl("privacy", english, "https://fallback/en")), "https://fallback/en");
  EXPECT_EQ(await(urls->getUrl("store_windows", english)), "");

  addUrl("privacy", "https://example.com/privacy", "", 1);
  addUrl("terms", "https://example.com/old-terms", "https://example.com/alte-agb", 0);
  addUrl("homepage", "https://example.com/en", "https://example.com/de", 1);
  EXPECT_EQ(await(urls->getUrl("homepage", german, "x")), "https://example.com/de");
  EXPECT_EQ(await(urls->getUrl("homepage", french, "x")), "https://example.com/en");
  EXPECT_EQ(await(urls->getUrl("privacy", german, "https://fallback/de")), "");  // the row's empty German address
  EXPECT_EQ(await(urls->getUrl("terms", english, "https://fallback/terms")), "https://fallback/terms");
  // Pasted into the statement's text, this key would turn the condition true and bring back some
  // row's address; as a bound value it matches no key, so the fall-back answers.
  EXPECT_EQ(await(urls->getUrl("x' OR '1'='1", english, "none")), "none");
}

TEST(AppUrlRecord, ReadsRowsAndComparesByKey) {
  const TUrl a = TUrl::fromRow({{"key", "homepage"}, {"url_en", "https://a"}, {"is_active", true}, {"created_at", "bad"}});
  const TUrl b = TUrl::fromRow({{"key", "homepage"}, {"url_en", "https://b"}, {"is_active", 0}});
  EXPECT_TRUE(a.isActive);
  EXPECT_FALSE(b.isActive);
  EXPECT_FALSE(a.createdAt);
  EXPECT_EQ(a, b);
  // Equal records must hash alike for QHash and QSet, so the hash may not depend on the differing
  // English addresses.
  EXPECT_EQ(qHash(a), qHash(b));
  EXPECT_EQ(a.toString(), "TUrl(key: homepage, en: https://a, de: )");
  EXPECT_FALSE(a.toJson().contains("description"));
}

TEST(ExternalAddresses, OnlyWebPagesAreOpened) {
  for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.c", "ms-settings:", "https://", ""})
    EXPECT_FALSE(isWebURL(QUrl(address))) << address;
  EXPECT_FALSE(launchExternalURL(QUrl("file:///bin/sh")));
  EXPECT_TRUE(isWebURL(QUrl("https://example.com/store")));
  EXPECT_TRUE(isWebURL(QUrl("http://example.com")));
}

}  // namespace
