// AAF as other programs write it: calendar letters after the date, zone offsets without seconds and with the
// direction letter anywhere, the summer-time flag, the file's offset kept where the place's zone disagrees;
// the birthplace's local mean time before standard time; coordinates whose seconds round up to a minute.
#include "astro/dates/date_time.extension.h"
#include "astro/timezone/timezone.h"
#include "features/horoscopes/horoscopes.h"
#include "features/import_export/import_export.h"
#include "support/test_support.h"

TEST(AafOtherWriters, ZoneOffsetsInEveryWritersForm) {
  const QList<std::pair<QString, qint64>> offsets = {
      {"05hw00", -5 * 3600000},     {"10he00", 10 * 3600000},  {"1hE00", 3600000},
      {"0h40e", 40 * 60000},        {"5hW30", -(5 * 3600000 + 30 * 60000)}, {"0h40e:30", (40 * 60 + 30) * 1000},
      {"01he00:00", 3600000},       {"00hw30:00", -30 * 60000},
      {"00he53:28", (53 * 60 + 28) * 1000},
  };
  for (const auto& [text, ms] : offsets) EXPECT_EQ(TAAFData::_aafZoneOffset(text), ms) << text.toStdString();
  TLogCapture log;
  for (const QString bad : {"1x30:00", "aheb:00", "", "1he75"}) EXPECT_FALSE(TAAFData::_aafZoneOffset(bad)) << bad.toStdString();
  EXPECT_TRUE(log.contains("Invalid time zone duration string: "));
}

