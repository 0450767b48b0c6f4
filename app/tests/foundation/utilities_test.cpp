/*
 * Checks the small shared helpers: the backend address settings, loose parsing, map comparison,
 * form validators, random values, colour packing and website links. Tables of inputs cover
 * parsing, addresses and emails, and single expectations cover the rest. Log output is part of the
 * contract in two tests, which read it back through a TLogCapture made before the call they check.
 * The environment variables and the website lookup are state of the whole process, so the tests
 * that set them put them back at the end.
 */
#include "support/test_support.h"
#include "core/locale/general.strings.h"
#include "core/utils/app_urls.h"
#include "core/utils/extensions/color.extension.h"
#include "uikit/form/form_validators.h"
#include "core/utils/map.h"
#include "astro/format/random.h"
#include "astro/dates/parse.h"

#include "core/config/backend_address.h"
#include "core/config/build_config.h"

namespace {

// The two variables are judged one by one: a refused address falls back to the build's address,
// while the key "k" of the same case is still used. An empty variable counts as not set, and
// blanks around an address are trimmed.
TEST(BackendAddress, TheEnvironmentWinsOverTheBuildAndABadAddressIsRefused) {
  const struct {
    const char* url;
    const char* key;
    QString wantUrl;
    QString wantKey;
  } cases[] = {
      {"", "", QStringLiteral(MERIDOVA_BACKEND_URL), QStringLiteral(MERIDOVA_BACKEND_ANON_KEY)},
      {"http://127.0.0.1:40001", "public-key", QStringLiteral("http://127.0.0.1:40001"), QStringLiteral("public-key")},
      {" https://backend.example.org ", "", QStringLiteral("https://backend.example.org"), QStringLiteral(MERIDOVA_BACKEND_ANON_KEY)},
      {"file:///etc/passwd", "k", QStringLiteral(MERIDOVA_BACKEND_URL), QStringLiteral("k")},
      {"not an address", "k", QStringLiteral(MERIDOVA_BACKEND_URL), QStringLiteral("k")},
  };
  for (const auto& c : cases) {
    qputenv("MERIDOVA_BACKEND_URL", c.url);
    qputenv("MERIDOVA_BACKEND_ANON_KEY", c.key);
    // A new capture for each case, made before backendUrl() runs, so a refusal logged by an
    // earlier case cannot satisfy this one.
    TLogCapture log;
    EXPECT_EQ(backendUrl(), QUrl(c.wantUrl)) << c.url;
    EXPECT_EQ(backendAnonKey(), c.wantKey) << c.url;
    const bool refused = QUrl(c.wantUrl) == QUrl(QStringLiteral(MERIDOVA_BACKEND_URL)) && *c.url;
    // Comparing with refused checks both directions: the message must appear for a refused address
    // and must stay away for an accepted or empty one.
    EXPECT_EQ(log.lines().join('\n').contains(QStringLiteral("MERIDOVA_BACKEND_URL is not an http or https address")), refused)
        << c.url;
  }
  // Later tests in this process would otherwise still see the last case's values.
  qunsetenv("MERIDOVA_BACKEND_URL");
  qunsetenv("MERIDOVA_BACKEND_ANON_KEY");
}

// Text is trimmed and compared without regard to case, and a number is true unless it is zero.
// Whatever has no clear meaning gives the default, which is why "yes" stands in the table twice,
// once with each default.
TEST(Parse, Bool) {
  struct Case { QVariant in; bool def; bool out; };
  const std::vector<Case> cases = {
      {QVariant(), true, true},          {QVariant(" TRUE "), false, true}, {QVariant("t"), false, true},
      {QVariant("1"), false, true},      {QVariant("F"), true, false},      {QVariant("0"), true, false},
      {QVariant("yes"), false, false},   {QVariant("yes"), true, true},     {QVariant(2.5), false, true},
      {QVariant(0), true, false},        {QVariant(0.0), true, false},      {QVariant(7), false, true},
      {QVariant(true), false, true},     {QVariant(QVariantList{}), true, true},
  };
  for (const auto& c : cases) EXPECT_EQ(safeParseBool(c.in, c.def), c.out) << c.in.toString().toStdString();
}

TEST(Parse, NumbersAndTexts) {
  // Text with a fraction is no integer and gives 0, not 12, whereas a real double such as 12.9 is
  // cut towards zero, so -12.9 gives -12 and not -13.
  EXPECT_EQ(safeParseInt(QVariant("12.5")), 0);
  EXPECT_EQ(safeParseInt(QVariant("12")), 12);
  EXPECT_EQ(safeParseInt(QVariant(12.9)), 12);
  EXPECT_EQ(safeParseInt(QVariant(-12.9)), -12);
  EXPECT_EQ(safeParseInt(QVariant()), 0);
  // Converting NaN to an integer is undefined in C++, so it has to be caught before the
  // conversion.
  EXPECT_EQ(safeParseInt(QVariant(std::numeric_limits<double>::quiet_NaN())), 0);
  EXPECT_DOUBLE_EQ(safeParseDouble(QVariant("12.5")), 12.5);
  EXPECT_DOUBLE_EQ(safeParseDouble(QVariant(3)), 3.0);
  EXPECT_DOUBLE_EQ(safeParseDouble(QVariant("abc")), 0.0);
  EXPECT_EQ(safeParseString(QVariant(), "d"), "d");
  EXPECT_EQ(safeParseString(QVariant(5)), "5");
  EXPECT_EQ(safeParseString(QJsonValue("x")), "x");
}

// Only an object counts as a result: valid JSON with an array at the top is turned down just like
// broken text. A value that already is a map is accepted without any text to parse.
TEST(Parse, Json) {
  EXPECT_FALSE(safeParseJson(QVariant("[1,2]")).has_value());
  EXPECT_FALSE(safeParseJson(QVariant("{not json")).has_value());
  EXPECT_FALSE(safeParseJson(QVariant("")).has_value());
  EXPECT_FALSE(safeParseJson(QVariant(5)).has_value());
  const auto parsed = safeParseJson(QVariant(R"({"a": 1})"));
  // Stops here on failure, as the next line reads through the optional.
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->value("a").toInt(), 1);
  EXPECT_TRUE(safeParseJson(QVariant(QVariantMap{{"b", 2}})).has_value());
}

