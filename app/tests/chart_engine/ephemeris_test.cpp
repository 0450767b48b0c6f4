/*
 * Checks the ephemeris layer from the installed data files up to the computed positions. The first
 * group runs the setup in a temporary data directory and looks at which files it copies, what it
 * reports on failure and how a thread opens and closes them. The second group holds Julian days,
 * positions, speeds and cusps against fixed numbers and the swetest blocks. The library's state
 * outlasts a test, so the fixture sets it up again at its end.
 */
#include "astro/sweph/ephemeris.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <swephexp.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <thread>

#include "engine_support.h"
#include "support/test_support.h"
#include "astro/sweph/sweph.h"

namespace {

using ::testing::HasSubstr;

// The real assets, counting the reads.
class CountingLoader : public TAssetLoader {
 public:
  QByteArray load(const QString& key) const override {
    ++loads;
    return TAssetLoader::load(key);
  }
  // Mutable because load is const; atomic so that the count holds when loads come from another
  // thread.
  mutable std::atomic<int> loads = 0;
};

QString errorOf(QFuture<void> future) {
  try {
    waitFor(future).waitForFinished();
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  }
  return {};
}

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test gets its own support directory; afterwards the library reads the program's files again.
class EphemerisSetUp : public ::testing::Test {
 protected:
  void TearDown() override {
    // The temporary directory has to go first: the setup takes its target from the data directory
    // in force, and would otherwise leave the library pointing at a folder about to be deleted.
    m_dataDir.reset();
    waitFor(TSwephSetup().run(ephemerisAssetKeys)).waitForFinished();
  }
  std::optional<TTempDataDir> m_dataDir{std::in_place};
};

TEST_F(EphemerisSetUp, CopiesTheDataFilesOncePerInstallation) {
  auto loader = std::make_shared<CountingLoader>();
  // Each call makes a new setup around the same loader, so nothing is remembered but the files on
  // disk, while the loads add up.
  EXPECT_EQ(errorOf(TSwephSetup(loader).run(ephemerisAssetKeys)), QString());
  const QString directory = m_dataDir->path() + QStringLiteral("/ephe_files");
  EXPECT_EQ(ephemerisDirectory(), directory);
  for (const QString& name : {"seas_18.se1", "semo_18.se1", "sepl_18.se1"})
    EXPECT_EQ(fileBytes(directory + QLatin1Char('/') + name),
              TAssetLoader().load(QStringLiteral("assets/ephe/") + name))
        << name.toStdString();
  EXPECT_EQ(loader->loads, 3);

  // The next start finds every file and copies nothing.
  EXPECT_EQ(errorOf(TSwephSetup(loader).run(ephemerisAssetKeys)), QString());
  EXPECT_EQ(loader->loads, 3);

  // A deleted file is copied again; a changed one is kept as it is.
  QFile::remove(directory + QStringLiteral("/semo_18.se1"));
  QFile changed(directory + QStringLiteral("/sepl_18.se1"));
  ASSERT_TRUE(changed.open(QIODevice::WriteOnly | QIODevice::Truncate));
  changed.write("changed");
  changed.close();
  EXPECT_EQ(errorOf(TSwephSetup(loader).run(ephemerisAssetKeys)), QString());
  // 3 loads from the first run and 1 for the deleted file; the changed file costs none, since
  // being there is enough.
  EXPECT_EQ(loader->loads, 4);
  EXPECT_EQ(fileBytes(directory + QStringLiteral("/semo_18.se1")).size(),
            TAssetLoader().load(QStringLiteral("assets/ephe/semo_18.se1")).size());
  EXPECT_EQ(fileBytes(directory + QStringLiteral("/sepl_18.se1")), QByteArray("changed"));
}

TEST_F(EphemerisSetUp, AFailureNamesTheFileAndIsForgotten) {
  auto loader = std::make_shared<CountingLoader>();
  TSwephSetup setup(loader);
  const QStringList keys = {QStringLiteral("assets/ephe/seas_18.se1"), QStringLiteral("assets/ephe/seplm06.se1")};
  EXPECT_EQ(errorOf(setup.run(keys)), QStringLiteral("Unable to load asset: assets/ephe/seplm06.se1"));
  // The next call starts afresh, and its success is kept for every later call.
  EXPECT_EQ(errorOf(setup.run(ephemerisAssetKeys)), QString());
  // After a success even the list with the bad key returns without an error and without a load:
  // the kept result answers in place of a new run.
  const int loads = loader->loads;
  EXPECT_EQ(errorOf(setup.run(keys)), QString());
  EXPECT_EQ(loader->loads, loads);
}

TEST_F(EphemerisSetUp, ADirectoryThatCannotBeMadeIsAnError) {
  QFile blocker(m_dataDir->path() + QStringLiteral("/ephe_files"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_THAT(errorOf(TSwephSetup().run(ephemerisAssetKeys)).toStdString(),
              HasSubstr("Unable to create the ephemeris directory: " + blocker.fileName().toStdString()));
}

// How many files of the process are open under the directory.
int openFilesUnder(const QString& directory) {
  int count = 0;
  // Each entry in this Linux directory is a link to an open file of the process. Pipes and sockets
  // are dropped by the path check, whose closing slash also keeps out a sibling such as
  // ephe_files2.
  QDirIterator descriptors(QStringLiteral("/proc/self/fd"), QDir::Files | QDir::System);
  while (descriptors.hasNext()) {
    const QString target = QFileInfo(descriptors.next()).symLinkTarget();
    if (target.startsWith(directory + QLatin1Char('/'))) ++count;
  }
  return count;
}

TEST_F(EphemerisSetUp, AFreshThreadReadsTheInstalledFilesAndClosesThemWhenItEnds) {
  ASSERT_EQ(errorOf(TSwephSetup().run(ephemerisAssetKeys)), QString());
  // Resolved to the canonical path because the links under /proc/self/fd name real paths; a
  // temporary folder reached through a symbolic link would match none.
  const QString directory = QFileInfo(ephemerisDirectory()).canonicalFilePath();
  QString fileRead;
  int openWhileRunning = 0;
  double longitude = 0;
  std::thread worker([&] {
    longitude = TEphemeris::getCoordinatesWithSpeed(0, 2451545.0).longitude();
    double start = 0;
    double end = 0;
    int number = 0;
    // Asked on the worker itself, after a calculation, because the library keeps its open files
    // per thread; 0 selects the planet file.
    fileRead = QFileInfo(QString::fromUtf8(swe_get_current_file_data(0, &start, &end, &number))).canonicalFilePath();
    openWhileRunning = openFilesUnder(directory);
  });
  // After join the thread's own cleanup is over and its results can be read without a lock.
  worker.join();
  EXPECT_EQ(fileRead, directory + QStringLiteral("/sepl_18.se1"));
  EXPECT_GT(openWhileRunning, 0);
  EXPECT_NEAR(longitude, 280.368918699, 1e-8);
  EXPECT_EQ(openFilesUnder(directory), 0);
}

TEST(Ephemeris, JulianDayOfTheProlepticGregorianCalendarToTheMinute) {
  // Seconds and milliseconds are dropped: 12:34:56.789 counts as 34 minutes past noon. 4 October
  // lies 11 days before 15 October on this calendar, hence 2299160.5 - 11 = 2299149.5.
  const struct {
    TAstroDateTime universal;
    double julianDay;
  } cases[] = {
      {TAstroDateTime::utc(2000, 1, 1, 12), 2451545.0},
      {TAstroDateTime::utc(2000, 1, 1, 12, 34, 56, 789), 2451545.0 + 34.0 / 1440},
      {TAstroDateTime::utc(1582, 10, 15), 2299160.5},
      // Read on the Gregorian calendar: the Julian 4 October 1582 is 2299159.5.
      {TAstroDateTime::utc(1582, 10, 4), 2299149.5},
      {TAstroDateTime::utc(-4713, 11, 24, 12), 0.0},
      {TAstroDateTime::utc(-43, 3, 15, 12), 1705428.0},
  };
  for (const auto& [universal, julianDay] : cases)
    EXPECT_NEAR(TEphemeris::getJulianDay(universal), julianDay, 1e-9) << universal.toIso8601String().toStdString();
}

TEST(Ephemeris, PositionsSpeedsAndCuspsAgreeWithSwetest) {
  for (const TReferenceBlock& block : referenceBlocks()) {
    SCOPED_TRACE(block.label().toStdString());
    // Starting afresh for each block keeps results free of what an earlier block left in the
    // library.
    resetEphemerisState();
    const double julianDay = referenceJulianDay(block.universalTime);
    for (auto it = block.bodies.cbegin(); it != block.bodies.cend(); ++it) {
      const TEphemerisPosition position = TEphemeris::getCoordinatesWithSpeed(it.key(), julianDay);
      EXPECT_NEAR(position.longitude(), it.value().first, referenceTolerance) << "body " << it.key();
      EXPECT_NEAR(position.longitudeSpeed(), it.value().second, referenceTolerance) << "body " << it.key();
    }
    const QList<double> cusps =
        TEphemeris::getHousePositions(block.houseSystem, julianDay, block.latitude, block.longitude);
    ASSERT_EQ(cusps.size(), 12);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(cusps[i], block.cusps[i], referenceTolerance) << "house " << i + 1;
  }
}

TEST(Ephemeris, ABodyOutsideTheDataFilesRaisesTheLibrarysText) {
  const TReferenceBlock& ancient = referenceBlock(QStringLiteral("-43-03-15"), 'K');
  // The reference must agree that body 15 is missing here, or the expected exception would prove
  // nothing.
  ASSERT_TRUE(ancient.missingBodies.contains(15));
  try {
    TEphemeris::getCoordinatesWithSpeed(15, TEphemeris::getJulianDay(ancient.universalTime));
    FAIL() << "Chiron was computed";
  } catch (const TEphemerisException& error) {
    EXPECT_THAT(error.what(), HasSubstr("Chiron's ephemeris is restricted"));
  }
}

}  // namespace
