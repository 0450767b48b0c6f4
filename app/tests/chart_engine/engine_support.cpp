/*
 * Supplies the engine tests with what they compare against: swetest's printed positions, parsed
 * from a text file into blocks, and small hand-made charts and configurations. Before any test
 * runs, an environment fills the object registry and sets up the ephemeris. The reference file is
 * read once, at the first request for a block; the lookups by date or by header walk that one list
 * and throw when nothing fits.
 */
#include "engine_support.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <array>
#include <cmath>
#include <stdexcept>

#include "astro/chart/aspect.h"
#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"
#include "support/test_support.h"
#include "astro/sweph/ephemeris.h"
#include "astro/sweph/sweph.h"

namespace {

// Start-up fills the registry and sets up the ephemeris before any chart is computed; so do these tests.
class EngineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    TObject::ensureObjectsInitialized();
    TEphemeris ephemeris;
    waitFor(ephemeris.initialize()).waitForFinished();
  }
};
// Registered while static objects are built, so before the test runner starts; googletest takes
// ownership and deletes the environment.
const auto* const engineEnvironment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

// "YYYY-MM-DD" with an astronomical year of any length ("-43-03-15").
std::array<int, 3> dateFields(const QString& text) {
  // Only a leading minus belongs to the year: "-43-03-15" gives -43, 3 and 15, the other dashes
  // being separators.
  static const QRegularExpression pattern(QStringLiteral("^(-?\\d+)-(\\d+)-(\\d+)$"));
  const QRegularExpressionMatch match = pattern.match(text);
  if (!match.hasMatch()) throw std::runtime_error("Not a date: " + text.toStdString());
  return {match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()};
}

int bodyOfName(const QString& name) {
  static const QMap<QString, int> bodies = {
      {"Sun", 0},           {"Moon", 1},          {"Mercury", 2},      {"Venus", 3},        {"Mars", 4},
      {"Jupiter", 5},       {"Saturn", 6},        {"Uranus", 7},       {"Neptune", 8},      {"Pluto", 9},
      {"mean Node", 10},    {"true Node", 11},    {"mean Apogee", 12}, {"osc. Apogee", 13}, {"Chiron", 15},
      {"Pholus", 16},       {"Ceres", 17},        {"Pallas", 18},      {"Juno", 19},        {"Vesta", 20},
      {"intp. Apogee", 21}, {"intp. Perigee", 22}};
  // Checked first because value() returns 0 for an unknown name, and 0 is the Sun.
  if (!bodies.contains(name)) throw std::runtime_error("Unknown body in the reference: " + name.toStdString());
  return bodies.value(name);
}

// Rows belong to the last "@" line above them, so apart from comments and blank lines the file
// must start with one.
QList<TReferenceBlock> readBlocks() {
  QFile file(QStringLiteral(MERIDOVA_TEST_DATA_DIR "/swe_reference.txt"));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) throw std::runtime_error("swe_reference.txt is missing");
  QList<TReferenceBlock> blocks;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QString line = in.readLine();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    if (line.startsWith(QLatin1Char('@'))) {
      // Split at spaces: date, time, latitude, longitude, house letter. The time may end in
      // seconds; without them 0 is taken.
      const QStringList parts = line.mid(2).split(QLatin1Char(' '));
      TReferenceBlock block;
      const auto [year, month, day] = dateFields(parts[0]);
      const QStringList time = parts[1].split(QLatin1Char(':'));
      block.header = line.mid(2);
      block.universalTime = TAstroDateTime::utc(year, month, day, time[0].toInt(), time[1].toInt(),
                                                time.size() > 2 ? time[2].toInt() : 0);
      block.latitude = parts[2].toDouble();
      block.longitude = parts[3].toDouble();
      block.houseSystem = parts[4].at(0).toLatin1();
      blocks.append(block);
      continue;
    }
    const QStringList fields = line.split(QLatin1Char('\t'));
    TReferenceBlock& block = blocks.last();
    if (fields[0].startsWith(QLatin1String("house "))) {
      // The house number in the row is not read: cusps take the order of the rows, so cusps[0] is
      // house 1 only while the file lists them from 1 up.
      block.cusps.append(fields[1].toDouble());
      continue;
    }
    if (fields[0] == QLatin1String("Ascendant") || fields[0] == QLatin1String("MC")) {
      (fields[0] == QLatin1String("MC") ? block.midheaven : block.ascendant) = fields[1].toDouble();
      continue;
    }
    const int body = bodyOfName(fields[0]);
    const double longitude = fields[1].toDouble();
    const double speed = fields[2].toDouble();
    // swetest prints a body it cannot compute as 0 0 after its error text.
    if (longitude == 0 && speed == 0)
      block.missingBodies.append(body);
    else
      block.bodies.insert(body, {longitude, speed});
  }
  return blocks;
}

}  // namespace

