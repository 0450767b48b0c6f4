/*
 * Describes the sealed columns of each table once, so that sealing, opening and querying agree on
 * column names and on the text bound to each value. The tables are built on first use and live
 * until the program ends, which lets callers keep references to them.
 */
#include "data/security/domain/encrypted_fields.h"

namespace {

// The stored name is derived from the plain one: "last_name" is kept in "last_name_enc".
TEncryptedField field(const char* plain, TFieldType type = TFieldType::string) {
  const QString column = QString::fromLatin1(plain);
  return {column, column + QStringLiteral("_enc"), type};
}

}  // namespace

// For chats this gives "SELECT id, title_enc FROM chats". The id comes along because the
// associated data needs it.
QString TEncryptedTable::selectStoredColumns() const {
  QStringList columns{QStringLiteral("id")};
  for (const auto& f : fields) columns << f.storedColumn;
  return QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + name;
}

const TEncryptedTable& TEncryptedFields::horoscopes() {
  // `THoroscopeSealer::seal()` matches these plain names one by one; a name added here but not
  // there is sealed as absent.
  static const TEncryptedTable table{QStringLiteral("horoscopes"),
                                     {field("name"), field("last_name"), field("description"), field("location"),
                                      field("timezone"), field("time_stamp", TFieldType::timestamp),
                                      field("latitude", TFieldType::number), field("longitude", TFieldType::number),
                                      field("time_unknown", TFieldType::boolean),
                                      field("location_unknown", TFieldType::boolean)}};
  return table;
}

const TEncryptedTable& TEncryptedFields::chats() {
  static const TEncryptedTable table{QStringLiteral("chats"), {field("title")}};
  return table;
}

const TEncryptedTable& TEncryptedFields::messages() {
  static const TEncryptedTable table{QStringLiteral("messages"), {field("content")}};
  return table;
}

const TEncryptedTable& TEncryptedFields::messageWithData() {
  static const TEncryptedTable table{QStringLiteral("messages"), {field("content"), field("data")}};
  return table;
}

const QList<TEncryptedTable>& TEncryptedFields::tables() {
  static const QList<TEncryptedTable> all{horoscopes(), chats(), messages()};
  return all;
}

QString TEncryptedFields::associatedData(const QString& ownerId, const QString& table, const QString& plainColumn,
                                         const QString& rowId) {
  // Title of chat c7 owned by u1: "u1:chats:title:c7". Values already stored open only with
  // exactly this text, so its order and separators must not change.
  return ownerId + QLatin1Char(':') + table + QLatin1Char(':') + plainColumn + QLatin1Char(':') + rowId;
}
