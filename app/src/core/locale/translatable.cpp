/*
 * Turns a translatable into the text to show. A strings value points at its static table row,
 * while a dynamic text carries its own list of language codes and texts; translations() brings
 * both to the same list form, on which the lookups work. tr() picks the text for the current
 * language of TLocalization at the moment of the call, then plural choice and placeholder filling
 * are applied to the result. Nothing is cached, so a later call follows a switch of language.
 */
#include "core/locale/translatable.h"

#include "core/message/message.model.h"
#include "core/locale/localization.h"

#include <QRegularExpression>
#include <QStringDecoder>

TTranslatable::TTranslatable() : m_dynamic{{QStringLiteral("en"), QString()}} {}

TTranslatable TTranslatable::dynamic(Translations translations) {
  TTranslatable t;
  t.m_dynamic = std::move(translations);
  return t;
}

TTranslatable::Translations TTranslatable::translations() const {
  if (!m_entry) return m_dynamic;
  return {{QStringLiteral("en"), QString::fromUtf8(m_entry->en)}, {QStringLiteral("de"), QString::fromUtf8(m_entry->de)}};
}

QString TTranslatable::id() const {
  if (!m_entry) return {};
  return QString::fromLatin1(m_enumName) + QLatin1Char('.') + QString::fromLatin1(m_entry->value);
}

// Strings values are equal when they point at the same row. One never equals a dynamic text, even
// with the same wording, and dynamic texts also compare the order of their languages.
bool TTranslatable::operator==(const TTranslatable& other) const {
  if (m_entry || other.m_entry) return m_entry == other.m_entry;
  return m_dynamic == other.m_dynamic;
}

QString TTranslatable::lookup(const Translations& translations, const QString& languageCode) {
  for (const auto& [code, text] : translations)
    if (code == languageCode) return text;
  for (const auto& [code, text] : translations)
    if (code == QLatin1String("en")) return text;
  if (!translations.isEmpty()) return translations.first().second;
  return {};
}

// The form before the first "|" is for exactly 1 and the second for any other count, 0 included:
// "day|days" gives "days" for 0. Further parts are ignored.
QString TTranslatable::plural(const QString& text, int count) {
  const QStringList parts = text.split(QLatin1Char('|'));
  if (parts.size() < 2) return text;
  return count == 1 ? parts[0] : parts[1];
}

// Builds the result apart from the source text, so braces inside an inserted value are not filled
// again.
QString TTranslatable::fillPlaceholders(const QString& text, const QVariantMap& args) {
  static const QRegularExpression pattern(QStringLiteral("\\{(.*?)\\}"));
  QString result;
  qsizetype last = 0;
  auto it = pattern.globalMatch(text);
  while (it.hasNext()) {
    const auto match = it.next();
    result += text.mid(last, match.capturedStart() - last);
    const QString name = match.captured(1);
    result += args.contains(name) ? args.value(name).toString() : QStringLiteral("null");
    last = match.capturedEnd();
  }
  result += text.mid(last);
  return result;
}

QString TTranslatable::tr() const { return lookup(translations(), TLocalization::currentLanguageCode()); }
QString TTranslatable::tp(int count) const { return plural(tr(), count); }
QString TTranslatable::trArgs(const QVariantMap& args) const { return fillPlaceholders(tr(), args); }
// The plural is chosen before filling, so a "|" inside an argument cannot split the text.
QString TTranslatable::tpArgs(const QVariantMap& args, int count) const { return fillPlaceholders(tp(count), args); }

QString TTranslatable::trLocale(const QLocale& locale) const {
  const QString code = TLocalization::languageCode(locale);
  for (const auto& [c, text] : translations())
    if (c == code) return text;
  return en();
}

QString TTranslatable::en() const {
  for (const auto& [code, text] : translations())
    if (code == QLatin1String("en")) return text;
  return {};
}

TMessage TTranslatable::asError() const { return TMessage{*this, TMessageLevel::error, TMessageType::snackbar}; }

// The result is dynamic: it keeps all languages but loses its id().
TTranslatable TTranslatable::applyArgs(const QVariantMap& args) const {
  Translations filled;
  for (const auto& [code, text] : translations()) filled.append({code, fillPlaceholders(text, args)});
  return dynamic(filled);
}

// m_what is built from m_text, as the parameter has been moved from by then; this relies on m_text
// being declared first.
TTranslatableException::TTranslatableException(TTranslatable text)
    : m_text(std::move(text)), m_what(m_text.en().toUtf8()) {}

TTranslatable asTranslatable(const QString& text) { return TTranslatable::dynamic({{QStringLiteral("en"), text}}); }

// Calls the function at once for each supported locale and keeps only the texts.
TTranslatable localizedText(const std::function<QString(const QLocale&)>& text) {
  TTranslatable::Translations texts;
  for (const QLocale& locale : TLocalization::supportedLocales())
    texts.append({TLocalization::languageCode(locale), text(locale)});
  return TTranslatable::dynamic(texts);
}

QString fc(const QString& text) { return text.left(1).toUpper(); }

// "Ã¼" becomes the bytes C3 BC and decodes to "ü", while a correct "ü" is the lone byte FC,
// invalid as UTF-8, and stays as it is. A character above 0xFF cannot come from Latin-1, so such
// text is returned untouched.
QString fixEncoding(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() > 0xFF) return text;
  const QByteArray bytes = text.toLatin1();
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString decoded = decoder.decode(bytes);
  if (decoder.hasError()) return text;
  return decoded;
}
