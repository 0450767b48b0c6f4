// Births from other programs' AAF files: the chart of each record equals the Swiss Ephemeris' at the file's own
// offset (Einstein in Ulm's mean time, Poe at the file's -5:00 rather than New York's zone).
#include <cmath>

#include "astro/chart/chart_data.calculator.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/house_system.h"
#include "astro/chart/luminary_set.h"
#include "engine_support.h"
#include "features/horoscopes/horoscopes.h"
#include "features/import_export/import_export.h"
#include "support/test_support.h"

TEST(AafBirths, TheAscendantOfEachRecordIsTheEphemerisAtTheFilesOwnOffset) {
  const struct {
    const char* record;
    const char* reference;  // universal time at the file's offset
  } cases[] = {
      {"#A93:Einstein,Albert,m,14.3.1879g,11:30,Ulm,D\n#B93:2407332.95139,48n24,10e00,0h40e,0\n#ZNAM:LMT",
       "1879-03-14 10:50 48.4 10.0 P"},
      {"#A93:Poe,Edgar Allan,m,19.01.1809g,01:48,Boston MA,USA\n#B93:2381801.78333,42n21,71w03,05hw00,0",
       "1809-01-19 06:48 42.35 -71.05 P"},
  };
  THoroscopeConfiguration configuration(QStringLiteral("test"), QStringLiteral("Test"));
  chartViewOptions().setHouseSystem(configuration, TTimeHouseSystem::placidus());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    const QList<TAAFData> data = TAAFData::fromAAF(QString::fromUtf8(c.record));
    ASSERT_EQ(data.size(), 1);
    const THoroscope horoscope = horoscopeFromAAF(data[0]);
    const TReferenceBlock& block = referenceBlockAt(QString::fromLatin1(c.reference));
    resetEphemerisState();
    const TChartData chart = TChartDataCalculator::calculateChartData(
        {.dateTime = horoscope.timeStamp(),
         .timezone = horoscope.timezone(),
         .latitude = horoscope.latitude(),
         .longitude = horoscope.longitude(),
         .locationUnknown = horoscope.locationUnknown()},
        configuration,
        {.bodies = TLuminarySet{}});
    ASSERT_TRUE(chart.ascendant);
    EXPECT_NEAR(*chart.ascendant, block.ascendant, 1.0 / 3600) << horoscope.timezone().toStdString();
  }
}
