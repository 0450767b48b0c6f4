/*
 * Stores announcements as remote_messages rows and converts between those rows and the texts of
 * the staff form. On saving, the form's record method builds nested maps and typed values, and
 * create or update turns the nested ones into JSON text. On editing, load takes a row apart again,
 * accepting nested values either as real objects and arrays or as JSON text. The form checks at
 * the end share the number parser that record uses, so both agree on what a whole number is.
 */
#include "features/admin/data/remote_messages/remote_messages_admin.repository.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <stdexcept>

#include "data/supabase/supabase.data_source.h"

namespace {

const QString kTable = QStringLiteral("remote_messages");

// Blank parts are dropped, so " a, ,b " gives a and b, and an empty text gives an empty list
// rather than one empty entry.
QStringList commaList(const QString& text) {
  QStringList parts;
  for (const QString& part : text.split(QLatin1Char(','))) {
    const QString trimmed = part.trimmed();
    if (!trimmed.isEmpty()) parts.append(trimmed);
  }
  return parts;
}

QVariant textOrNull(const QString& text) {
  const QString trimmed = text.trimmed();
  return trimmed.isEmpty() ? QVariant() : QVariant(trimmed);
}

// The whole trimmed text must be a number that fits 64 bits: " 12 " gives 12, while "12b", "1.5"
// and an empty text give nothing. Each caller picks its own replacement.
std::optional<qint64> wholeNumber(const QString& text) {
  bool ok = false;
  const qint64 value = text.trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

QVariant numberOrNull(const QString& text) {
  const auto value = wholeNumber(text);
  return value ? QVariant(*value) : QVariant();
}

// An object, or a text holding the JSON of one.
std::optional<QJsonObject> objectOf(const QVariant& value) {
  const QJsonValue json = QJsonValue::fromVariant(value);
  if (json.isObject()) return json.toObject();
  // A text that does not parse, or that holds an array or bare value, gives nothing, and callers
  // then leave their fields alone.
  if (json.isString()) {
    const QJsonDocument document = QJsonDocument::fromJson(json.toString().toUtf8());
    if (document.isObject()) return document.object();
  }
  return std::nullopt;
}

QString plainText(const QJsonValue& value) {
  if (value.isUndefined() || value.isNull()) return {};
  if (value.isString()) return value.toString();
  // JSON numbers are printed as integers because the default format for a double keeps six digits
  // and would show 12345678 as 1.23457e+07.
  if (value.isDouble()) return QString::number(value.toInteger());
  // Booleans become "true" or "false"; an object or array has no text form and gives an empty
  // text.
  return value.toVariant().toString();
}

// The reverse of commaList: ["a","b"] becomes "a,b". A value that is not an array is shown as a
// single text.
QString commaText(const QJsonValue& value) {
  if (!value.isArray()) return plainText(value);
  QStringList parts;
  for (const QJsonValue& part : value.toArray()) parts.append(plainText(part));
  return parts.join(QLatin1Char(','));
}

// The fallback applies only to an absent or null value; a stored empty text stays empty.
QString storedText(const QVariantMap& row, const char* key, const QString& missing = {}) {
  const QVariant value = row.value(QLatin1String(key));
  if (!value.isValid() || value.isNull()) return missing;
  return plainText(QJsonValue::fromVariant(value));
}

// Empty texts are kept as empty texts here, not turned into null, so each language always has its
// title, body_md and cta keys.
QVariantMap language(const QString& title, const QString& body, const QString& label, const QString& url) {
  return {{QStringLiteral("title"), title.trimmed()},
          {QStringLiteral("body_md"), body.trimmed()},
          {QStringLiteral("cta"), QVariantMap{{QStringLiteral("label"), label.trimmed()}, {QStringLiteral("url"), url.trimmed()}}}};
}

void loadLanguage(const QJsonObject& content, const char* key, QString& title, QString& body, QString& label, QString& url) {
  // A language that is absent leaves the form's fields untouched. One that is present overwrites
  // title and body, and a missing title then becomes empty.
  if (!content.value(QLatin1String(key)).isObject()) return;
  const QJsonObject text = content.value(QLatin1String(key)).toObject();
  title = plainText(text.value(QStringLiteral("title")));
  body = plainText(text.value(QStringLiteral("body_md")));
  // Without a cta object, the label and link keep what the form already held.
  if (!text.value(QStringLiteral("cta")).isObject()) return;
  const QJsonObject cta = text.value(QStringLiteral("cta")).toObject();
  label = plainText(cta.value(QStringLiteral("label")));
  url = plainText(cta.value(QStringLiteral("url")));
}

void loadGroup(const QJsonObject& audience, const char* key, QString& roles, QString& userIds) {
  // As with the languages, an absent group leaves both fields as they were.
  if (!audience.value(QLatin1String(key)).isObject()) return;
  const QJsonObject group = audience.value(QLatin1String(key)).toObject();
  roles = commaText(group.value(QStringLiteral("roles")));
  userIds = commaText(group.value(QStringLiteral("userIds")));
}

// The table keeps content, audience and platforms as JSON text, which the devices read back.
QVariantMap stored(QVariantMap record) {
  // Works on its own copy of the record, so the caller's nested maps stay usable. Texts, numbers,
  // booleans and nulls pass through unchanged.
  for (auto it = record.begin(); it != record.end(); ++it) {
    // Converted once, before either check, so a value just replaced by its text is not examined
    // again.
    const QJsonValue json = QJsonValue::fromVariant(*it);
    if (json.isObject()) *it = QString::fromUtf8(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
    if (json.isArray()) *it = QString::fromUtf8(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact));
  }
  return record;
}

}  // namespace

QFuture<QList<QVariantMap>> TRemoteMessagesAdminRepository::listAll() {
  return m_backend->getRows(kTable, QStringLiteral("start_at"), false);
}

QFuture<QVariantMap> TRemoteMessagesAdminRepository::getById(const QString& id) { return m_backend->getRow(kTable, id); }

QFuture<QVariantMap> TRemoteMessagesAdminRepository::create(const QVariantMap& record) { return m_backend->createRow(kTable, stored(record)); }

QFuture<QVariantMap> TRemoteMessagesAdminRepository::update(const QString& id, const QVariantMap& record) {
  return m_backend->updateRow(stored(record), kTable, {{QStringLiteral("id"), id}}).then([](const std::optional<QVariantMap>& row) {
    // An update that matches no row, for example after a deletion elsewhere, makes the future fail
    // instead of answering an empty row.
    if (!row) throw std::runtime_error("The announcement no longer exists");
    return *row;
  });
}

QFuture<void> TRemoteMessagesAdminRepository::remove(const QString& id) { return m_backend->deleteRow(kTable, id); }

QVariantMap TAnnouncementForm::record() const {
  QStringList platformList = commaList(platforms);
  // Clearing the platforms field does not mean no platform: the list a fresh form starts with is
  // used instead.
  if (platformList.isEmpty()) platformList = TAnnouncementForm().platforms.split(QLatin1Char(','));
  const auto group = [](const QString& roles, const QString& userIds) {
    return QVariantMap{{QStringLiteral("roles"), commaList(roles)}, {QStringLiteral("userIds"), commaList(userIds)}};
  };
  // Empty optional texts and build limits are sent as null. Priority and revision fall back to 0
  // and 1, the same values load uses when a row lacks them, so the two methods must be changed
  // together.
  return {
      {QStringLiteral("content"), QVariantMap{{QStringLiteral("en"), language(enTitle, enBody, enCtaLabel, enCtaUrl)},
                                              {QStringLiteral("de"), language(deTitle, deBody, deCtaLabel, deCtaUrl)}}},
      {QStringLiteral("level"), level},
      {QStringLiteral("presentation"), presentation},
      {QStringLiteral("blocking"), blocking},
      {QStringLiteral("repeat_on_startup"), repeatOnStartup},
      {QStringLiteral("start_at"), textOrNull(startAt)},
      {QStringLiteral("end_at"), textOrNull(endAt)},
      {QStringLiteral("min_app_version"), textOrNull(minAppVersion)},
      {QStringLiteral("max_app_version"), textOrNull(maxAppVersion)},
      {QStringLiteral("min_build"), numberOrNull(minBuild)},
      {QStringLiteral("max_build"), numberOrNull(maxBuild)},
      {QStringLiteral("platforms"), platformList},
      {QStringLiteral("priority"), wholeNumber(priority).value_or(0)},
      {QStringLiteral("show_immediately"), showImmediately},
      {QStringLiteral("dedup_key"), textOrNull(dedupKey)},
      {QStringLiteral("revision"), wholeNumber(revision).value_or(1)},
      {QStringLiteral("audience"), QVariantMap{{QStringLiteral("include"), group(includeRoles, includeUserIds)},
                                               {QStringLiteral("exclude"), group(excludeRoles, excludeUserIds)},
                                               {QStringLiteral("logic"), logic}}},
      {QStringLiteral("is_active"), active},
  };
}

// Fills the form from a stored row. Missing content or audience leaves the matching fields as they
// are, so loading into a form that already holds another announcement could keep some of its
// texts.
void TAnnouncementForm::load(const QVariantMap& row) {
  if (const auto content = objectOf(row.value(QStringLiteral("content")))) {
    loadLanguage(*content, "en", enTitle, enBody, enCtaLabel, enCtaUrl);
    loadLanguage(*content, "de", deTitle, deBody, deCtaLabel, deCtaUrl);
  }
  if (const auto audience = objectOf(row.value(QStringLiteral("audience")))) {
    loadGroup(*audience, "include", includeRoles, includeUserIds);
    loadGroup(*audience, "exclude", excludeRoles, excludeUserIds);
    logic = audience->contains(QStringLiteral("logic")) ? plainText(audience->value(QStringLiteral("logic"))) : QStringLiteral("any");
  }
  level = storedText(row, "level", QStringLiteral("info"));
  // A missing presentation is read as a snackbar on the devices too.
  presentation = storedText(row, "presentation", QStringLiteral("snackbar"));
  const auto flag = [&row](const char* key) { return row.value(QLatin1String(key)); };
  // Blocking and repeating are on only for a real boolean true; a missing value, 1 or "true" reads
  // as off.
  blocking = flag("blocking").typeId() == QMetaType::Bool && flag("blocking").toBool();
  repeatOnStartup = flag("repeat_on_startup").typeId() == QMetaType::Bool && flag("repeat_on_startup").toBool();
  // The opposite default: showing at once and being active are off only for a real boolean false,
  // so a row without these values loads with both on.
  showImmediately = !(flag("show_immediately").typeId() == QMetaType::Bool && !flag("show_immediately").toBool());
  active = !(flag("is_active").typeId() == QMetaType::Bool && !flag("is_active").toBool());
  priority = storedText(row, "priority", QStringLiteral("0"));
  revision = storedText(row, "revision", QStringLiteral("1"));
  startAt = storedText(row, "start_at");
  endAt = storedText(row, "end_at");
  minAppVersion = storedText(row, "min_app_version");
  maxAppVersion = storedText(row, "max_app_version");
  minBuild = storedText(row, "min_build");
  maxBuild = storedText(row, "max_build");
  dedupKey = storedText(row, "dedup_key");
  const QJsonValue stored = QJsonValue::fromVariant(row.value(QStringLiteral("platforms")));
  // Platforms may come in three forms: the JSON text ["ios","web"] shows as ios,web, a plain text
  // is shown as it is, and a real array is joined by the last branch.
  if (stored.isString()) {
    const QJsonDocument document = QJsonDocument::fromJson(stored.toString().toUtf8());
    platforms = document.isArray() ? commaText(document.array()) : stored.toString();
  } else {
    platforms = commaText(stored);
  }
}

// A link in either language is enough; true means the message blocks and neither language offers
// one.
bool TAnnouncementForm::blocksWithoutLink() const {
  return blocking && enCtaUrl.trimmed().isEmpty() && deCtaUrl.trimmed().isEmpty();
}

namespace TAnnouncementChecks {

// No value means the text is accepted. Since record parses with the same helper, an accepted text
// that is not empty is stored as a number and never silently as null.
std::optional<QString> buildNumber(const QString& text) {
  if (text.trimmed().isEmpty() || wholeNumber(text)) return std::nullopt;
  return QStringLiteral("Enter a whole number, or leave it empty");
}

std::optional<QString> link(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  // Strict mode makes QUrl reject malformed text instead of repairing it, so the staff member sees
  // the message.
  const QUrl url(trimmed, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty()) return std::nullopt;
  return QStringLiteral("Enter a link starting with http:// or https://");
}

}  // namespace TAnnouncementChecks
