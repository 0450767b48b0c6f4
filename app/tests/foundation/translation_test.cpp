/*
 * Checks how translatable texts are resolved: the choice of language with its fallbacks, plural
 * forms, placeholders and the repair of wrongly decoded text. tr() follows the current locale, a
 * setting shared by the whole process, which LocaleGuard changes for one scope. trLocale() is
 * given its locale instead and has a shorter chain of fallbacks. Texts come either from string
 * enumerations or from maps passed to TTranslatable::dynamic.
 */
#include "support/test_support.h"
#include "core/locale/general.strings.h"
#include "core/locale/localization.h"
#include "core/message/message.model.h"

namespace {

// Sets the current locale for one scope and restores the earlier one on leaving it, also when an
// ASSERT ends the test early. Nested guards undo their changes in reverse order.
class LocaleGuard {
 public:
  // The initialiser reads the old locale before the body replaces it; in the other order the
  // destructor would restore the new one.
  explicit LocaleGuard(const QLocale& locale) : m_previous(TLocalization::current()) { TLocalization::setCurrent(locale); }
  ~LocaleGuard() { TLocalization::setCurrent(m_previous); }

 private:
  QLocale m_previous;
};

using T = TTranslatable::Translations;

TEST(Translation, LookupFallsBackToEnglishThenFirstThenEmpty) {
  struct Case {
    QLocale locale;
    T map;
    QString expected;
  };
  // In order: a direct match, German found for Austria, English in place of German, then the first
  // entry when neither fits, and an empty text for an empty map.
  const std::vector<Case> cases = {
      {QLocale(QLocale::German), {{"en", "Hello"}, {"de", "Hallo"}}, "Hallo"},
      {QLocale(QLocale::German, QLocale::Austria), {{"en", "Hello"}, {"de", "Hallo"}}, "Hallo"},
      {QLocale(QLocale::German), {{"en", "Hello"}}, "Hello"},
      {QLocale(QLocale::English), {{"fr", "Bonjour"}}, "Bonjour"},
      {QLocale(QLocale::German), {{"fr", "Bonjour"}, {"it", "Ciao"}}, "Bonjour"},
      {QLocale(QLocale::German), {}, ""},
  };
  for (const auto& c : cases) {
    // Created inside the loop, so the old locale is back before the next case begins.
    LocaleGuard guard(c.locale);
    EXPECT_EQ(TTranslatable::dynamic(c.map).tr(), c.expected) << c.locale.name().toStdString();
  }
}

TEST(Translation, StringsEnumerationsAnswerBothLanguages) {
  {
    LocaleGuard guard(QLocale(QLocale::German));
    EXPECT_EQ(TTranslatable(TGeneralStrings::cancel).tr(), "Abbrechen");
    EXPECT_EQ(TTranslatable(TGeneralStrings::bce).tr(), "v. Chr.");
    EXPECT_EQ(TTranslatable(TValidatorStrings::confirm_password_invalid).tr(), "Passwörter stimmen nicht überein");
  }
  LocaleGuard guard(QLocale(QLocale::English));
  EXPECT_EQ(TTranslatable(TGeneralStrings::cancel).tr(), "Cancel");
  EXPECT_EQ(TTranslatable(TGeneralStrings::delete_).tr(), "Delete");
  // The id joins the enumeration and entry names, so it does not depend on the language.
  EXPECT_EQ(TTranslatable(TGeneralStrings::ok).id(), "TGeneralStrings.ok");
  EXPECT_TRUE(TTranslatable(TGeneralStrings::ok).is(TGeneralStrings::ok));
  EXPECT_FALSE(TTranslatable(TGeneralStrings::ok) == TTranslatable(TGeneralStrings::yes));
}

TEST(Translation, SupportedLocalesIgnoreTheCountry) {
  EXPECT_TRUE(TLocalization::isSupported(QLocale(QLocale::German, QLocale::Austria)));
  EXPECT_TRUE(TLocalization::isSupported(QLocale(QLocale::English, QLocale::UnitedKingdom)));
  EXPECT_FALSE(TLocalization::isSupported(QLocale(QLocale::French)));
  // Has to hold before the elements are indexed below.
  ASSERT_EQ(TLocalization::supportedLocales().size(), 2);
  EXPECT_EQ(TLocalization::languageCode(TLocalization::supportedLocales()[0]), "en");
  EXPECT_EQ(TLocalization::languageCode(TLocalization::supportedLocales()[1]), "de");
}

TEST(Translation, PluralAndPlaceholders) {
  LocaleGuard guard(QLocale(QLocale::English));
  // The bar parts singular from plural: 1 takes the left side, while 0, 2 and a call without a
  // count take the right.
  const auto hours = TTranslatable::dynamic({{"en", "Hour|Hours"}});
  EXPECT_EQ(hours.tp(1), "Hour");
  EXPECT_EQ(hours.tp(0), "Hours");
  EXPECT_EQ(hours.tp(2), "Hours");
  EXPECT_EQ(hours.tp(), "Hours");

  const auto filters = TTranslatable::dynamic({{"en", "{n} filter active|{n} filters active"}});
  // The 3 is given twice: in the arguments it fills {n}, and as the last parameter it picks the
  // plural side.
  EXPECT_EQ(filters.tpArgs({{"n", 3}}, 3), "3 filters active");
  EXPECT_EQ(filters.tpArgs({{"n", 1}}, 1), "1 filter active");

  // Only "from" is supplied, so the placeholder without an argument shows as null instead of
  // keeping its braces.
  EXPECT_EQ(TTranslatable(TGeneralStrings::available_year_range).trArgs({{"from", 1}}), "Available: 1 – null");
  // Replacement texts are not scanned again.
  EXPECT_EQ(TTranslatable::dynamic({{"en", "{a}{b}"}}).trArgs({{"a", "{b}"}, {"b", "x"}}), "{b}x");
}

TEST(Translation, ApplyArgsFillsEveryLanguage) {
  const auto filled = TTranslatable(TValidatorStrings::min_number_of_characters).applyArgs({{"number", 2}});
  // The filled text no longer stands for an enumeration entry; it carries its own text for both
  // languages.
  EXPECT_TRUE(filled.isDynamic());
  EXPECT_EQ(filled.trLocale(QLocale(QLocale::English)), "Field must be at least 2 characters long");
  EXPECT_EQ(filled.trLocale(QLocale(QLocale::German)), "Feld muss mindestens 2 Zeichen lang sein");
}

TEST(Translation, TrLocaleHasNoFirstTextFallback) {
  const TTranslatable both(TGeneralStrings::yes);
  EXPECT_EQ(both.trLocale(QLocale(QLocale::French)), "Yes");
  // Without an English text the result is empty, where tr() would answer the first entry, "Ja".
  EXPECT_EQ(TTranslatable::dynamic({{"de", "Ja"}}).trLocale(QLocale(QLocale::French)), "");
  EXPECT_EQ(TTranslatable::dynamic({{"de", "Ja"}}).en(), "");
}

TEST(Translation, FixEncodingRepairsOnlyWellFormedUtf8) {
  const QString umlaut = QString::fromUtf8("ü");
  // In UTF-8 ü is the two bytes C3 BC, and reading them as Latin-1 makes one character of each.
  const QString misread = QString::fromLatin1(umlaut.toUtf8());  // two characters
  ASSERT_EQ(misread.size(), 2);
  EXPECT_EQ(fixEncoding(misread), umlaut);
  EXPECT_EQ(fixEncoding(umlaut), umlaut);  // a lone 0xFC byte is not UTF-8
  EXPECT_EQ(fixEncoding(QStringLiteral("plain")), "plain");
  // The euro sign has no Latin-1 byte, so the text cannot be turned back into bytes. It stays
  // whole, including the misread part that would be repaired if it stood alone.
  const QString beyondLatin1 = QString::fromUtf8("€") + misread;
  EXPECT_EQ(fixEncoding(beyondLatin1), beyondLatin1);
}

TEST(Translation, StringHelpersAndMessages) {
  EXPECT_EQ(fc(QStringLiteral("sun")), "S");
  EXPECT_EQ(asTranslatable(QStringLiteral("From backend")).tr(), "From backend");
  const TMessage m = TTranslatable(TGeneralStrings::ok).asError();
  EXPECT_EQ(m.level, TMessageLevel::error);
  EXPECT_EQ(m.type, TMessageType::snackbar);
  EXPECT_EQ(TMessage::internalError().text.en(), "An error occurred.");
  EXPECT_EQ(TMessage::empty().text.en(), "");
  TTranslatableException error(TGeneralStrings::ok);
  EXPECT_STREQ(error.what(), "OK");
}

}  // namespace
