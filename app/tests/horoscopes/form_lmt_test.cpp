// Before standard time the form shows the offset the chart uses: the birthplace's own mean time.
#include "features/horoscopes/domain/bloc/horoscope_form.notifier.h"
#include "horoscopes_fixture.h"
#include "support/test_support.h"

TEST(HoroscopeFormLocalMeanTime, TheZoneShowsTheBirthplacesMeanTimeBeforeStandardTime) {
  HoroscopeFormNotifier form;
  form.initEdit(THoroscope({.name = "Albert", .timeStamp = TAstroDateTime(1879, 3, 14, 11, 30), .timezone = "Europe/Berlin",
                            .location = "Ulm", .latitude = 48.4, .longitude = 10.0}));
  form.setValues(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(form.timezoneController().text(), QStringLiteral("Europe/Berlin (LMT +00:40)"));
}
