/*
 * Turns AAF text into records and back. Reading gathers one open record at a time: a "#A93:" line
 * closes it and opens the next, other tag lines add to it, and finish() hands over the last;
 * fromAAF() is that loop over a text held whole. Reading and writing share the tag tables, so a
 * tag placed in one of them is both parsed and written, in the manner of its group.
 */
#include "features/import_export/data/aaf_record.model.h"

#include <array>
#include <stdexcept>

#include "core/utils/logger.h"

namespace {

constexpr qsizetype kAafLineLimit = 80;

// Pairs a tag with the member that holds its text, so that one loop can serve a whole group of
// fields through `record.*field`.
struct TAafTag {
  const char* tag;
  QString TAAFRecord::*field;
};

// The order within each table is the order in which toAAF() writes the lines.
const std::array<TAafTag, 2> kAafHeadTags{{{"B93", &TAAFRecord::B93}, {"ZNAM", &TAAFRecord::ZNAM}}};
const std::array<TAafTag, 3> kAafCarriedTags{{{"SRC", &TAAFRecord::SRC}, {"VIA", &TAAFRecord::VIA}, {"ATTRB", &TAAFRecord::ATTRB}}};
const std::array<TAafTag, 6> kAafListTags{{{"LPOS", &TAAFRecord::LPOS},
                                           {"HPOS", &TAAFRecord::HPOS},
                                           {"ASP", &TAAFRecord::ASP},
                                           {"ZPOS", &TAAFRecord::ZPOS},
                                           {"BPOS", &TAAFRecord::BPOS},
                                           {"GVAL", &TAAFRecord::GVAL}}};

QString aafPrefix(const char* tag) { return QLatin1Char('#') + QLatin1String(tag) + QLatin1Char(':'); }

// The value after the tag when the line starts with "#TAG:"; compared in place, as every line is tried
// against each tag.
bool aafTakeValue(const QString& line, const char* tag, QString& value) {
  const QLatin1StringView name(tag);
  // The two added characters are "#" and ":". For "COM" the end is 5: line[4] must be the colon
  // and the value starts at index 5. The size test has to come first, as it keeps the indexing
  // inside the line.
  const qsizetype end = name.size() + 2;
  if (line.size() < end || line[0] != QLatin1Char('#') || line[end - 1] != QLatin1Char(':') ||
      QStringView(line).sliced(1, name.size()) != name)
    return false;
  // Trimming also drops the carriage return that a CRLF file leaves at the end of each line.
  value = line.mid(end).trimmed();
  return true;
}

}  // namespace

QString TAAFRecord::extra(const QString& key) const {
  for (const auto& [k, v] : extras)
    if (k == key) return v;
  return {};
}

QString TAAFRecord::toAAF() const {
  QStringList lines;
  if (!A93.isEmpty()) lines << aafPrefix("A93") + A93;
  for (const TAafTag& t : kAafHeadTags)
    if (!(this->*t.field).isEmpty()) lines << aafPrefix(t.tag) + this->*t.field;
  // A comment "a\n\nb" becomes three lines, the middle one with an empty value; addLine() puts the
  // line feeds back between them.
  if (!COM.isEmpty())
    for (const QString& piece : COM.split(QLatin1Char('\n'))) lines << aafPrefix("COM") + piece;
  for (const TAafTag& t : kAafCarriedTags)
    if (!(this->*t.field).isEmpty()) lines << aafPrefix(t.tag) + this->*t.field;
  for (const TAafTag& t : kAafListTags)
    if (!(this->*t.field).isEmpty()) lines << _splitField(QString::fromLatin1(t.tag), this->*t.field);
  return lines.join(QLatin1Char('\n'));
}

QStringList TAAFRecord::_splitField(const QString& tag, const QString& value) {
  const QString prefix = QLatin1Char('#') + tag + QLatin1Char(':');
  QStringList out;
  QString buffer;
  for (const QString& item : value.split(QLatin1Char(','))) {
    // The line's length if the item joined it, comma included. With "#ASP:" (5) and 70 characters
    // buffered, an item of 4 gives 80 and still fits, while one of 5 gives 81 and starts a new
    // line.
    const qsizetype candidate = prefix.size() + (buffer.isEmpty() ? item.size() : buffer.size() + 1 + item.size());
    // Without the second test an item too long by itself would first write a line holding the bare
    // tag. The comma at a break is not written, as addLine() adds it again.
    if (candidate > kAafLineLimit && !buffer.isEmpty()) {
      out << prefix + buffer;
      buffer = item;
      continue;
    }
    if (!buffer.isEmpty()) buffer += QLatin1Char(',');
    buffer += item;
  }
  if (!buffer.isEmpty()) out << prefix + buffer;
  return out;
}

