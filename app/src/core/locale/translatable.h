// Every text the user sees is a translatable: a value of a strings enumeration or a dynamic text.
#pragma once

#include <QList>
#include <QLocale>
#include <QPair>
#include <QString>
#include <QVariantMap>
#include <exception>
#include <functional>
#include <type_traits>

struct TMessage;

// One row of a strings enumeration's table.
struct TStringsEntry {
  const char* value;
  const char* en;
  const char* de;
};

template <class E>
struct TStringsTraits;  // specialised by T_DECLARE_STRINGS

template <class E>
concept TStringsEnum = requires { TStringsTraits<E>::rows; };

#define T_STRINGS_ENUM_VALUE(name, en, de) name,
#define T_STRINGS_TABLE_ROW(name, en, de) TStringsEntry{#name, en, de},

// Declares `enum class Enum` with its English and German table:
//   #define MY_STRINGS(X) X(ok, "OK", "OK") X(yes, "Yes", "Ja")
//   T_DECLARE_STRINGS(TMyStrings, MY_STRINGS)
#define T_DECLARE_STRINGS(Enum, LIST)                                               \
  enum class Enum { LIST(T_STRINGS_ENUM_VALUE) };                                    \
  template <>                                                                         \
  struct TStringsTraits<Enum> {                                                       \
    static constexpr const char* name = #Enum;                                        \
    static constexpr TStringsEntry rows[] = {LIST(T_STRINGS_TABLE_ROW)};              \
    static constexpr int count = int(sizeof(rows) / sizeof(rows[0]));                 \
  };

class TTranslatable {
 public:
  using Translations = QList<QPair<QString, QString>>;

  // The empty dynamic text ("en" mapped to "").
  TTranslatable();

  template <TStringsEnum E>
  TTranslatable(E value)  // NOLINT: every strings value is a translatable
      : m_enumName(TStringsTraits<E>::name),
        m_index(static_cast<int>(value)),
        m_entry(&TStringsTraits<E>::rows[static_cast<int>(value)]) {}

  static TTranslatable dynamic(Translations translations);

  // Lookup for the current language, with the fall-backs to English, the first text, the empty text.
  QString tr() const;
  QString tp(int count = 2) const;
  QString trArgs(const QVariantMap& args) const;
  QString tpArgs(const QVariantMap& args, int count) const;
  // The text for a locale without the first-text fall-back.
  QString trLocale(const QLocale& locale) const;
  QString en() const;

  TMessage asError() const;
  TTranslatable applyArgs(const QVariantMap& args) const;

  Translations translations() const;
  bool isDynamic() const { return m_entry == nullptr; }
  // "TGeneralStrings.ok" for an enumeration value, empty for a dynamic text.
  QString id() const;

  template <TStringsEnum E>
  bool is(E value) const {
    return m_entry == &TStringsTraits<E>::rows[static_cast<int>(value)];
  }

  bool operator==(const TTranslatable& other) const;

  // The lookup rules on a plain map, as the translatables use them.
  static QString lookup(const Translations& translations, const QString& languageCode);
  static QString plural(const QString& text, int count);
  static QString fillPlaceholders(const QString& text, const QVariantMap& args);

 private:
  const char* m_enumName = nullptr;
  int m_index = -1;
  const TStringsEntry* m_entry = nullptr;
  Translations m_dynamic;
};

// A translatable made at run time (English-only backend texts and the like).
struct TDynTranslatable {
  static TTranslatable make(TTranslatable::Translations translations) {
    return TTranslatable::dynamic(std::move(translations));
  }
  static TTranslatable empty() { return TTranslatable(); }
};

// An exception that carries the user text to show.
class TTranslatableException : public std::exception {
 public:
  explicit TTranslatableException(TTranslatable text);
  const TTranslatable& text() const { return m_text; }
  const char* what() const noexcept override { return m_what.constData(); }

 private:
  TTranslatable m_text;
  QByteArray m_what;
};

// String operations of the translation mechanism.
TTranslatable asTranslatable(const QString& text);  // "en" mapped to the text
// A text made from data in every supported language (dates, numbers, names in the language): a widget showing
// it follows a switch of language as it follows the strings. A text formatted once, in the language of the
// moment, and handed over as asTranslatable would stay in that language.
TTranslatable localizedText(const std::function<QString(const QLocale&)>& text);
QString fc(const QString& text);                    // first character, upper-cased
QString fixEncoding(const QString& text);           // repairs UTF-8 read as Latin-1
