// The offline coordinate-to-zone lookup: a raster of zone boundaries (about 1.4 km per cell) in the asset
// "timezone/timezone_boundaries.bin", which tools/timezone/build_boundaries.mjs makes from the boundary data
// of the npm package geo-tz (timezone-boundary-builder, ODbL).
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class TTimeZoneLookup {
 public:
  // Reads a raster file; throws std::runtime_error when it is missing or damaged.
  static TTimeZoneLookup load(const QString& path);
  // The application's raster, read from the assets on first use.
  static const TTimeZoneLookup& instance();

  // The zone id at a coordinate (degrees, north and east positive): the zone of the land or territorial water
  // there, else the nautical zone of the longitude ("Etc/GMT+3" west of Greenwich). Throws
  // std::invalid_argument for a coordinate off the globe.
  QString zoneAt(double latitude, double longitude) const;

  // The zones the raster names (the nautical zones aside).
  const QStringList& zoneIds() const { return m_zones; }
  // The file's preamble: what the data is, its source and its licence.
  const QString& notice() const { return m_notice; }

 private:
  TTimeZoneLookup() = default;

  int m_cellsPerDegree = 0;
  int m_columns = 0;
  QStringList m_zones;  // index 0 is the sea
  QString m_notice;
  std::vector<uint32_t> m_rowStart;  // first run of each row, plus one past the last run
  std::vector<uint16_t> m_runEnd;    // column after each run
  std::vector<uint16_t> m_runZone;
};