TEST(Maps, DeepEquality) {
  const QVariantMap nested{{"a", QVariantList{1, QVariantMap{{"b", 2}}}}};
  const QVariantMap copy{{"a", QVariantList{1, QVariantMap{{"b", 2}}}}};
  EXPECT_TRUE(isMapEqual(nested, copy));
  QVariantMap extra = copy;
  // The first map has no "c", so a comparison that only walked the keys of the first map would
  // miss this.
  extra["c"] = 3;
  EXPECT_FALSE(isMapEqual(nested, extra));
  // Only the innermost value differs, 3 instead of 2, so the comparison has to go down through the
  // list and into the map inside it.
  const QVariantMap differentDeep{{"a", QVariantList{1, QVariantMap{{"b", 3}}}}};
  EXPECT_FALSE(isMapEqual(nested, differentDeep));
  EXPECT_FALSE(isListEqual({1, 2}, {1}));
}

TEST(Maps, DifferencesAreLogged) {
  TLogCapture capture;
  // Covers the three kinds of difference: "a" has another value, "b" is missing from the first
  // map, and "n" holds maps that differ inside.
  printMapDifferences({{"a", 1}, {"n", QVariantMap{{"x", 1}}}}, {{"a", 2}, {"b", 3}, {"n", QVariantMap{{"x", 2}}}});
  const QStringList lines = capture.lines();
  EXPECT_TRUE(lines.contains("domain|DEBUG|Value differs for key \"a\":"));
  EXPECT_TRUE(lines.contains("domain|DEBUG|  Map 1: 1"));
  EXPECT_TRUE(lines.contains("domain|DEBUG|  Map 2: 2"));
  EXPECT_TRUE(lines.contains("domain|DEBUG|Key \"b\" only exists in Map 2 with value: 3"));
  // Nested maps are compared under a label extended by their key, so "Map 1" becomes "Map 1.n".
  // The line break belongs to the message: the capture keeps one entry per message, not per line
  // of text.
  EXPECT_TRUE(lines.contains("domain|DEBUG|\nComparing Map 1.n with Map 2.n:"));
  EXPECT_TRUE(lines.contains("domain|DEBUG|  Map 1.n: 1"));
}

TEST(Validators, Email) {
  struct Case { const char* address; bool valid; };
  // The refused addresses each break one rule, among them a last label of one letter or with a
  // digit, a hyphen at either end of a label, and an empty label between two dots.
  const std::vector<Case> cases = {
      {"anna@example.com", true},     {"anna@mail.example.co", true}, {"a.b+c@example.de", true},
      {"x@a1.example.com", true},     {"x@my-host.org", true},        {"x@a.b.c.example.com", true},
      {"x@aa.bb.c", false},           {"x@example.c", false},         {"x@example", false},
      {"@example.com", false},        {"x example@mail.com", false},  {"x@-host.com", false},
      {"x@host-.com", false},         {"x@host..com", false},         {"x@host.c0m", false},
  };
  for (const auto& c : cases) {
    const auto result = TFormValidators::validateEmail(QString::fromUtf8(c.address));
    // A validator returns a message only on failure, so no value means valid.
    EXPECT_EQ(!result.has_value(), c.valid) << c.address;
    if (!c.valid) EXPECT_TRUE(result->is(TValidatorStrings::email_invalid)) << c.address;
  }
  EXPECT_TRUE(TFormValidators::validateEmail("")->is(TValidatorStrings::email_required));
}

