// The checks of the degrees, minutes and seconds sheet, including the coordinates its fields alone let through.
#include "features/horoscopes/domain/coordinate_entry.h"
#include "support/test_support.h"
#include "core/locale/localization.h"

namespace {

// A passed check has no message and becomes an empty string, so the tables can write "" for valid.
QString coordinateMessage(const std::optional<TTranslatable>& message, const QString& language = QStringLiteral("en")) {
  return message ? message->trLocale(QLocale(language)) : QString();
}

TEST(CoordinateEntry, FieldChecks) {
  const struct {
    const char* text;
    // Chooses the limit for degrees, 90 or 180; minutes and seconds have the same limit on both
    // axes.
    bool latitude;
    const char* degrees;  // message for degrees
    const char* minutes;  // message for minutes or seconds
  } cases[] = {
      {"", true, "Field is required", "Field is required"},
      {"12", true, "", ""},
      {"90", true, "", "0 to 59"},
      {"91", true, "0 to 90", "0 to 59"},
      {"180", false, "", "0 to 59"},
      {"181", false, "0 to 180", "0 to 59"},
      {"59", false, "", ""},
      {"60", false, "", "0 to 59"},
      {"99999999999999", true, "Invalid number", "Invalid number"},
  };
  // Each text is tried in both kinds of field: "90" is a valid latitude degree but too large for
  // minutes. The last row does not fit a 32-bit integer and must be reported as no number, not as
  // out of range.
  for (const auto& c : cases) {
    const QString text = QString::fromLatin1(c.text);
    EXPECT_EQ(coordinateMessage(TCoordinateEntry::validateDegrees(text, c.latitude)), QString::fromLatin1(c.degrees)) << c.text;
    EXPECT_EQ(coordinateMessage(TCoordinateEntry::validateMinutesSeconds(text)), QString::fromLatin1(c.minutes)) << c.text;
  }
  EXPECT_EQ(coordinateMessage(TCoordinateEntry::validateDegrees(QStringLiteral("91"), true), QStringLiteral("de")), QStringLiteral("0 bis 90"));
}

TEST(CoordinateEntry, WholeCoordinateStaysOnTheGlobe) {
  EXPECT_FALSE(TCoordinateEntry::validateWhole(90, 0, 0, true));
  EXPECT_FALSE(TCoordinateEntry::validateWhole(180, 0, 0, false));
  EXPECT_FALSE(TCoordinateEntry::validateWhole(89, 59, 59, true));
  // 90 and 30 each pass their own field, but together they make 90.5 degrees, which only the check
  // of the whole can see.
  EXPECT_EQ(coordinateMessage(TCoordinateEntry::validateWhole(90, 30, 0, true)), QStringLiteral("A latitude can be at most 90°"));
  EXPECT_EQ(coordinateMessage(TCoordinateEntry::validateWhole(180, 0, 1, false), QStringLiteral("de")),
            QStringLiteral("Ein Längengrad kann höchstens 180° sein"));
}

TEST(CoordinateEntry, SheetStartsFromTheValueAndConfirmsItBack) {
  // -12.5 opens as 12 30 0 south and comes back unchanged; -33.8688 comes back rounded to whole seconds.
  EXPECT_EQ(TCoordinateEntry::startParts(-12.5), (TDmsParts{12, 30, 0}));
  // The parts carry no sign, so the direction is asked for separately; half a degree south would
  // otherwise be lost, as its degrees are 0.
  EXPECT_FALSE(TCoordinateEntry::startsPositive(-12.5));
  EXPECT_DOUBLE_EQ(dmsToLatLngDecimal(12, false, 30, 0), -12.5);
  const TDmsParts sydney = TCoordinateEntry::startParts(-33.8688);
  // 0.8688 degrees are 52.128 minutes, and 0.128 minutes are 7.68 seconds, rounded to 8.
  EXPECT_EQ(sydney, (TDmsParts{33, 52, 8}));
  EXPECT_DOUBLE_EQ(dmsToLatLngDecimal(sydney.degrees, false, sydney.minutes, sydney.seconds), -(33 + 52 / 60.0 + 8 / 3600.0));
  // Seconds that round to 60 carry, so an unchanged sheet always confirms.
  EXPECT_EQ(TCoordinateEntry::startParts(59.99999), (TDmsParts{60, 0, 0}));
  // Without a value the sheet opens at zero and on the positive side.
  EXPECT_EQ(TCoordinateEntry::startParts(std::nullopt), (TDmsParts{0, 0, 0}));
  EXPECT_TRUE(TCoordinateEntry::startsPositive(std::nullopt));
}

}  // namespace