TEST(AafOtherWriters, CalendarLettersAfterTheDateAreReadAndJulianDatesConverted) {
  const struct {
    const char* date;
    int year, month, day;
  } cases[] = {
      {"19.01.1809g", 1809, 1, 19}, {"14.3.1879G", 1879, 3, 14}, {"14.3.1879j", 1879, 3, 26},
      {"4.10.1582j", 1582, 10, 14}, {"1.3.-500j", -500, 2, 24}, {"29.2.1900j", 1900, 3, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    const QList<TAAFData> data = TAAFData::fromAAF(QStringLiteral("#A93:Doe,Jane,*,%1,11:30,Ulm,*").arg(c.date));
    ASSERT_EQ(data.size(), 1);
    EXPECT_EQ(data[0].dateTime, TAstroDateTime::utc(c.year, c.month, c.day, 11, 30));
  }
  TLogCapture log;
  EXPECT_TRUE(TAAFData::fromAAF("#A93:Doe,Jane,*,29.2.1901j,11:30,Ulm,*").isEmpty());
}

TEST(AafOtherWriters, TheFilesOffsetWinsWhereThePlacesZoneDisagrees) {
  const struct {
    const char* what;
    const char* record;
    const char* zone;
    bool kept;
  } cases[] = {
      // Boston's zone has New York's mean time in 1809; the file says -5:00.
      {"Poe", "#A93:Poe,Edgar Allan,m,19.01.1809g,01:48,Boston MA,USA\n#B93:2381801.78333,42n21,71w03,05hw00,0",
       "UTC -05:00", true},
      // Ulm's own mean time (10 E: +0:40) is the file's offset: the place's zone stays.
      {"Einstein", "#A93:Einstein,Albert,m,14.3.1879g,11:30,Ulm,D\n#B93:2407332.95139,48n24,10e00,0h40e,0\n#ZNAM:LMT",
       "Europe/Berlin", false},
      {"modern, agrees", "#A93:Doe,Jane,*,5.3.1980,7:05,Hamburg,*\n#B93:*,53n33,9e59,1hE00,0", "Europe/Berlin", false},
      // The summer-time flag adds an hour to the standard offset given.
      {"summer flag", "#A93:Doe,Jane,*,5.7.1980,7:05,Hamburg,*\n#B93:*,53n33,9e59,1hE00,1", "Europe/Berlin", false},
      {"summer flag, no summer time then", "#A93:Doe,Jane,*,5.7.1930,7:05,Hamburg,*\n#B93:*,53n33,9e59,1hE00,1",
       "UTC +02:00", true},
      {"without coordinates the offset is the zone", "#A93:Doe,Jane,*,5.3.1980,7:05,Hamburg,*\n#B93:*,*,*,10he00,0",
       "UTC +10:00", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QList<TAAFData> data = TAAFData::fromAAF(QString::fromUtf8(c.record));
    ASSERT_EQ(data.size(), 1);
    EXPECT_EQ(data[0].timeZone, c.zone);
    EXPECT_EQ(data[0].fileOffsetKept, c.kept);
  }
}

TEST(AafOtherWriters, BeforeStandardTimeTheBirthplacesOwnMeanTimeIsUsedAndShown) {
  const TAstroDateTime einstein(1879, 3, 14, 11, 30);
  EXPECT_EQ(getBirthOffset("Europe/Berlin", einstein, 10.0), 40 * 60000);
  EXPECT_EQ(getBirthOffsetString("Europe/Berlin", einstein, 10.0), "LMT +00:40");
  EXPECT_EQ(getBirthOffsetString("Europe/Berlin", einstein, 9.99), "LMT +00:39:58");
  EXPECT_EQ(getBirthOffsetString("America/New_York", TAstroDateTime(1809, 1, 19, 1, 48), -71.05), "LMT -04:44:12");
  EXPECT_EQ(wallClockToUtc(einstein, "Europe/Berlin", 10.0), TAstroDateTime::utc(1879, 3, 14, 10, 50));
  // Before year 1 the same rule.
  EXPECT_EQ(wallClockToUtc(TAstroDateTime(-43, 3, 15, 12, 50), "Europe/Rome", 12.5), TAstroDateTime::utc(-43, 3, 15, 12, 0));
  // Standard time, a fixed offset and an unknown place keep the zone's own offset, written to the minute.
  EXPECT_EQ(getBirthOffsetString("Europe/Berlin", TAstroDateTime(1980, 3, 5, 7, 5), 10.0), "UTC +01:00");
  EXPECT_EQ(getBirthOffsetString("UTC +00:40", einstein, 13.0), "UTC +00:40");
  EXPECT_EQ(getBirthOffsetString("Europe/Berlin", einstein, std::nullopt), "UTC +00:53");
  // The information panel's and the report's time, and the chart subtitle.
  const QLocale en(QLocale::English, QLocale::UnitedStates);
  EXPECT_TRUE(TDateTimeExtension::toTimeString(einstein, "Europe/Berlin", en, 10.0).endsWith("  LMT +00:40"));
  EXPECT_TRUE(TDateTimeExtension::toDateTimeString(einstein, "Europe/Berlin", en, 10.0).endsWith("  LMT +00:40"));
}

TEST(AafOtherWriters, ExportedSecondsThatRoundToSixtyCarry) {
  EXPECT_EQ(TAAFData::decimalToAafLatitude(34.05), "34n03");
  EXPECT_EQ(TAAFData::decimalToAafLatitude(10.49999), "10n30");
  EXPECT_EQ(TAAFData::decimalToAafLongitude(-118.2499999), "118w15");
  EXPECT_EQ(TAAFData::decimalToAafLongitude(12.9999999), "13e00");
  EXPECT_EQ(TAAFData::decimalToAafLatitude(-33.8688), "33s52:08");
}

TEST(AafOtherWriters, AnLmtBirthGoesOutInTheBirthplacesMeanTimeAndComesBackTheSame) {
  THoroscope einstein = horoscopeFromAAF(TAAFData::fromAAF(
      "#A93:Einstein,Albert,m,14.3.1879g,11:30,Ulm,D\n#B93:2407332.95139,48n24,10e00,0h40e,0\n#ZNAM:LMT")[0]);
  const TAAFRecord record = horoscopeToAAFRecord(einstein);
  EXPECT_TRUE(record.B93.contains(",00he40:00,")) << record.B93.toStdString();
  const QList<TAAFData> back = TAAFData::fromAAF(record.toAAF());
  ASSERT_EQ(back.size(), 1);
  EXPECT_EQ(back[0].timeZone, "Europe/Berlin");
  EXPECT_FALSE(back[0].fileOffsetKept);
}