TEST(Validators, ConfirmPasswordAndLength) {
  EXPECT_TRUE(TFormValidators::validateConfirmPassword("", "secret12")->is(TValidatorStrings::confirm_password_required));
  EXPECT_TRUE(TFormValidators::validateConfirmPassword("secret1", "secret12")->is(TValidatorStrings::confirm_password_invalid));
  EXPECT_FALSE(TFormValidators::validateConfirmPassword("secret12", "secret12").has_value());
  // Empty text passes although the minimum is 2, so a field that must be filled needs a separate
  // check.
  EXPECT_FALSE(TFormValidators::validateNumberOfCharacters("", 2, 50).has_value());
  EXPECT_EQ(TFormValidators::validateNumberOfCharacters("a", 2, 50)->trLocale(QLocale(QLocale::English)),
            "Field must be at least 2 characters long");
  EXPECT_EQ(TFormValidators::validateNumberOfCharacters(QString(51, 'a'), 2, 50)->trLocale(QLocale(QLocale::German)),
            "Feld darf höchstens 50 Zeichen lang sein");
}

TEST(Random, RangesAndFailures) {
  // The upper end is exclusive, so 5 to 5 holds no number at all and is an error.
  EXPECT_THROW(TRandom::getInt(5, 5), std::invalid_argument);
  try {
    TRandom::getDouble(2, 1);
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "min must be less than max");
  }
  // One draw proves little, so the bounds are sampled 50 times; 3, 4 and 5 are the integers
  // allowed.
  for (int i = 0; i < 50; ++i) {
    const int v = TRandom::getInt(3, 6);
    EXPECT_GE(v, 3);
    EXPECT_LT(v, 6);
    const double lat = TRandom::getLatitude();
    EXPECT_GE(lat, -90);
    EXPECT_LT(lat, 90);
  }
  const QString s = TRandom::getString(20);
  EXPECT_EQ(s.size(), 20);
  for (QChar c : s) EXPECT_TRUE((c >= 'A' && c < 'Z') || (c >= 'a' && c < 'z'));
  EXPECT_TRUE(TRandom::getDateTime().isValid());
}

TEST(Colors, ArgbPacking) {
  EXPECT_EQ(toInt(QColor(255, 0, 0)), 0xFFFF0000u);
  EXPECT_EQ(toInt(QColor::fromRgba(0xFF1C1B20)), 0xFF1C1B20u);
  // Half of 255 is 127.5, which has to round up to 128 (0x80); the alpha sits in the top byte,
  // above red, green and blue.
  EXPECT_EQ(toInt(useOpacity(QColor(0, 0, 255), 0.5)), 0x800000FFu);
}

TEST(AppUrls, FallbacksPerLanguage) {
  const QString site = QStringLiteral(MERIDOVA_WEBSITE_URL);
  EXPECT_EQ(waitFor(getWebsiteURL("privacy", QLocale(QLocale::German))).result(), site + "/de/datenschutz");
  EXPECT_EQ(waitFor(getWebsiteURL("impressum", QLocale(QLocale::English))).result(), site + "/en/legal");
  // French has no pages of its own here and gets the English ones; the homepage adds no path after
  // the language.
  EXPECT_EQ(waitFor(getWebsiteURL("homepage", QLocale(QLocale::French))).result(), site + "/en");
  EXPECT_EQ(waitFor(getWebsiteURL("unknown", QLocale(QLocale::German))).result(), "");
  EXPECT_EQ(waitFor(getStoreURL(QLocale(QLocale::German))).result(), "");
  // A failing repository answers the fall-back.
  setWebsiteUrlLookup([](const QString&, const QLocale&, const QString&) -> QFuture<QString> {
    // Thrown by the call itself, before there is a future that could carry the error, so
    // getWebsiteURL has to catch it around the call.
    throw std::runtime_error("no database");
  });
  EXPECT_EQ(waitFor(getWebsiteURL("terms", QLocale(QLocale::German))).result(), site + "/de/agb");
  // An empty function takes the failing lookup out again for the tests that follow.
  setWebsiteUrlLookup({});
}

}  // namespace
