// Reading AAF files of any size: line by line, in UTF-8 or, for older writers, Windows-1252, with what was
// read, skipped (the first few with their line and reason) and kept at the file's own offset.
#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "features/import_export/data/aaf_data.model.h"

// A record left out, with the line of its "#A93:" (from 1), that line's text and why.
struct TAAFSkippedRecord {
  QString file;
  qint64 line = 0;
  QString text;
  QString reason;
  bool operator==(const TAAFSkippedRecord&) const = default;
};

struct TAAFReadSummary {
  static constexpr qsizetype kShownSkipped = 5;

  qsizetype read = 0;     // records found
  qsizetype skipped = 0;  // of those, not readable
  qsizetype fileOffsets = 0;  // kept at the file's offset (TAAFData::fileOffsetKept)
  QStringList windows1252Files;
  QList<TAAFSkippedRecord> firstSkipped;  // at most kShownSkipped

  bool operator==(const TAAFReadSummary&) const = default;
};

// Windows-1252 bytes as text (the bytes it leaves undefined as their Latin-1 characters).
QString decodeWindows1252(QByteArrayView bytes);

class TAAFFileReader {
 public:
  // `progress` gets the bytes read so far and the file's size now and then; it answers false to stop.
  using Progress = std::function<bool(qint64 done, qint64 total)>;

  // Every readable record of the file, in order, handed to `take`. Throws when the file cannot be opened or
  // read; answers false when stopped.
  static bool read(const QString& path, TAAFReadSummary& summary, const std::function<void(TAAFData&&)>& take,
                   const Progress& progress = {});
};