QList<TAAFRecord> TAAFRecord::fromAAF(const QString& text) {
  QList<TAAFRecord> records;
  TAAFRecordReader reader;
  for (const QString& line : text.split(QLatin1Char('\n')))
    if (auto taken = reader.addLine(line)) records.append(std::move(taken->record));
  // No further "#A93:" follows the last record, so only this call delivers it.
  if (auto taken = reader.finish()) records.append(std::move(taken->record));
  return records;
}

std::optional<TAAFRecordReader::Taken> TAAFRecordReader::addLine(const QString& line) {
  // Counts before any early return, so that skipped lines and those ahead of the first record keep
  // the numbers true to the text.
  ++m_lineNumber;
  try {
    QString value;
    if (aafTakeValue(line, "A93", value)) {
      // Moved out before the slot is filled again. At the first "#A93:" the slot is empty, and so
      // is the answer.
      std::optional<Taken> done = std::move(m_current);
      m_current = Taken{TAAFRecord(), m_lineNumber};
      // The positions point into the extras of the record just closed; kept, they would send the
      // next record's values to wrong or absent entries.
      m_extraAt.clear();
      m_current->record.A93 = value;
      return done;
    }
    // Lines ahead of the first "#A93:" belong to no record and are dropped.
    if (!m_current) return std::nullopt;
    TAAFRecord& record = m_current->record;
    bool done = false;
    for (const TAafTag& t : kAafHeadTags)
      if (aafTakeValue(line, t.tag, value)) record.*t.field = value, done = true;
    if (done) return std::nullopt;
    // Appended in place: a record may carry thousands of these lines.
    if (aafTakeValue(line, "COM", value)) {
      if (!record.COM.isEmpty()) record.COM += QLatin1Char('\n');
      record.COM += value;
      return std::nullopt;
    }
    for (const TAafTag& t : kAafCarriedTags)
      if (aafTakeValue(line, t.tag, value)) record.*t.field = value, done = true;
    if (done) return std::nullopt;
    for (const TAafTag& t : kAafListTags) {
      if (!aafTakeValue(line, t.tag, value)) continue;
      QString& field = record.*t.field;
      // A wrapped list is joined again: "#ASP:1,2" followed by "#ASP:3" gives "1,2,3".
      if (!field.isEmpty()) field += QLatin1Char(',');
      field += value;
      done = true;
    }
    if (done || !line.startsWith(QLatin1Char('#'))) return std::nullopt;
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0) {
      // Counted, and logged once when the text ends: a file may hold millions of them.
      if (m_tagsWithoutColon++ == 0) m_firstTagWithoutColon = m_lineNumber;
      return std::nullopt;
    }
    const QString key = line.left(colon).trimmed();
    const QString extraValue = line.mid(colon + 1).trimmed();
    if (key.isEmpty() || extraValue.isEmpty()) return std::nullopt;
    const auto at = m_extraAt.constFind(key);
    // A repeated key keeps its first place and takes the later value. The hash spares a search
    // through the list for each line.
    if (at != m_extraAt.constEnd()) {
      record.extras[*at].second = extraValue;
    } else {
      m_extraAt.insert(key, record.extras.size());
      record.extras.append({key, extraValue});
    }
  } catch (const std::exception& error) {
    logger().domain().e(QStringLiteral("Error parsing line: ") + line + QStringLiteral(": ") +
                        QString::fromUtf8(error.what()));
  }
  return std::nullopt;
}

std::optional<TAAFRecordReader::Taken> TAAFRecordReader::finish() {
  m_extraAt.clear();
  if (m_tagsWithoutColon > 0) {
    logger().domain().e(QStringLiteral("Skipped %1 tag lines without a colon, the first in line %2")
                            .arg(m_tagsWithoutColon)
                            .arg(m_firstTagWithoutColon));
    m_tagsWithoutColon = 0;
  }
  // Leaves the slot empty, so a second call answers nothing, as does a text without any "#A93:".
  return std::exchange(m_current, std::nullopt);
}
