/*
 * Holds the catalogue of data tables and the rules that values in their rows must meet. The table
 * list is built once, on first use, from small builder functions, and lookups then hand out
 * pointers into that one constant list. Key columns get their accepted form from the table's
 * definition, and time values are read in several notations and rewritten as one UTC text. Row
 * sizes are reckoned with the same weights in C++ and as an SQL expression, so a change to one
 * side needs the same change on the other.
 */
#include "table_registry.h"
#include "owner_rules.h"
#include "staff_rules.h"

#include <QDateTime>
#include <QRegularExpression>
#include <cstdlib>

namespace {

using T = TColumnType;

// The type picked by these one-letter builders has effects further down. Integer, real and boolean
// columns count a fixed 8 in the size sums, while text, json and timestamp columns count the
// length of their text. A timestamp column that is asked for as a key must hold a readable moment.
TColumnDef t(const char* name) { return {QString::fromLatin1(name), T::text}; }
TColumnDef i(const char* name) { return {QString::fromLatin1(name), T::integer}; }
TColumnDef r(const char* name) { return {QString::fromLatin1(name), T::real}; }
TColumnDef b(const char* name) { return {QString::fromLatin1(name), T::boolean}; }
TColumnDef j(const char* name) { return {QString::fromLatin1(name), T::json}; }
TColumnDef ts(const char* name) { return {QString::fromLatin1(name), T::timestamp}; }

// The owner column is always user_id, and it has to be listed among the columns as well: keyFormOf
// looks the column up first and would treat a missing one as free. The values are positional, so
// they must follow the field order of TTableDef.
TTableDef owned(const char* name, QList<TColumnDef> columns, QStringList unique = {}) {
  return {QString::fromLatin1(name), std::move(columns), TTableAccess::owner, QStringLiteral("user_id"), std::move(unique), {}, {}, {}};
}

// The uniqueIndexes entries are SQL index expressions rather than plain column names; keyFormOf
// searches them for whole words.
TTableDef shared(const char* name, QList<TColumnDef> columns, QStringList uniqueIndexes = {}) {
  return {QString::fromLatin1(name), std::move(columns), TTableAccess::publicReadStaffWrite, {}, {}, {}, {},
          std::move(uniqueIndexes)};
}

// Takes and returns the definition by value, as the other wrappers do, so they can be nested
// around one table. Without ownerTable, shareOwnerTable keeps its default; the settings tables
// name the table that their key column points to.
TTableDef sharedById(TTableDef table, const char* key, const char* ownerTable = nullptr) {
  table.shareKey = QString::fromLatin1(key);
  if (ownerTable) table.shareOwnerTable = QString::fromLatin1(ownerTable);
  return table;
}

TTableDef readBy(TTableDef table, std::optional<QVariantMap> (*view)(const QVariantMap&, const QString&), const char* column) {
  table.readerView = view;
  table.readerColumn = QString::fromLatin1(column);
  return table;
}

TTableDef checked(TTableDef table, void (*check)(TBackend&, const TCaller&, const QVariantMap*, const QVariantMap*)) {
  table.checkWrite = check;
  return table;
}

// Its rule reads the table itself: the rows of one write are checked one after another.
TTableDef checkedRowByRow(TTableDef table) {
  table.checkSeesEarlierRows = true;
  return table;
}

// The id column is not listed in any table; storedColumns puts it in front. Created_at and
// updated_at are written with t() here but leave as timestamps through the loop at the end,
// whereas other times, such as released_at or the time_stamp of horoscopes, stay plain text unless
// declared with ts().
QList<TTableDef> makeRegistry() {
  QList<TTableDef> tables{
      owned("horoscopes",
            {t("user_id"), t("created_at"), t("updated_at"), t("name"), t("last_name"), t("description"),
             t("time_stamp"), b("time_unknown"), t("location"), b("location_unknown"), t("timezone"), r("latitude"),
             r("longitude"), t("name_enc"), t("last_name_enc"), t("description_enc"), t("time_stamp_enc"),
             t("time_unknown_enc"), t("location_enc"), t("location_unknown_enc"), t("timezone_enc"), t("latitude_enc"),
             t("longitude_enc")}),
      owned("events", {t("user_id"), t("name"), t("description"), b("time_unknown"), b("location_unknown"),
                       t("time_stamp"), t("timezone"), t("location"), r("latitude"), r("longitude"), t("created_at"),
                       t("updated_at")}),
      // The events generator's script upserts on exactly this list.
      shared("public_events", {t("planet_1"), t("planet_2"), t("type"), t("value"), t("description"),
                               ts("time_stamp"), t("created_at"), t("updated_at")},
             {QStringLiteral("planet_1, COALESCE(planet_2, ''), type, value, time_stamp")}),
      // Configurations and themes are imported by others through a link that names their id.
      sharedById(owned("horoscope_configurations", {t("user_id"), t("name"), t("created_at"), t("updated_at")}), "id"),
      sharedById(checked(owned("horoscope_configuration_settings", {t("user_id"), t("configuration_id"), t("setting_key"),
                                                                    t("setting_value"), t("created_at"), t("updated_at")}),
                         checkConfigurationSettingWrite),
                 "configuration_id", "horoscope_configurations"),
      sharedById(owned("horoscope_themes", {t("user_id"), t("name"), b("is_light"), t("created_at"), t("updated_at")}), "id"),
      sharedById(checked(owned("horoscope_theme_settings", {t("user_id"), t("theme_id"), t("setting_key"),
                                                            t("setting_value"), t("created_at"), t("updated_at")}),
                         checkThemeSettingWrite),
                 "theme_id", "horoscope_themes"),
      // One settings row per user, whatever id a device gave it.
      owned("user_settings", {t("user_id"), b("ai_chat_history_enabled"), b("newsletter_subscribed"),
                              t("created_at"), t("updated_at")},
            {QStringLiteral("user_id")}),
      owned("horoscope_filters", {t("user_id"), b("enabled"), j("data"), t("created_at"), t("updated_at"),
                                  t("last_enabled_at")}),
      owned("horoscope_filter_groups", {t("user_id"), t("internal_operator"), t("operator_before"), i("position"),
                                        t("created_at"), t("updated_at")}),
      owned("event_filters", {t("user_id"), b("enabled"), j("data"), t("created_at"), t("updated_at"),
                              t("last_enabled_at")}),
      owned("event_filter_groups", {t("user_id"), t("internal_operator"), t("operator_before"), i("position"),
                                    t("created_at"), t("updated_at")}),
      checked(owned("chats", {t("user_id"), t("initial_horoscope_id"), t("initial_horoscope_type"),
                              t("initial_transit_time"), b("is_temporary"), t("last_active_at"), t("created_at"),
                              t("title"), t("title_enc")}),
              checkChatWrite),
      {QStringLiteral("messages"),
       {t("chat_id"), t("role"), j("data"), i("feedback"), t("created_at"), t("content"), t("content_enc"), t("data_enc")},
       TTableAccess::parentOwner, {}, {}, QStringLiteral("chats"), QStringLiteral("chat_id"), {}},
      shared("app_urls", {t("key"), t("url_en"), t("url_de"), t("description"), b("is_active"), t("created_at"),
                          t("updated_at")}),
      // A staff member keeps an administration role of their own, whatever one write withdraws.
      checkedRowByRow({QStringLiteral("user_roles"), {t("user_id"), t("role"), t("created_at")}, TTableAccess::ownerReadStaffWrite,
                       QStringLiteral("user_id"), {}, {}, {}, {}, checkUserRoleWrite}),
      // Audiences name user ids: others than staff read only the announcements meant for them.
      readBy(shared("remote_messages",
                    {t("content"), t("level"), t("presentation"), b("blocking"), b("repeat_on_startup"), t("start_at"),
                     t("end_at"), t("min_app_version"), t("max_app_version"), i("min_build"), i("max_build"),
                     t("platforms"), i("priority"), b("show_immediately"), t("dedup_key"), i("revision"), t("audience"),
                     b("is_active"), t("created_at"), t("updated_at")}),
             announcementForReader, "audience"),
      shared("app_versions", {t("platform"), t("version"), i("build_number"), t("released_at"), t("release_notes"),
                              t("created_at"), t("updated_at")}),
      // One row per web link to a chart, made by "share-create"; its owner reads it, staff review all.
      {QStringLiteral("chart_shares"),
       {t("user_id"), t("status"), t("expires_at"), t("created_at"), t("updated_at"), j("input"), j("options")},
       TTableAccess::ownerReadStaffWrite, QStringLiteral("user_id"), {}, {}, {}, {}, {}},
      shared("app_requirements", {t("platform"), i("min_required_build"), t("required_at"), i("recommended_build"),
                                  t("created_at"), t("updated_at")}),
  };
  // A row's record times are moments, as the hosted backend's time stamp columns are: a stamp's upload compares
  // them as instants, whatever form their writer gave them.
  for (TTableDef& table : tables)
    for (TColumnDef& column : table.columns)
      if (column.name == QLatin1String("created_at") || column.name == QLatin1String("updated_at")) column.type = T::timestamp;
  return tables;
}

}  // namespace

