// The backend's data tables: columns, who owns a row, who may read and write. Adding a table is one entry.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

class TBackend;
struct TCaller;

// timestamp: text kept in one form (UTC, "2024-01-11T11:57:00.000Z"), so that it compares and sorts as a moment.
enum class TColumnType { text, integer, real, boolean, json, timestamp };

enum class TTableAccess {
  owner,                 // rows of the caller only (owner column = the caller's id)
  ownerReadStaffWrite,   // the caller reads own rows, staff read and write all
  publicReadStaffWrite,  // everyone reads, staff write
  parentOwner,           // rows belong to the owner of a row of the parent table
};

struct TColumnDef {
  QString name;
  TColumnType type = TColumnType::text;
};

struct TTableDef {
  QString name;
  QList<TColumnDef> columns;  // besides the text primary key "id"
  TTableAccess access = TTableAccess::owner;
  QString ownerColumn;         // owner kinds: the column that holds the owner's user id
  QStringList uniqueColumns;   // further conflict targets of an upsert
  QString parentTable;         // parentOwner: the table whose row owns this one ...
  QString parentKey;           // ... referenced by this column
  QStringList uniqueIndexes;   // further unique indexes, each an SQL list of columns and expressions
  // Further rules for each written row (before: as stored, none for an insert; after: none for a delete).
  void (*checkWrite)(TBackend&, const TCaller&, const QVariantMap* before, const QVariantMap* after) = nullptr;
  // The rule reads this table itself (a staff member keeps a role of their own): in a write of several rows each
  // row is checked once the rows before it are written. Otherwise all are checked before any is written.
  bool checkSeesEarlierRows = false;
  // Shared by link: anyone reads the rows whose column of this name equals the one value a read names with
  // "eq."; such rows are never listed to others.
  QString shareKey = {};
  // Shared by link through another table's row (named by the share value): a read takes only the rows of that
  // row's owner.
  QString shareOwnerTable = {};
  // The row as a reader other than staff sees it (the sync stream: every reader); none when it is not meant for
  // them. Such readers may not filter or order by `readerColumn`, the column the view rewrites.
  std::optional<QVariantMap> (*readerView)(const QVariantMap& row, const QString& readerId) = nullptr;
  QString readerColumn = {};

  const TColumnDef* column(const QString& columnName) const;
  bool hasColumn(const QString& columnName) const { return columnName == QLatin1String("id") || column(columnName); }
};

// What a row's columns count towards an answer's bound and an account's storage allowance: the characters of each
// text, a fixed share for each number and for the row itself; in SQL (its columns named after the qualifier, e.g.
// "row.") and of a row read.
qint64 storedChars(const TTableDef& table, const QStringList& columns, const QVariantMap& row);
QString storedCharsSql(const TTableDef& table, const QStringList& columns, const QString& qualifier = {});
// Every column of the table's rows, the id first.
QStringList storedColumns(const TTableDef& table);

const QList<TTableDef>& tableRegistry();
const TTableDef* findTable(const QString& name);

// What a column that the databases index (or that names a row) may hold: an index entry has room for a few KiB
// only, so a longer value failed on PostgreSQL where SQLite stored it. Checked before a write reaches either.
enum class TKeyForm {
  free,       // not a key
  id,         // a row's id, its owner's or its parent's: a UUID text, as the program makes them
  time,       // a record time: an ISO-8601 moment the stored form holds (storedMoment)
  shortText,  // a column of a unique index: at most maxKeyTextChars characters
};
constexpr qsizetype maxKeyTextChars = 128;
// The longest text read as a time (nanoseconds and an offset fit).
constexpr qsizetype maxTimeChars = 40;
TKeyForm keyFormOf(const TTableDef& table, const QString& column);
bool hasKeyForm(TKeyForm form, const QString& value);

// A moment in the one form timestamp columns keep ("2024-01-11T11:57:00.000Z"), a time without an offset read as
// UTC and 24:00 as the next midnight; none when the text is no moment PostgreSQL's time stamps take (a date that
// does not exist, an offset past 15:59) or none of years 1 to 9999 in UTC, or is longer than any time.
std::optional<QString> storedMoment(const QString& text);
// As storedMoment, a text that is none kept as it is (the events import's moments before year 1).
QString canonicalTimestamp(const QString& text);
// Whether the text is a moment before year 1 in PostgreSQL's form ("0044-03-15 12:30:05+00 BC").
bool isMomentBeforeYearOne(const QString& text);
