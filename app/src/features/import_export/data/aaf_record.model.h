// One record of an AAF birth-data file as raw field texts, and the file's line format: each record is a group
// of "#TAG:value" lines that starts at "#A93:". What the fields mean is TAAFData's concern.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

class TAAFRecord {
 public:
  QString A93;    // names, date, time and place
  QString B93;    // latitude, longitude and zone offset
  QString ZNAM;   // zone abbreviation or whole hours
  QString COM;    // comment; one "#COM:" line per line
  QString SRC;
  QString VIA;
  QString ATTRB;
  QString LPOS;   // the list fields may span several lines
  QString HPOS;
  QString ASP;
  QString ZPOS;
  QString BPOS;
  QString GVAL;
  // Tags this system does not model, key with its "#", in first-insertion order; never written.
  QList<std::pair<QString, QString>> extras;

  // The value of an extras key, or empty.
  QString extra(const QString& key) const;

  // The record's lines joined by line feeds, without a line feed at the end; empty fields write no line.
  QString toAAF() const;
  // A list field's lines of at most 80 characters (tag included) unless one item alone is longer.
  static QStringList _splitField(const QString& tag, const QString& value);
  // The records of a whole file's text, in file order. Never throws; a line that cannot be read is logged and
  // skipped.
  static QList<TAAFRecord> fromAAF(const QString& text);

  bool operator==(const TAAFRecord&) const = default;
};

// Reads records line by line, for files too large to hold as one text: a record is complete when the next
// "#A93:" line or the end arrives. `line` numbers start at 1.
class TAAFRecordReader {
 public:
  struct Taken {
    TAAFRecord record;
    qint64 line = 0;  // the record's "#A93:" line
  };
  // The record the line completes, if any.
  std::optional<Taken> addLine(const QString& line);
  std::optional<Taken> finish();

 private:
  std::optional<Taken> m_current;
  // Where each extras key of the current record stands in its list.
  QHash<QString, qsizetype> m_extraAt;
  qint64 m_lineNumber = 0;
  qint64 m_tagsWithoutColon = 0;
  qint64 m_firstTagWithoutColon = 0;
};
