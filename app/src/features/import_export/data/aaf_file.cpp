#include "features/import_export/data/aaf_file.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentMap>
#include <optional>
#include <array>
#include <mutex>
#include <stdexcept>

#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/import_export/data/aaf_record.model.h"

namespace {

// Windows-1252's characters for 0x80..0x9F; zero where it defines none.
constexpr std::array<char16_t, 32> kWindows1252High{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

constexpr qint64 kAafProgressEvery = 256 * 1024;
// Records decoded together: enough to share among the pool's threads, few enough to hold.
constexpr qsizetype kAafDecodeBatch = 2048;

struct TAAFDecodedRecord {
  TAAFRecordReader::Taken taken;
  std::optional<TAAFData> data;
  std::exception_ptr error;
};

}  // namespace

QString decodeWindows1252(QByteArrayView bytes) {
  QString text(bytes.size(), Qt::Uninitialized);
  QChar* out = text.data();
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    const char16_t high = byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : 0;
    *out++ = QChar(high ? high : char16_t(byte));
  }
  return text;
}

namespace {

[[noreturn]] void aafFileFailed(const QString& path, const QFile& file) {
  throw std::runtime_error(("Cannot read " + path + ": " + file.errorString()).toStdString());
}

// Whether the whole file is UTF-8, read in pieces (a character split between two pieces is still one); absent
// when `goOn` answers false between two pieces.
std::optional<bool> aafFileIsUtf8(QFile& file, const QString& path, const std::function<bool()>& goOn) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  while (!file.atEnd()) {
    if (!goOn()) return std::nullopt;
    const QByteArray piece = file.read(1 << 20);
    if (piece.isEmpty() && file.error() != QFileDevice::NoError) aafFileFailed(path, file);
    const QString ignored = decoder.decode(piece);
    if (decoder.hasError()) return false;
  }
  if (!file.seek(0)) aafFileFailed(path, file);
  return true;
}

}  // namespace

bool TAAFFileReader::read(const QString& path, TAAFReadSummary& summary, const std::function<void(TAAFData&&)>& take,
                          const Progress& progress) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) aafFileFailed(path, file);
  const qint64 total = file.size();
  const QString fileName = QFileInfo(path).fileName();
  const std::optional<bool> utf8 = aafFileIsUtf8(file, path, [&] { return !progress || progress(0, total); });
  if (!utf8) return false;
  const bool windows1252 = !*utf8;
  if (windows1252) {
    if (!file.seek(0)) aafFileFailed(path, file);
    summary.windows1252Files << fileName;
    logger().domain().i(QStringLiteral("Reading as Windows-1252: ") + path);
  }
  TAAFRecordReader reader;
  // Records are decoded a batch at a time on the global pool (this thread taking part), and handed on in
  // the file's order: decoding (dates, zones, the zone at the coordinates) is most of a large file's reading.
  QList<TAAFDecodedRecord> batch;
  const auto takeBatch = [&] {
    // The pool hands the records back through Qt's own waits, which ThreadSanitizer cannot see; a lock of ours
    // after each record shows it the hand-off (uncontended, it costs nothing beside a record's decoding).
    std::mutex decoded;
    QtConcurrent::blockingMap(batch, [&decoded](TAAFDecodedRecord& record) {
      try {
        record.data = TAAFData::fromRecord(record.taken.record);
      } catch (...) {
        record.error = std::current_exception();
      }
      const std::lock_guard lock(decoded);
    });
    { const std::lock_guard lock(decoded); }
    for (TAAFDecodedRecord& record : batch) {
      ++summary.read;
      if (record.data) {
        try {
          const bool offsetKept = record.data->fileOffsetKept;
          take(std::move(*record.data));
          if (offsetKept) ++summary.fileOffsets;
          continue;
        } catch (...) {
          record.error = std::current_exception();
        }
      }
      const QString reason = errorText(record.error);
      logger().domain().e(QStringLiteral("Error processing AAF record: ") + reason);
      ++summary.skipped;
      if (summary.firstSkipped.size() < TAAFReadSummary::kShownSkipped)
        summary.firstSkipped.append(
            {fileName, record.taken.line, QStringLiteral("#A93:") + record.taken.record.A93, reason});
    }
    batch.clear();
  };
  const auto decodeRecord = [&](std::optional<TAAFRecordReader::Taken> taken) {
    if (!taken) return;
    batch.append({std::move(*taken), std::nullopt, nullptr});
    if (batch.size() >= kAafDecodeBatch) takeBatch();
  };
  qint64 nextReport = 0;
  bool first = true;
  while (!file.atEnd()) {
    QByteArray bytes = file.readLine();
    if (bytes.isEmpty() && file.error() != QFileDevice::NoError) aafFileFailed(path, file);
    if (first && bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    first = false;
    if (bytes.endsWith('\n')) bytes.chop(1);
    decodeRecord(reader.addLine(windows1252 ? decodeWindows1252(bytes) : QString::fromUtf8(bytes)));
    if (file.pos() >= nextReport) {
      nextReport = file.pos() + kAafProgressEvery;
      if (progress && !progress(file.pos(), total)) return false;
    }
  }
  decodeRecord(reader.finish());
  takeBatch();
  if (progress) progress(total, total);
  return true;
}
