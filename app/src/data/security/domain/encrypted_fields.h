// Which columns hold sealed private values: each stored column with the plain column it stands for,
// whose name enters the associated data.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// How a plain column's value is written as text before it is sealed.
enum class TFieldType { string, number, boolean, timestamp };

struct TEncryptedField {
  QString plainColumn;
  QString storedColumn;
  TFieldType type = TFieldType::string;
};

struct TEncryptedTable {
  QString name;
  QList<TEncryptedField> fields;

  // "SELECT id, <stored columns> FROM <table>"
  QString selectStoredColumns() const;
};

class TEncryptedFields {
 public:
  static const TEncryptedTable& horoscopes();
  static const TEncryptedTable& chats();
  static const TEncryptedTable& messages();
  // A message's text and its data (JSON text), as the chat seals and opens them. The data stays out of `tables()`:
  // the guest's device-key backfill would seal an account's older plain data under the device key.
  static const TEncryptedTable& messageWithData();
  // horoscopes, chats, messages
  static const QList<TEncryptedTable>& tables();

  // "<owner>:<table>:<plain column>:<row id>", bound to every sealed value.
  static QString associatedData(const QString& ownerId, const QString& table, const QString& plainColumn,
                                const QString& rowId);
};
