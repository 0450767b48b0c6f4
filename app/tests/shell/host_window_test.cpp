// The host program's arithmetic: DPI scaling, argument conversion and where the main window opens.
#include <gtest/gtest.h>

#include "core/host/window_geometry.h"

namespace {

TEST(HostWindow, LogicalPlaceAndSizeScaleWithTheMonitorsDpiTruncated) {
  struct Case {
    int dpi;
    QRect expected;
  };
  // Each value is multiplied by dpi / 96 and cut to a whole number: the origin 10 gives 12.5 and
  // so 12 at 120, and 17.5 and so 17 at 168, where rounding would give 13 and 18.
  for (const Case& c : {Case{96, QRect(10, 10, 1280, 720)}, Case{120, QRect(12, 12, 1600, 900)},
                        Case{144, QRect(15, 15, 1920, 1080)}, Case{168, QRect(17, 17, 2240, 1260)}})
    EXPECT_EQ(scaledForDpi(kMainWindowOrigin, kMainWindowSize, c.dpi), c.expected) << c.dpi;
}

TEST(HostWindow, ArgumentsAfterTheProgramNameAreConvertedAndInvalidTextBecomesEmpty) {
  // Half a surrogate pair is not valid UTF-16: the whole argument becomes an empty string, its x
  // or y included, yet keeps its place in the list.
  const std::u16string loneHigh{u'x', char16_t(0xD800)};
  const std::u16string loneLow{char16_t(0xDC00), u'y'};
  EXPECT_EQ(entryArgumentsUtf8({u"meridova.exe", u"a", u"b", loneHigh, loneLow, u"Zürich", u"\U0001F600"}),
            (std::vector<std::string>{"a", "b", "", "", "Zürich", "\U0001F600"}));
  EXPECT_TRUE(entryArgumentsUtf8(std::vector<std::u16string>{u"meridova.exe"}).empty());
  EXPECT_EQ(utf16ToUtf8(static_cast<const char16_t*>(nullptr)), "");

  // The bytes ff fe are not valid UTF-8. The count of 4 passed below leaves out the closing null
  // pointer.
  const char* argv[] = {"meridova", "meridova://chart/1", "\xff\xfe", "Köln", nullptr};
  EXPECT_EQ(entryArgumentsUtf8(4, argv), (std::vector<std::string>{"meridova://chart/1", "", "Köln"}));
}

TEST(HostWindow, TheLastRunsPlaceWinsAndEveryPlaceIsClampedToAVisibleScreen) {
  const QRect firstStart(kMainWindowOrigin, kMainWindowSize);
  const QRect wide(0, 0, 1920, 1080);
  const QRect right(1920, 0, 1280, 1024);
  const QRect small(0, 0, 1024, 600);
  struct Case {
    const char* name;
    // Unset on a first start; a QRect() without size counts the same and gives firstStart.
    std::optional<QRect> lastRun;
    QList<QRect> screens;
    QRect expected;
  };
  // A place that fits the screen's size is only moved: 1500 + 800 passes 1920, so x becomes 1920 -
  // 800 = 1120, and y becomes 1080 - 600 = 480. A larger one shrinks to the screen's rectangle.
  // With no screens there is nothing to clamp to, so the place stays.
  const Case cases[] = {
      {"first start", std::nullopt, {wide}, firstStart},
      {"first start below a top panel", std::nullopt, {QRect(0, 32, 1920, 1048)}, QRect(10, 32, 1280, 720)},
      {"first start on a small screen", std::nullopt, {small}, small},
      {"last run wins", QRect(300, 200, 900, 600), {wide}, QRect(300, 200, 900, 600)},
      {"last run on the second screen", QRect(2000, 100, 800, 600), {wide, right}, QRect(2000, 100, 800, 600)},
      {"last run hanging off the edge", QRect(1500, 900, 800, 600), {wide}, QRect(1120, 480, 800, 600)},
      {"last run on a screen that is gone", QRect(2000, 100, 800, 600), {wide}, QRect(1120, 100, 800, 600)},
      {"last run larger than the screen", QRect(-50, -50, 3000, 2000), {small}, small},
      {"an empty last run is no last run", QRect(), {wide}, firstStart},
      {"no screens", QRect(5000, 5000, 800, 600), {}, QRect(5000, 5000, 800, 600)},
  };
  for (const Case& c : cases) EXPECT_EQ(placeMainWindow(c.lastRun, firstStart, c.screens), c.expected) << c.name;
}

}  // namespace
