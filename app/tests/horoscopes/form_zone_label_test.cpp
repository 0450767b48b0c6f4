// The form's zone text follows the date and time it is shown for: a change of either gives the offset of the
// new moment, the one the chart uses.
#include "features/horoscopes/domain/bloc/horoscope_form.notifier.h"
#include "horoscopes_fixture.h"
#include "support/test_support.h"

namespace {

TEST(HoroscopeFormZoneLabel, TheOffsetFollowsTheDateAndTime) {
  HoroscopeFormNotifier form;
  form.initHoroscope();
  form.dateChanged(TAstroDateTime(1990, 1, 15, 0, 0));
  form.timeChanged(QTime(12, 0));
  form.pickPlace(QStringLiteral("Moscow"), 55.7558, 37.6173, QStringLiteral("Europe/Moscow"));
  EXPECT_EQ(form.timezoneController().text(), QStringLiteral("Europe/Moscow (UTC +03:00)"));

  struct Case {
    TAstroDateTime date;
    QTime time;
    const char* text;
  };
  for (const Case& c : {Case{TAstroDateTime(1990, 9, 15, 0, 0), QTime(12, 0), "Europe/Moscow (UTC +04:00)"},
                        Case{TAstroDateTime(1990, 12, 1, 0, 0), QTime(12, 0), "Europe/Moscow (UTC +03:00)"},
                        // The clocks went back at 03:00 on 30 Sep 1990.
                        Case{TAstroDateTime(1990, 9, 30, 0, 0), QTime(1, 0), "Europe/Moscow (UTC +04:00)"},
                        Case{TAstroDateTime(1990, 9, 30, 0, 0), QTime(14, 0), "Europe/Moscow (UTC +03:00)"}}) {
    form.dateChanged(c.date);
    form.timeChanged(c.time);
    EXPECT_EQ(form.timezoneController().text(), QString::fromUtf8(c.text)) << c.date.toIso8601String().toStdString() << " " << c.time.toString().toStdString();
  }
  form.timeChanged(QTime(1, 0));
  EXPECT_EQ(form.timezoneController().text(), QStringLiteral("Europe/Moscow (UTC +04:00)"));
}

}  // namespace
