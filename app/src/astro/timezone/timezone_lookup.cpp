/*
 * Finds the time zone of a coordinate in a run-length coded raster of the globe. load unpacks the
 * file into flat vectors and checks its structure on the way; instance does this once for the
 * program. zoneAt picks a row and a column, searches that row's runs and falls back on seaZone for
 * zone 0.
 */
#include "astro/timezone/timezone_lookup.h"

#include "core/utils/app_paths.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {
// Keeps only a reference, so the byte array must outlive the reader.
class Reader {
 public:
  explicit Reader(const QByteArray& bytes) : m_bytes(bytes) {}

  uint8_t u8() {
    if (m_pos >= m_bytes.size()) fail();
    return uint8_t(m_bytes[m_pos++]);
  }
  uint16_t u16() {
    const uint16_t low = u8();
    return uint16_t(low | (uint16_t(u8()) << 8));
  }
  // Seven bits per byte, lowest group first, high bit set while more follow: 0xAC 0x02 gives 44 +
  // 256 = 300.
  uint32_t varint() {
    uint32_t value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      const uint8_t byte = u8();
      value |= uint32_t(byte & 0x7f) << shift;
      if (!(byte & 0x80)) return value;
    }
    fail();
  }
  QByteArray bytes(int count) {
    if (m_pos + count > m_bytes.size()) fail();
    const QByteArray part = m_bytes.mid(m_pos, count);
    m_pos += count;
    return part;
  }
  bool atEnd() const { return m_pos == m_bytes.size(); }
  [[noreturn]] static void fail() { throw std::runtime_error("The time-zone boundary file is damaged"); }

 private:
  const QByteArray& m_bytes;
  qsizetype m_pos = 0;
};

// Nautical zones are 15 degrees wide, centred on multiples of 15; their names count hours west as positive.
QString seaZone(double longitude) {
  // West becomes positive: -50 gives 3, "Etc/GMT+3"; 20 gives -1, "Etc/GMT-1", the minus coming
  // from the number itself.
  const long band = std::lround(-longitude / 15.0);
  if (band == 0) return QStringLiteral("Etc/GMT");
  return QStringLiteral("Etc/GMT%1%2").arg(band > 0 ? QStringLiteral("+") : QString()).arg(band);
}
}  // namespace

TTimeZoneLookup TTimeZoneLookup::load(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(("Cannot read " + path).toStdString());
  const QByteArray content = file.readAll();
  const qsizetype end = content.indexOf('\0');
  if (end < 0) Reader::fail();
  const QByteArray payload = qUncompress(content.mid(end + 1));
  if (payload.isEmpty()) Reader::fail();

  TTimeZoneLookup lookup;
  lookup.m_notice = QString::fromUtf8(content.left(end)).trimmed();
  Reader in(payload);
  if (in.bytes(4) != "MTZB" || in.u8() != 1) Reader::fail();
  lookup.m_cellsPerDegree = in.u16();
  // At most 180 cells per degree make 64 800 columns, so a column end fits the uint16_t of
  // m_runEnd.
  if (lookup.m_cellsPerDegree == 0 || lookup.m_cellsPerDegree > 180) Reader::fail();
  lookup.m_columns = 360 * lookup.m_cellsPerDegree;
  const int zoneCount = in.u16();
  lookup.m_zones.append(QString());
  for (int i = 0; i < zoneCount; ++i) lookup.m_zones.append(QString::fromLatin1(in.bytes(in.u8())));

  const int rows = 180 * lookup.m_cellsPerDegree;
  lookup.m_rowStart.reserve(rows + 1);
  for (int row = 0; row < rows; ++row) {
    lookup.m_rowStart.push_back(uint32_t(lookup.m_runEnd.size()));
    const uint32_t runs = in.varint();
    uint32_t column = 0;
    for (uint32_t i = 0; i < runs; ++i) {
      column += in.varint();
      const uint32_t zone = in.varint();
      if (column > uint32_t(lookup.m_columns) || zone > uint32_t(zoneCount)) Reader::fail();
      lookup.m_runEnd.push_back(uint16_t(column));
      lookup.m_runZone.push_back(uint16_t(zone));
    }
    // The runs must fill the row exactly; zoneAt relies on this to find a run for every column.
    if (column != uint32_t(lookup.m_columns)) Reader::fail();
  }
  lookup.m_rowStart.push_back(uint32_t(lookup.m_runEnd.size()));
  if (!in.atEnd()) Reader::fail();
  return lookup;
}

const TTimeZoneLookup& TTimeZoneLookup::instance() {
  static const TTimeZoneLookup lookup = load(TAppPaths::asset(QStringLiteral("timezone/timezone_boundaries.bin")));
  return lookup;
}

QString TTimeZoneLookup::zoneAt(double latitude, double longitude) const {
  // Written as negated ranges so that NaN is rejected too.
  if (!(latitude >= -90 && latitude <= 90) || !(longitude >= -180 && longitude <= 180))
    throw std::invalid_argument("Invalid coordinate");
  const int rows = int(m_rowStart.size()) - 1;
  // Rows count from the north pole, columns from 180° west. Latitude -90 and longitude 180 land
  // one past the last cell; the clamp brings them back.
  const int row = std::clamp(int(std::floor((90.0 - latitude) * m_cellsPerDegree)), 0, rows - 1);
  const int column = std::clamp(int(std::floor((longitude + 180.0) * m_cellsPerDegree)), 0, m_columns - 1);
  const auto first = m_runEnd.begin() + m_rowStart[row];
  const auto last = m_runEnd.begin() + m_rowStart[row + 1];
  // A run's end is exclusive, so the first end greater than the column is wanted: with ends 100
  // and 250, column 100 belongs to the second run.
  const auto run = std::upper_bound(first, last, uint16_t(column));
  const uint16_t zone = m_runZone[size_t(run - m_runEnd.begin())];
  return zone == 0 ? seaZone(longitude) : m_zones[zone];
}