// Returns nullptr for an unknown name, and for "id" too, since the column lists leave it out;
// callers have to handle id themselves. The pointer lives as long as this definition's column
// list.
const TColumnDef* TTableDef::column(const QString& columnName) const {
  for (const auto& c : columns) {
    if (c.name == columnName) return &c;
  }
  return nullptr;
}

// The local static is initialised once even when several threads arrive together, and it is const,
// so pointers to its tables and columns stay valid while the program runs.
const QList<TTableDef>& tableRegistry() {
  static const QList<TTableDef> tables = makeRegistry();
  return tables;
}

const TTableDef* findTable(const QString& name) {
  for (const auto& table : tableRegistry()) {
    if (table.name == name) return &table;
  }
  return nullptr;
}

namespace {

// PostgreSQL's time stamps take offsets of at most 15:59 either way.
constexpr int kMomentLargestOffsetSeconds = 15 * 3600 + 59 * 60;

}  // namespace

// Normalises the text step by step until Qt's ISO parser can read it, then moves it to UTC. For
// example "2024-05-01 22:00:00-05" becomes "2024-05-01T22:00:00-05:00" and is returned as
// "2024-05-02T03:00:00.000Z". Anything unreadable or out of range gives nullopt, and nothing finer
// than a millisecond is kept.
std::optional<QString> storedMoment(const QString& text) {
  if (text.size() > maxTimeChars) return std::nullopt;
  QString iso = text.trimmed();
  if (iso.size() > 10 && iso[10] == QLatin1Char(' ')) iso[10] = QLatin1Char('T');
  // The colon and two digits required before the sign keep a bare date such as 2024-05-01 from
  // being taken for a time with offset -01.
  static const QRegularExpression shortOffset(QStringLiteral("(:\\d\\d(?:\\.\\d+)?[+-]\\d\\d)$"));
  iso.replace(shortOffset, QStringLiteral("\\1:00"));
  // Without an offset it is universal time, as the hosted backend's sessions read it (never this server's zone).
  if (iso.size() == 10) iso += QStringLiteral("T00:00");
  // Skips the date and its separator, because the hyphens of the date would otherwise look like an
  // offset's sign. This is a view into iso, so it must not be used once iso has been appended to.
  const QStringView time = QStringView(iso).mid(11);
  if (iso.size() > 10 && !time.contains(QLatin1Char('Z'), Qt::CaseInsensitive) && !time.contains(QLatin1Char('+')) &&
      !time.contains(QLatin1Char('-')))
    iso += QLatin1Char('Z');
  // 24:00 is the next midnight, as PostgreSQL reads it; Qt would also take a fraction of a second past it.
  static const QRegularExpression endOfDay(QStringLiteral("^.{10}T24"), QRegularExpression::CaseInsensitiveOption);
  // Accepts 24:00, 24:00:00 and a fraction made of zeros only, followed by a zone or the end;
  // 24:00:00.5 and 24:01 are refused.
  static const QRegularExpression midnight(QStringLiteral("^.{10}T24:00(?::00(?:[.,]0+)?)?(?:Z|[+-]|$)"),
                                           QRegularExpression::CaseInsensitiveOption);
  if (endOfDay.match(iso).hasMatch() && !midnight.match(iso).hasMatch()) return std::nullopt;
  const QDateTime moment = QDateTime::fromString(iso, Qt::ISODateWithMs);
  if (!moment.isValid() || std::abs(moment.offsetFromUtc()) > kMomentLargestOffsetSeconds) return std::nullopt;
  const QDateTime utc = moment.toUTC();
  // Checked after the conversion, since the offset can move the year: 9999-12-31T23:00-05:00 falls
  // in year 10000 in UTC. Four-digit years keep the result at one width, so comparing two results
  // as text also orders them in time.
  if (utc.date().year() < 1 || utc.date().year() > 9999) return std::nullopt;
  return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

// Text that storedMoment refuses comes back unchanged, so the result alone does not prove that it
// is a moment.
QString canonicalTimestamp(const QString& text) { return storedMoment(text).value_or(text); }

// Covers moments that storedMoment refuses for their year, in the form "0044-03-15 12:00:00+01
// BC". Nothing is trimmed or converted here; the answer is only yes or no. Year 0000 fails because
// Qt has no year 0.
bool isMomentBeforeYearOne(const QString& text) {
  static const QRegularExpression bc(
      QStringLiteral("^(\\d{4})-(\\d\\d)-(\\d\\d)(?: (\\d\\d:\\d\\d(?::\\d\\d(?:\\.\\d{1,9})?)?)(?:([+-]\\d\\d)(?::?(\\d\\d))?)?)? BC$"));
  if (text.size() > maxTimeChars) return false;
  const QRegularExpressionMatch m = bc.match(text);
  if (!m.hasMatch()) return false;
  // Qt's years before 1 are PostgreSQL's BC years negated (1 BC is -1), with the same leap years.
  const QDate date(-m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  // The pattern checks only the shape of the time, so QTime has to refuse values such as 25:00.
  const bool timeFits = m.captured(4).isEmpty() || QTime::fromString(m.captured(4), Qt::ISODateWithMs).isValid();
  // The sign is dropped because the limit is the same both ways. An offset of +05:30 gives 5 * 60
  // + 30 = 330 minutes, or 19800 seconds; absent parts count as 0.
  const int offsetMinutes = m.captured(5).mid(1).toInt() * 60 + m.captured(6).toInt();
  return date.isValid() && timeFits && m.captured(6).toInt() < 60 && offsetMinutes * 60 <= kMomentLargestOffsetSeconds;
}

// The order of the tests matters: user_id in user_settings is both owner and unique column and
// must come out as an id, and time_stamp in public_events is part of a unique index but must come
// out as a time, not as short text.
TKeyForm keyFormOf(const TTableDef& table, const QString& column) {
  if (column == QLatin1String("id")) return TKeyForm::id;
  const TColumnDef* def = table.column(column);
  if (!def) return TKeyForm::free;
  if (column == table.ownerColumn || column == table.parentKey) return TKeyForm::id;
  if (def->type == TColumnType::timestamp) return TKeyForm::time;
  if (table.uniqueColumns.contains(column)) return TKeyForm::shortText;
  for (const QString& index : table.uniqueIndexes) {
    // Word boundaries keep planet_1 from matching inside a longer name like planet_10, as digits
    // and underscores count as word characters.
    if (QRegularExpression(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(column))).match(index).hasMatch())
      return TKeyForm::shortText;
  }
  return TKeyForm::free;
}

bool hasKeyForm(TKeyForm form, const QString& value) {
  // Lengths first: nothing else looks at a longer text.
  static const QRegularExpression uuid(QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
  switch (form) {
    case TKeyForm::free: return true;
    // The length test also refuses a UUID followed by a newline, which the pattern's $ alone would
    // let through.
    case TKeyForm::id: return value.size() == 36 && uuid.match(value).hasMatch();
    case TKeyForm::time: return storedMoment(value).has_value();
    case TKeyForm::shortText: return value.size() <= maxKeyTextChars;
  }
  return true;
}

namespace {

constexpr qint64 storedRowShare = 64;
constexpr qint64 storedNumberShare = 8;

// An id is not among the columns, so it falls through to false and is counted as text.
bool storedAsNumber(const TTableDef& table, const QString& column) {
  const TColumnDef* def = table.column(column);
  return def && (def->type == TColumnType::integer || def->type == TColumnType::real || def->type == TColumnType::boolean);
}

}  // namespace

// A row with a 36-character id and one boolean comes to 64 + 36 + 8 = 108. A column absent from
// the row adds 0 if it is text, but still 8 if it is a number.
qint64 storedChars(const TTableDef& table, const QStringList& columns, const QVariantMap& row) {
  qint64 chars = storedRowShare;
  for (const QString& column : columns) chars += storedAsNumber(table, column) ? storedNumberShare : row.value(column).toString().size();
  return chars;
}

// The qualifier is put directly before the quoted name, so it must bring its own dot: "t." gives
// (64 + COALESCE(LENGTH(t."id"), 0) + 8) for an id and one number. COALESCE is needed because a
// single NULL would turn the whole sum into NULL. Column names are inserted without escaping and
// should therefore come from the registry.
QString storedCharsSql(const TTableDef& table, const QStringList& columns, const QString& qualifier) {
  QStringList terms{QString::number(storedRowShare)};
  for (const QString& column : columns)
    terms.append(storedAsNumber(table, column) ? QString::number(storedNumberShare)
                                               : QStringLiteral("COALESCE(LENGTH(%1\"%2\"), 0)").arg(qualifier, column));
  return QLatin1Char('(') + terms.join(QStringLiteral(" + ")) + QLatin1Char(')');
}

QStringList storedColumns(const TTableDef& table) {
  QStringList all{QStringLiteral("id")};
  for (const auto& c : table.columns) all.append(c.name);
  return all;
}
