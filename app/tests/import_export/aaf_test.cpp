// The AAF text format and its field conversions: list fields split at 80 characters, records read back from
// lines, coordinates, offsets and zones in both directions, a file written by hand, a large file read in order, and
// horoscopes that go out and come back unchanged.
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <limits>

#include "astro/timezone/timezone.h"
#include "features/horoscopes/horoscopes.h"
#include "features/import_export/import_export.h"
#include "support/test_support.h"

namespace {

// Tests reading and writing AAF from the raw lines up to whole horoscopes. TAAFRecord holds a
// record's fields as text, TAAFData the values decoded from them, and horoscopeFromAAF and
// horoscopeToAAFRecord lead to and from THoroscope, so a change in splitting or number conversion
// shows in a lower test as well as in the round trip. TAAFFileReader takes a path instead of a
// text, hands readable records to a callback and counts the rest in a summary. A log capture has
// to exist before the call whose messages it checks.
QString aafFixture(const char* name) {
  QFile file(QStringLiteral(MERIDOVA_TEST_DATA_DIR "/") + QLatin1String(name));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// Item i repeats the digit i % 10, so a lost or swapped item is visible: aafDigits(3, 2) gives
// 00,11,22. The text is count * length + count - 1 characters long, 109 for ten items of ten
// digits.
QString aafDigits(int count, int length) {
  QStringList items;
  for (int i = 0; i < count; ++i) items << QString(length, QChar('0' + i % 10));
  return items.join(',');
}

}  // namespace

TEST(AafRecord, ListFieldsSplitAtEightyCharactersAndReadBackWhole) {
  struct Case {
    const char* what;
    QString value;
    QStringList lines;
  };
  const QString item74 = QString(74, 'x');  // "#LPOS:" + 74 = 80
  const QString item100 = QString(100, 'y');
  // Six items of ten digits take 65 characters with their commas, 71 with the tag; a seventh would
  // make 82, so it starts the second line. mid(66) skips those 65 characters and the comma at the
  // break, which is not written. An item is not cut, even when it alone exceeds the limit.
  const QList<Case> cases = {
      {"ten items of ten digits", aafDigits(10, 10),
       {"#LPOS:" + aafDigits(6, 10), "#LPOS:" + aafDigits(10, 10).mid(66)}},
      {"exactly 80 stays", item74, {"#LPOS:" + item74}},
      {"81 starts a second line", item74 + ",z", {"#LPOS:" + item74, "#LPOS:z"}},
      {"a long item stands alone", "a," + item100 + ",b", {"#LPOS:a", "#LPOS:" + item100, "#LPOS:b"}},
      {"leading empty items vanish, inner ones stay", ",,a,,b,", {"#LPOS:a,,b,"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TAAFRecord::_splitField("LPOS", c.value), c.lines);
    TAAFRecord record;
    // Reading starts a record at its A93 line, so without this value the LPOS lines would belong
    // to none.
    record.A93 = "a";
    record.LPOS = c.value;
    const QList<TAAFRecord> back = TAAFRecord::fromAAF(record.toAAF());
    ASSERT_EQ(back.size(), 1);
    // The reader puts back the comma dropped at a line break, so the value returns whole except
    // for the empty items at its front: ,,a,,b, comes back as a,,b, with its trailing comma. The
    // copy is needed because remove changes the string in place.
    EXPECT_EQ(back[0].LPOS, QString(c.value).remove(QRegularExpression("^,+")));
  }
}

TEST(AafRecord, WritesFieldsInOrderAndReadsEveryLineKind) {
  TAAFRecord record;
  record.A93 = "Doe,Jane,*,5.3.1980,7:05,Hamburg,*";
  record.B93 = "*,53n33,9e59,01he00:00,*";
  record.ZNAM = "CET";
  record.COM = "first\n second \nthird";
  record.SRC = "src";
  record.GVAL = "1,2";
  record.extras = {{"#X", "never written"}};
  // The extras are left out, and each line of COM gets its own tag. Spaces around a comment line
  // are written as they are and trimmed on reading.
  EXPECT_EQ(record.toAAF(), "#A93:Doe,Jane,*,5.3.1980,7:05,Hamburg,*\n#B93:*,53n33,9e59,01he00:00,*\n#ZNAM:CET\n"
                            "#COM:first\n#COM: second \n#COM:third\n#SRC:src\n#GVAL:1,2");

  TLogCapture log;
  const QString text = "#B93:before any record\n" + record.toAAF() +
                       "\n#FOO: bar\n#FOO:baz\n#EMPTY:\n#NOCOLON\n#com:lower\n#B93:*,1n00,2e00,00he00:00,*\n"
                       "plain text\n#A93:second";
  QList<TAAFRecord> records = TAAFRecord::fromAAF(text);
  ASSERT_EQ(records.size(), 2);
  EXPECT_EQ(records[0].COM, "first\nsecond\nthird");
  EXPECT_EQ(records[0].B93, "*,1n00,2e00,00he00:00,*");  // the second B93 replaces the first
  // Tags are compared with their case, so #com is an unknown tag and not a comment. #FOO keeps its
  // later value, and #EMPTY, having no value, leaves no entry.
  EXPECT_EQ(records[0].extras, (QList<std::pair<QString, QString>>{{"#FOO", "baz"}, {"#com", "lower"}}));
  EXPECT_EQ(records[1].A93, "second");
  EXPECT_TRUE(log.contains("Skipped 1 tag lines without a colon, the first in line 13"));

  // CR LF reads like LF; a leading empty comment line is lost.
  QString crlf = text;
  EXPECT_EQ(TAAFRecord::fromAAF(crlf.replace("\n", "\r\n")), records);
  EXPECT_EQ(TAAFRecord::fromAAF("#A93:a\n#COM:\n#COM:x").first().COM, "x");
  EXPECT_TRUE(TAAFRecord::fromAAF("").isEmpty());
  EXPECT_TRUE(TAAFRecord::fromAAF("no records\n#B93:x").isEmpty());

  // Each record keeps its own tags, in their first order with their last values.
  const QList<TAAFRecord> two = TAAFRecord::fromAAF("#A93:one\n#X:1\n#Y:2\n#X:3\n#A93:two\n#Y:4\n#X:5\n#Y:6");
  ASSERT_EQ(two.size(), 2);
  EXPECT_EQ(two[0].extras, (QList<std::pair<QString, QString>>{{"#X", "3"}, {"#Y", "2"}}));
  EXPECT_EQ(two[1].extras, (QList<std::pair<QString, QString>>{{"#Y", "6"}, {"#X", "5"}}));
}

// A file of tag lines without a colon is logged once with their count, not once per line.
TEST(AafRecord, TagLinesWithoutAColonAreCountedAndLoggedOnce) {
  QString text = "#NOCOLON before any record\n#A93:a,b,*,1.1.2000,10:00,x,*\n";
  for (int i = 0; i < 1000; ++i) text += "#NOCOLON " + QString::number(i) + "\n";
  text += "#X:1\n#A93:c,d,*,2.1.2000,10:00,y,*\n#ALSO NONE";
  TLogCapture log;
  const QList<TAAFRecord> records = TAAFRecord::fromAAF(text);
  ASSERT_EQ(records.size(), 2);
  EXPECT_EQ(records[0].extras, (QList<std::pair<QString, QString>>{{"#X", "1"}}));
  const QStringList logged = log.lines().filter("colon");
  EXPECT_EQ(logged.size(), 1) << logged.join('\n').toStdString();
  EXPECT_TRUE(log.contains("Skipped 1001 tag lines without a colon, the first in line 3"));
  EXPECT_FALSE(log.contains("Error parsing line"));

  // Reading a file, too.
  QTemporaryDir dir;
  const QString path = dir.filePath("no-colons.aaf");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text.toUtf8());
  // Closing writes out what QFile still buffers; the reader opens the file by its path.
  file.close();
  TLogCapture fileLog;
  TAAFReadSummary summary;
  ASSERT_TRUE(TAAFFileReader::read(path, summary, [](TAAFData&&) {}));
  EXPECT_EQ(summary.read, 2);
  EXPECT_EQ(fileLog.lines().filter("colon").size(), 1);
  EXPECT_TRUE(fileLog.contains("Skipped 1001 tag lines without a colon, the first in line 3"));
}

TEST(AafData, CoordinatesAndOffsetsInBothDirections) {
  // Degrees are not padded, minutes and seconds have two digits, and seconds that come to zero are
  // left out. For 33.8688 the fraction is 52.128 minutes, and 0.128 minutes is 7.68 seconds,
  // rounded to 08.
  EXPECT_EQ(TAAFData::decimalToAafLatitude(52.5), "52n30");
  EXPECT_EQ(TAAFData::decimalToAafLatitude(-33.8688), "33s52:08");
  EXPECT_EQ(TAAFData::decimalToAafLongitude(13.405), "13e24:18");
  EXPECT_EQ(TAAFData::decimalToAafLongitude(-0.1275), "0w07:39");
  EXPECT_EQ(TAAFData::decimalToAafLatitude(0), "0n00");
  // Negative zero must not take the letter s.
  EXPECT_EQ(TAAFData::decimalToAafLatitude(-0.0), "0n00");

  // Offsets have two-digit hours and keep their seconds even at zero. The letter carries the sign,
  // which -1800000 needs because its hour is 00. The rest below a second is dropped, so 999 ms is
  // 00he00:00.
  const QList<std::pair<qint64, QString>> offsets = {{3600000, "01he00:00"},   {-18000000, "05hw00:00"},
                                                     {19800000, "05he30:00"},  {-1800000, "00hw30:00"},
                                                     {999, "00he00:00"}};
  for (const auto& [ms, text] : offsets) EXPECT_EQ(TAAFData::offsetMsToAafTimeZone(ms), text) << ms;

  EXPECT_DOUBLE_EQ(*TAAFData::_aafCoordsToDecimal("53N33"), 53.55);
  EXPECT_NEAR(*TAAFData::_aafCoordsToDecimal("33s52:08"), -33.8689, 1e-4);
  EXPECT_NEAR(*TAAFData::_aafCoordsToDecimal("9e59"), 9.9833, 1e-4);
  TLogCapture log;
  EXPECT_FALSE(TAAFData::_aafCoordsToDecimal("abc"));
  EXPECT_TRUE(log.contains("Error converting DMS to decimal: "));

  EXPECT_EQ(TAAFData::_timeZoneDurationStringToOffset("01he00:00"), 3600000);
  EXPECT_EQ(TAAFData::_timeZoneDurationStringToOffset("05hw30:00"), -(5 * 3600000 + 30 * 60000));
  EXPECT_EQ(TAAFData::_timeZoneDurationStringToOffset("1he30"), 5400000);
  // A text that cannot be read gives 0, which the caller cannot tell from a true zero offset.
  EXPECT_EQ(TAAFData::_timeZoneDurationStringToOffset("1x30:00"), 0);
  EXPECT_EQ(TAAFData::_timeZoneDurationStringToOffset("aheb:00"), 0);
}

// Coordinates off the globe go out as unknown ("*") rather than as degrees cast out of range, and a file's
// coordinate off the globe or no number reads as unknown.
TEST(AafData, CoordinatesOffTheGlobeAreUnknownBothWays) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 180.5 lies just past the widest range. nan is neither above nor below a limit, so a check
  // written only as "greater than the limit" would let it through to the cast.
  for (double value : {1e30, -1e30, 1e19, 10000.0, 180.5, nan, std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(TAAFData::decimalToAafLatitude(value), "*") << value;
    EXPECT_EQ(TAAFData::decimalToAafLongitude(value), "*") << value;
    EXPECT_EQ(TAAFData::_decimalToAafCoord(QLatin1Char('n'), value), "*") << value;
  }
  EXPECT_EQ(TAAFData::decimalToAafLatitude(90.5), "*");
  // 90.5 is past the pole but a valid longitude, so each direction needs its own limit; 180 itself
  // is still allowed.
  EXPECT_EQ(TAAFData::decimalToAafLongitude(90.5), "90e30");
  EXPECT_EQ(TAAFData::decimalToAafLongitude(-180), "180w00");

  // A horoscope that holds such values (made in memory; a stored row reads them as 0) goes out without them.
  const THoroscope offTheGlobe({.name = "Far", .timeStamp = TAstroDateTime(1990, 1, 1, 12, 0),
                                .timezone = "Etc/UTC", .latitude = 1e30, .longitude = 10000});
  // locationUnknown is not set here, so the values alone must turn both fields into stars; the
  // offset is still written.
  EXPECT_EQ(horoscopeToAAFRecord(offTheGlobe).B93, "*,*,*,00he00:00,*");

  TLogCapture log;
  const QString head = "#A93:a,b,*,1.1.2000,10:00,x,*\n";
  // 90n00:01 is one second of arc past the pole, so minutes and seconds count in the range check,
  // not just the degrees.
  for (const char* b93 : {"#B93:*,nan,10e00,00he00:00,*", "#B93:*,1000000000000000000000000000000n00,10e00,00he00:00,*",
                          "#B93:*,90n00:01,10e00,00he00:00,*", "#B93:*,10n00,inf,00he00:00,*",
                          "#B93:*,10n00,10000e00,00he00:00,*"}) {
    const QList<TAAFData> data = TAAFData::fromAAF(head + b93);
    ASSERT_EQ(data.size(), 1) << b93;
    // One missing coordinate is enough: 10n00 beside inf may still be read by itself, but the
    // horoscope must then have no location.
    EXPECT_FALSE(data[0].latitude && data[0].longitude) << b93;
    EXPECT_TRUE(horoscopeFromAAF(data[0]).locationUnknown()) << b93;
  }
}

TEST(AafData, TheZoneComesFromTheFileTheAbbreviationOrTheCoordinates) {
  const TAstroDateTime winter = TAstroDateTime::utc(1980, 1, 15, 12, 0);
  const std::optional<double> berlinLat = 52.52, berlinLng = 13.405, parisLat = 48.8566, parisLng = 2.3522;
  struct Case {
    const char* what;
    std::optional<double> lat, lng;
    std::optional<QString> zoneId;
    qint64 offset;
    QString znam;
    QString zone;
  };
  // The order of the sources is a known zone id, then ZNAM, then the coordinates, then the offset.
  // CET therefore gives Europe/Paris at Paris but Europe/Berlin at Berlin, both being on it in
  // January, and the number 2 outranks Berlin's coordinates. In the last case the latitude is
  // missing, so no place can be looked up and the offset 0 makes the zone.
  const QList<Case> cases = {
      {"a known zone id wins", berlinLat, berlinLng, "Europe/Vienna", 0, "cet", "Europe/Vienna"},
      {"a nautical zone id wins", berlinLat, berlinLng, "Etc/GMT-14", 0, "cet", "Etc/GMT-14"},
      {"universal time by its id", std::nullopt, std::nullopt, "Etc/UTC", 0, "EST", "Etc/UTC"},
      {"the sea's zone keeps the abbreviation's offset", 0.0, 1.0, std::nullopt, 0, "UTC", "Etc/GMT"},
      {"an unknown zone id falls through", std::nullopt, std::nullopt, "Mars/Olympus", 0, "EST", "America/New_York"},
      {"a zone id of the database without a region", berlinLat, berlinLng, "EST5EDT", 0, "cet", "EST5EDT"},
      {"a folder of the database is no zone", berlinLat, berlinLng, "Europe", 0, "cet", "Europe/Berlin"},
      {"a bare city is no zone", std::nullopt, std::nullopt, "Berlin", 0, "EST", "America/New_York"},
      {"abbreviation in any case", berlinLat, berlinLng, std::nullopt, 0, "cet", "Europe/Berlin"},
      {"abbreviation of the place's own zone", parisLat, parisLng, std::nullopt, 3600000, "CET", "Europe/Paris"},
      {"abbreviation without coordinates", std::nullopt, std::nullopt, std::nullopt, 0, "JST", "Asia/Tokyo"},
      {"whole hours", berlinLat, berlinLng, std::nullopt, 0, "2", "UTC +02:00"},
      {"negative hours", std::nullopt, std::nullopt, std::nullopt, 0, "-5", "UTC -05:00"},
      {"our own fixed offset", berlinLat, berlinLng, std::nullopt, 0, "UTC +05:30", "UTC +05:30"},
      {"unknown abbreviation, coordinates", parisLat, parisLng, std::nullopt, 0, "XYZ", "Europe/Paris"},
      {"unknown abbreviation, no coordinates", std::nullopt, std::nullopt, std::nullopt, -18000000, "XYZ", "UTC -05:00"},
      {"nothing at all", std::nullopt, berlinLng, std::nullopt, 0, "", "UTC +00:00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TAAFData::_getTimeZone(c.lat, c.lng, c.zoneId, c.offset, c.znam, winter), c.zone) << c.what;
}

// Each of these used to store a zone no horoscope could open ("UTC -193:02", "UTC +596:00", "UTC +100:39",
// "UTC +99:00"): an offset of a day or more fails its record.
TEST(AafData, AnOffsetNoZoneCanHaveFailsItsRecordAndIsCounted) {
  const QString head = "#A93:a,b,*,1.1.2000,10:00,x,*\n";
  // An offset must stay below 24 hours either way. 23he30 plus the summer hour is 24:30 and fails,
  // while 23hw59:59 passes and loses its seconds in the zone's name. In UTC +05:60 the minutes
  // themselves are out of range, though the sum would be 6 hours. 2147483647 hours in milliseconds
  // need 64 bits.
  const struct {
    const char* lines;
    const char* zone;  // empty: the record fails
  } cases[] = {
      {"#ZNAM:1000", ""},
      {"#ZNAM:596", ""},
      {"#ZNAM:-24", ""},
      {"#ZNAM:24", ""},
      {"#ZNAM:2147483647", ""},
      {"#ZNAM:UTC +99:99", ""},
      {"#ZNAM:UTC +05:60", ""},
      {"#ZNAM:UTC -24:00", ""},
      {"#B93:*,*,*,99he00", ""},
      {"#B93:*,*,*,23he30,1", ""},  // the summer hour takes it past a day
      {"#ZNAM:23", "UTC +23:00"},
      {"#ZNAM:-23", "UTC -23:00"},
      {"#ZNAM:UTC -23:59", "UTC -23:59"},
      {"#B93:*,*,*,23hw59:59", "UTC -23:59"},
  };
  TLogCapture log;
  for (const auto& c : cases) {
    const QList<TAAFData> data = TAAFData::fromAAF(head + c.lines);
    EXPECT_EQ(data.isEmpty(), !*c.zone) << c.lines;
    if (!data.isEmpty()) EXPECT_EQ(data[0].timeZone, c.zone) << c.lines;
  }

  // Reading a file, such a record counts as skipped, with its reason.
  QTemporaryDir dir;
  const QString path = dir.filePath("zones.aaf");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QString(head + "#ZNAM:2\n" + head + "#ZNAM:1000\n" + head + "#ZNAM:UTC +99:99\n").toUtf8());
  file.close();
  TAAFReadSummary summary;
  QStringList zones;
  ASSERT_TRUE(TAAFFileReader::read(path, summary, [&zones](TAAFData&& data) { zones << data.timeZone; }));
  EXPECT_EQ(zones, QStringList{"UTC +02:00"});
  // read counts the records found, not those handed on: 3 read, 2 skipped, 1 passed to the
  // callback.
  EXPECT_EQ(summary.read, 3);
  EXPECT_EQ(summary.skipped, 2);
  ASSERT_EQ(summary.firstSkipped.size(), 2);
  EXPECT_EQ(summary.firstSkipped[0].reason, "zone offset out of range: 1000");
  EXPECT_EQ(summary.firstSkipped[1].reason, "zone offset out of range: UTC +99:99");
}

TEST(AafData, DecodesNamesDatesAndTimesAndSkipsRecordsThatCannotBeRead) {
  struct Case {
    const char* what;
    QString a93;
    QString name, lastName, place;
    TAstroDateTime at;
    bool timeKnown;
  };
  // A93 puts the last name first, and a name standing alone in either field becomes name with
  // lastName empty. Dates are day.month.year: 3.4.1990 is 3 April. Seconds are dropped, 7:05:33
  // becoming 7:05, and an unknown time is set to noon with timeKnown false.
  const QList<Case> cases = {
      {"nothing known", "*,*,*,1.1.2000,*,,*", "Unknown", "", "", TAstroDateTime::utc(2000, 1, 1, 12), false},
      {"last name only", "Smith,*,*,3.4.1990,8:05,Rome,*", "Smith", "", "Rome", TAstroDateTime::utc(1990, 4, 3, 8, 5), true},
      {"both names", "Doe,Jane,*,5.3.1980,7:05:33,Hamburg,*", "Jane", "Doe", "Hamburg", TAstroDateTime::utc(1980, 3, 5, 7, 5), true},
      {"a year before the Common Era", "*,Caesar,*,15.3.-43,12:00,Roma,*", "Caesar", "", "Roma", TAstroDateTime::utc(-43, 3, 15, 12), true},
      {"UTF-8 read as Latin-1 is repaired", QString::fromUtf8("M\xc3\x83\xc2\xbcller,J\xc3\x83\xc2\xbcrgen,*,1.1.1950,10:00,x,*"),
       QString::fromUtf8("J\xc3\xbcrgen"), QString::fromUtf8("M\xc3\xbcller"), "x", TAstroDateTime::utc(1950, 1, 1, 10), true},
      {"a correct umlaut stays", QString::fromUtf8("M\xc3\xbcller,Anna,*,1.1.1950,10:00,x,*"), "Anna",
       QString::fromUtf8("M\xc3\xbcller"), "x", TAstroDateTime::utc(1950, 1, 1, 10), true},
      {"commas written as stand-ins come back", QString::fromUtf8("Berg,Anna\xe2\x80\x9aMaria,*,1.1.1950,10:00,Berlin\xe2\x80\x9a Germany,*"),
       "Anna,Maria", "Berg", "Berlin, Germany", TAstroDateTime::utc(1950, 1, 1, 10), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QList<TAAFData> data = TAAFData::fromAAF("#A93:" + c.a93);
    ASSERT_EQ(data.size(), 1);
    // Reading UTF-8 as Latin-1 turns the bytes C3 BC of one ü into two characters. A correct ü is
    // the single Latin-1 byte FC, which is not valid UTF-8, so the two cases can be told apart.
    EXPECT_EQ(data[0].name, c.name);
    EXPECT_EQ(data[0].lastName, c.lastName);
    EXPECT_EQ(data[0].place, c.place);
    EXPECT_EQ(data[0].dateTime, c.at);
    EXPECT_EQ(data[0].timeKnown, c.timeKnown);
  }

  TLogCapture log;
  // The texts hold an unknown calendar letter, a day, month or hour that does not exist, a time
  // without a colon, or too few fields. A B93 or AW_BIR line with too few fields fails the whole
  // record, though the A93 line before it is readable.
  for (const char* bad : {"#A93:a,b,*,14.3.1879x,10:00,x,*", "#A93:a,b,*,31.2.2000,10:00,x,*", "#A93:a,b,*,1.13.2000,10:00,x,*",
                          "#A93:a,b,*,1.1.2000,25:00,x,*", "#A93:a,b,*,1.1.2000,1000,x,*", "#A93:a,b,*,1.1.2000",
                          "#A93:a,b,*,1.1,10:00,x,*", "#A93:a,b,*,1.1.2000,10:00,x,*\n#B93:*,1n00",
                          "#A93:a,b,*,1.1.2000,10:00,x,*\n#AW_BIR:1,2"})
    EXPECT_TRUE(TAAFData::fromAAF(bad).isEmpty()) << bad;
  EXPECT_TRUE(log.contains("Error processing AAF record: "));

  // Unreadable or impossible coordinates only make the place unknown.
  const QList<TAAFData> place = TAAFData::fromAAF("#A93:a,b,*,1.1.2000,10:00,x,*\n#B93:*,abc,195e00,01he00:00,*");
  ASSERT_EQ(place.size(), 1);
  EXPECT_FALSE(place[0].latitude);
  EXPECT_FALSE(place[0].longitude);
  EXPECT_EQ(place[0].timeZone, "UTC +01:00");
}

TEST(AafData, AFileWrittenByHandImportsRecordByRecord) {
  TLogCapture log;
  const QList<TAAFData> data = TAAFData::fromAAF(aafFixture("handwritten.aaf"));
  // Asserted, because data[0] to data[4] are read below; a fixture that cannot be opened gives an
  // empty text and stops here.
  ASSERT_EQ(data.size(), 5);
  EXPECT_TRUE(log.contains("Skipped 1 tag lines without a colon, the first in line 5"));

  EXPECT_EQ(data[0].name, "Albert");
  EXPECT_EQ(data[0].lastName, "Einstein");
  EXPECT_EQ(data[0].dateTime, TAstroDateTime::utc(1879, 3, 14, 11, 30));
  EXPECT_NEAR(*data[0].latitude, 48.4, 1e-9);
  // 9e59 is 9 + 59/60 = 9.98333 degrees; at 4 minutes of time per degree that makes 39:56.
  EXPECT_NEAR(*data[0].longitude, 9.98333, 1e-5);
  // Ulm's zone has the birthplace's mean time there (9e59: +0:39:56), the file says +0:40: the file's holds.
  EXPECT_EQ(data[0].timeZone, "UTC +00:40");

  EXPECT_EQ(data[1].name, "Marie");
  EXPECT_FALSE(data[1].timeKnown);
  EXPECT_EQ(data[1].dateTime, TAstroDateTime::utc(1867, 11, 7, 12, 0));
  EXPECT_FALSE(data[1].latitude);
  EXPECT_EQ(data[1].timeZone, "UTC +02:00");
  EXPECT_EQ(data[1].comment, "Physikerin\nNobelpreis 1903");

  // A date with a calendar letter is read.
  EXPECT_EQ(data[2].name, "Bad");
  EXPECT_EQ(data[2].dateTime, TAstroDateTime::utc(1879, 3, 14, 11, 30));

  EXPECT_EQ(data[3].name, "Moment");
  EXPECT_EQ(data[3].lastName, "");
  EXPECT_EQ(data[3].timeZone, "UTC -05:00");

  EXPECT_EQ(data[4].name, QString::fromUtf8("J\xc3\xbcrgen"));
  EXPECT_EQ(data[4].dateTime, TAstroDateTime::utc(1952, 2, 29, 23, 59));
  EXPECT_EQ(data[4].timeZone, "Europe/Vienna");
}

TEST(AafExport, HoroscopesGoOutAndComeBackUnchanged) {
  const auto make = [](THoroscopeInit init) { return THoroscope(std::move(init)); };
  // The cases cover what a comma-separated line cannot hold directly: a comma in a name or place,
  // a line break in a description or last name, an unknown time or place. Köln with UTC +03:00
  // checks that the horoscope's zone wins over the one its coordinates would give.
  const QList<THoroscope> horoscopes = {
      make({.name = "Jane", .timeStamp = TAstroDateTime(1980, 7, 5, 7, 5), .timezone = "Europe/Berlin",
            .location = "Hamburg", .latitude = 53.55, .longitude = 9.99333, .lastName = "Doe",
            .description = "line one\nline two"}),
      make({.name = "Anna, Maria", .timeStamp = TAstroDateTime(1955, 1, 2, 23, 59), .timezone = "Europe/Paris",
            .location = "Paris, France", .latitude = 48.8566, .longitude = 2.35222, .lastName = "Berg,\nvon"}),
      make({.name = QString::fromUtf8("J\xc3\xbcrgen"), .timeStamp = TAstroDateTime(1990, 6, 15, 12, 0),
            .timezone = "UTC +03:00", .location = QString::fromUtf8("K\xc3\xb6ln"), .latitude = 50.9375,
            .longitude = 6.96028, .lastName = QString::fromUtf8("M\xc3\xbcller")}),
      make({.name = "Unknown time", .timeStamp = TAstroDateTime(2001, 3, 4, 12, 0), .timezone = "America/New_York",
            .location = "New York", .latitude = 40.7128, .longitude = -74.0061, .timeUnknown = true}),
      make({.name = "No place", .timeStamp = TAstroDateTime(1970, 1, 1, 0, 0), .timezone = "UTC -05:00",
            .locationUnknown = true}),
      make({.name = "South", .timeStamp = TAstroDateTime(2010, 12, 24, 18, 30), .timezone = "Australia/Sydney",
            .location = "Sydney", .latitude = -33.8688, .longitude = 151.209}),
  };
  const QString text = aafExportText(horoscopes);
  EXPECT_FALSE(text.endsWith('\n'));
  const QList<TAAFData> data = TAAFData::fromAAF(text);
  ASSERT_EQ(data.size(), horoscopes.size()) << text.toStdString();
  for (qsizetype i = 0; i < data.size(); ++i) {
    const THoroscope& out = horoscopes[i];
    const THoroscope back = horoscopeFromAAF(data[i]);
    SCOPED_TRACE(out.name().toStdString());
    // A last name has to fit in the one A93 line, so its line break comes back as a space; the
    // description goes out on several COM lines and keeps its own.
    QString expectedLastName = out.lastName().value_or("");
    EXPECT_EQ(back.name(), out.name());
    EXPECT_EQ(back.lastName().value_or(""), expectedLastName.replace('\n', ' '));
    EXPECT_EQ(back.timeStamp(), out.timeStamp());
    EXPECT_FALSE(back.timeStamp().isUtc());
    EXPECT_EQ(back.timeUnknown(), out.timeUnknown());
    EXPECT_EQ(back.location(), out.location());
    EXPECT_EQ(back.locationUnknown(), out.locationUnknown());
    if (!out.locationUnknown()) {
      // Written to the second of arc.
      EXPECT_NEAR(back.latitude(), out.latitude(), 1.0 / 3600);
      EXPECT_NEAR(back.longitude(), out.longitude(), 1.0 / 3600);
    }
    EXPECT_EQ(back.timezone(), out.timezone());
    EXPECT_EQ(back.description().value_or(""), out.description().value_or(""));
    EXPECT_EQ(back.horoscopeType(), THoroscopeType::natal);
    // The id is not carried over, so reading back makes a new horoscope rather than the same one.
    EXPECT_NE(back.id(), out.id());
  }
}

TEST(AafExport, DatesBeforeTheCommonEraAreLeftOutAndTheFileIsNamedAfterOne) {
  const THoroscope anna({.name = "Anna Maria", .timeStamp = TAstroDateTime(1980, 1, 1), .timezone = "Etc/UTC", .lastName = "Berg"});
  const THoroscope caesar({.name = "Caesar", .timeStamp = TAstroDateTime(0, 1, 1), .timezone = "Etc/UTC"});
  const THoroscope carl({.name = "Carl", .timeStamp = TAstroDateTime(1, 1, 1), .timezone = "Etc/UTC"});
  // Year 0 is 1 BC in astronomical counting, so it falls in bce and year 1 is the first exportable
  // one. The order of the rest is kept.
  const TAafExportSplit split = splitAafExport({anna, caesar, carl});
  EXPECT_EQ(split.bce, QList<THoroscope>{caesar});
  EXPECT_EQ(split.exportable, (QList<THoroscope>{anna, carl}));
  // A single horoscope gives the file its name, without the last name and with underscores for
  // spaces; with more, a fixed name is used.
  EXPECT_EQ(aafSuggestedFileName({anna}), "Anna_Maria.aaf");
  EXPECT_EQ(aafSuggestedFileName({anna, carl}), "horoscopes_export.aaf");
  EXPECT_EQ(aafExportPath("/tmp/out"), "/tmp/out.aaf");
  // The ending is compared with its case, so .AAF does not count as present.
  EXPECT_EQ(aafExportPath("/tmp/out.AAF"), "/tmp/out.AAF.aaf");
  EXPECT_EQ(aafExportPath("/tmp/out.aaf"), "/tmp/out.aaf");

  // Unknown time and place still write the zone's offset; a zone that cannot be resolved falls back to UTC.
  const THoroscope unknown({.name = "U", .timeStamp = TAstroDateTime(2000, 7, 1, 12), .timezone = "Europe/Berlin",
                            .location = "x", .timeUnknown = true, .locationUnknown = true});
  const TAAFRecord record = horoscopeToAAFRecord(unknown);
  // The stored hour 12 must not go out as a known time. The date still settles the offset: 1 July
  // in Berlin is summer time, hence 02he00:00 and CEST.
  EXPECT_EQ(record.A93, "*,U,*,1.7.2000,*,x,*");
  EXPECT_EQ(record.B93, "*,*,*,02he00:00,*");
  EXPECT_EQ(record.ZNAM, "CEST");
  TLogCapture log;
  const THoroscope broken({.name = "B", .timeStamp = TAstroDateTime(2000, 7, 1, 9, 5), .timezone = "Nowhere/City"});
  // No coordinates were given, but the place is not marked unknown either, so zeros go out instead
  // of stars.
  EXPECT_EQ(horoscopeToAAFRecord(broken).B93, "*,0n00,0e00,00he00:00,*");
  EXPECT_EQ(horoscopeToAAFRecord(broken).A93, "*,B,*,1.7.2000,9:05,,*");
  EXPECT_TRUE(log.contains("AAF export: invalid timezone \"Nowhere/City\""));
}

TEST(AafFile, ALargeFileHandsItsRecordsOnInTheFilesOrderWithItsSkipsWhereTheyStand) {
  // Several thousand records, decoded in batches: the unreadable ones fall in different batches.
  constexpr int count = 5000;
  const QSet<int> bad{3, 2047, 2048, 4999};
  QByteArray text;
  for (int i = 0; i < count; ++i) {
    const QByteArray date = bad.contains(i) ? "31.2.1900" : "1.1.1950";
    // Person goes to lastName, so name holds N and the number, which shows the record's position
    // in the file.
    text += "#A93:Person,N" + QByteArray::number(i) + ",*," + date + ",10:00,Berlin,*\n" +
            "#B93:*,52n31,13e24,01he00:00,*\n";
  }
  QTemporaryDir dir;
  const QString path = dir.filePath("large.aaf");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
  file.close();

  TLogCapture log;
  TAAFReadSummary summary;
  QStringList names;
  ASSERT_TRUE(TAAFFileReader::read(path, summary, [&names](TAAFData&& data) { names << data.name; }));
  QStringList expected;
  for (int i = 0; i < count; ++i)
    if (!bad.contains(i)) expected << "N" + QString::number(i);
  EXPECT_EQ(names, expected);
  // read includes the skipped records, so 5000 read and 4 skipped leave 4996 names.
  EXPECT_EQ(summary.read, count);
  EXPECT_EQ(summary.skipped, bad.size());
  ASSERT_EQ(summary.firstSkipped.size(), bad.size());
  const QList<qint64> lines{7, 4095, 4097, 9999};  // each record's "#A93:" line
  for (int i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(summary.firstSkipped[i].line, lines[i]);
    EXPECT_TRUE(summary.firstSkipped[i].reason.contains("31.2.1900"));
  }
}