QString TReferenceBlock::label() const {
  return universalTime.toIso8601String() + QLatin1Char(' ') + QString::number(latitude) + QLatin1Char(' ') +
         QString::number(longitude) + QLatin1Char(' ') + QLatin1Char(houseSystem);
}

const QList<TReferenceBlock>& referenceBlocks() {
  // Filled at the first call and kept for the whole run, so references to its blocks stay valid.
  static const QList<TReferenceBlock> blocks = readBlocks();
  return blocks;
}

const TReferenceBlock& referenceBlock(const QString& isoDate, char houseSystem) {
  const auto [year, month, day] = dateFields(isoDate);
  // The time of day is not compared; two blocks of one day and house letter are told apart by
  // referenceBlockAt.
  for (const TReferenceBlock& block : referenceBlocks())
    if (block.universalTime.year() == year && block.universalTime.month() == month &&
        block.universalTime.day() == day && block.houseSystem == houseSystem)
      return block;
  throw std::runtime_error("No reference block for " + isoDate.toStdString());
}

const TReferenceBlock& referenceBlockAt(const QString& header) {
  for (const TReferenceBlock& block : referenceBlocks())
    if (block.header == header) return block;
  throw std::runtime_error("No reference block " + header.toStdString());
}

double referenceJulianDay(const TAstroDateTime& universalTime) {
  // getJulianDay stops at the minute, so the seconds are added as a fraction of a day: 30 seconds
  // are 30 / 86400 = 0.000347.
  return TEphemeris::getJulianDay(universalTime) + universalTime.second() / 86400.0;
}

// A new TSwephSetup each time, because one that has succeeded keeps its result and would not set
// up again.
void resetEphemerisState() { waitFor(TSwephSetup().run(ephemerisAssetKeys)).waitForFinished(); }

THoroscopeConfiguration configurationWithoutOrbs() {
  THoroscopeConfiguration configuration(QStringLiteral("no-orbs"), QStringLiteral("No orbs"));
  for (const TFactor* factor : TFactor::instances())
    for (TChartType type : {TChartType::natal, TChartType::transit, TChartType::solar})
      for (const TAspect* aspect : aspects()) factor->setOrb(configuration, type, *aspect, 0);
  return configuration;
}

TChartData makeChart(const QList<std::pair<const TLuminary*, double>>& longitudes, std::optional<double> firstCusp,
                     const QList<const TLuminary*>& retrograde) {
  TChartData chart;
  for (const auto& [luminary, longitude] : longitudes) {
    chart.planets.insert(luminary, longitude);
    chart.movements.insert(luminary, retrograde.contains(luminary) ? &TMovement::retrograde() : &TMovement::direct());
  }
  if (firstCusp) {
    // Cusps wrap at 360: with the first at 350 the second is 380 - 360 = 20, and the MC, 270 on,
    // is 620 - 360 = 260, equal to cusp 10.
    for (int n = 1; n <= 12; ++n)
      chart.houses.insert(&THouse::getByNumber(n), std::fmod(*firstCusp + 30.0 * (n - 1), 360.0));
    chart.ascendant = *firstCusp;
    chart.midheaven = std::fmod(*firstCusp + 270.0, 360.0);
  }
  return chart;
}
