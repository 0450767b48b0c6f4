// The horoscope form's state holder: the starting values, the texts it writes, and the time zone that
// follows the coordinates (and survives a zone the database does not know).
#include "features/horoscopes/domain/bloc/horoscope_form.notifier.h"
#include "horoscopes_fixture.h"
#include "support/test_support.h"

namespace {

const QLocale kFormEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kFormGerman(QLocale::German, QLocale::Germany);

TEST(HoroscopeForm, NewAndEditedFormsStartFromTheirValues) {
  HoroscopeFormNotifier form;
  form.initHoroscope();
  const THoroscopeFormState& fresh = form.state();
  EXPECT_EQ(fresh.horoscopeType, THoroscopeType::natal);
  EXPECT_TRUE(fresh.name.isEmpty() && fresh.lastName.isEmpty() && fresh.description.isEmpty());
  EXPECT_EQ(fresh.latitude, 0);
  EXPECT_TRUE(fresh.timezone.isEmpty());
  EXPECT_TRUE(fresh.automaticLocationSearch);
  EXPECT_EQ(fresh.autovalidateMode, TAutovalidateMode::disabled);
  EXPECT_EQ(fresh.date.year(), TAstroDateTime::currentLocal().year());

  // Never moved coordinates keep the zone empty while its text shows the zone of 0/0.
  form.setValues(kFormEnglish);
  EXPECT_EQ(form.latitudeController().text(), QStringLiteral("0.0"));
  EXPECT_TRUE(form.timezoneController().text().endsWith(QStringLiteral("(UTC +00:00)")));
  EXPECT_TRUE(form.state().timezone.isEmpty());

  THoroscope stored = makeHoroscope(QStringLiteral("Ada"), TAstroDateTime(1990, 1, 15, 9, 41));
  form.initEdit(stored);
  EXPECT_EQ(form.state().name, QStringLiteral("Ada"));
  EXPECT_TRUE(form.state().lastName.isEmpty());  // absent in the record
  EXPECT_EQ(form.state().time, QTime(9, 41));
  EXPECT_TRUE(form.state().automaticLocationSearch);
  EXPECT_EQ(form.state().autovalidateMode, TAutovalidateMode::always);
  form.setValues(kFormGerman);
  EXPECT_EQ(form.nameController().text(), QStringLiteral("Ada"));
  EXPECT_EQ(form.timeController().text(), QStringLiteral("09:41"));
  EXPECT_EQ(form.timezoneController().text(), QStringLiteral("Europe/Berlin (UTC +01:00)"));
}

TEST(HoroscopeForm, TimeUnknownSetsNoonAndPlaceUnknownGoesToZeroZero) {
  HoroscopeFormNotifier form;
  form.initEdit(makeHoroscope(QStringLiteral("Ada"), TAstroDateTime(1990, 6, 15, 9, 41)));
  form.setValues(kFormEnglish);
  form.timeUnknownChanged(true, kFormGerman);
  EXPECT_EQ(form.state().time, QTime(12, 0));
  EXPECT_EQ(form.timeController().text(), QStringLiteral("12:00"));
  form.timeUnknownChanged(false, kFormEnglish);
  EXPECT_EQ(form.state().time, QTime(12, 0));

  form.setLatitude(52.52);
  form.setLongitude(13.405);
  form.setLocation(QStringLiteral("Berlin"));
  form.locationUnknownChanged(true);
  EXPECT_EQ(form.latitudeController().text(), QStringLiteral("0"));
  EXPECT_TRUE(form.locationController().text().isEmpty());
  EXPECT_TRUE(form.state().location.isEmpty());
  EXPECT_EQ(form.state().latitude, 0);
  EXPECT_EQ(form.state().longitude, 0);
  EXPECT_TRUE(form.state().locationUnknown);
  const QString zeroZone = form.state().timezone;
  EXPECT_FALSE(zeroZone.isEmpty());
  EXPECT_TRUE(form.timezoneController().text().startsWith(zeroZone + QStringLiteral(" (UTC +00:00")));
}

TEST(HoroscopeForm, PlacePickDerivesTheZoneOfTheFinalPosition) {
  HoroscopeFormNotifier form;
  form.initEdit(makeHoroscope(QStringLiteral("Ada"), TAstroDateTime(2024, 1, 15, 9, 0)));
  form.setValues(kFormEnglish);
  QStringList zones;
  QObject::connect(&form, &TNotifierBase::changed, [&] { zones << form.state().timezone; });
  form.setLocation(QStringLiteral("New York, USA"));
  form.setLatitude(40.7128);   // still at longitude 13.4: a zone of the old longitude
  form.setLongitude(-74.006);  // both new values
  EXPECT_EQ(form.state().location, QStringLiteral("New York, USA"));
  EXPECT_EQ(form.latitudeController().text(), QStringLiteral("40.7128"));
  EXPECT_EQ(form.state().timezone, QStringLiteral("America/New_York"));
  EXPECT_EQ(form.timezoneController().text(), QStringLiteral("America/New_York (UTC -05:00)"));
  EXPECT_NE(zones.value(zones.size() - 2), QStringLiteral("America/New_York"));

  // The date or the time leave the zone as it was; its text shows the offset of the new moment.
  form.dateChanged(TAstroDateTime(2024, 7, 1));
  form.timeChanged(QTime(8, 0));
  EXPECT_EQ(form.state().timezone, QStringLiteral("America/New_York"));
  EXPECT_EQ(form.timezoneController().text(), QStringLiteral("America/New_York (UTC -04:00)"));
  // A zone chosen by hand shows its offset at the form's moment (July).
  form.timezoneChanged(QStringLiteral("Europe/Berlin"));
  EXPECT_EQ(form.state().timezone, QStringLiteral("Europe/Berlin"));
  EXPECT_EQ(form.timezoneController().text(), QStringLiteral("Europe/Berlin (UTC +02:00)"));
  EXPECT_THROW(form.timezoneChanged(QStringLiteral("Nowhere/Atlantis")), std::exception);
  EXPECT_EQ(form.state().timezone, QStringLiteral("Europe/Berlin"));
}

TEST(HoroscopeForm, AnUnknownStoredZoneOpensAndAsksForAZone) {
  HoroscopeFormNotifier form;
  form.initEdit(makeHoroscope(QStringLiteral("Ada"), TAstroDateTime(1990, 6, 15, 9, 41), QStringLiteral("Mars/Olympus_Mons")));
  EXPECT_NO_THROW(form.setValues(kFormEnglish));
  EXPECT_EQ(form.nameController().text(), QStringLiteral("Ada"));  // the other texts are all written
  EXPECT_TRUE(form.timezoneController().text().isEmpty());
  EXPECT_EQ(form.state().unknownTimezone, QStringLiteral("Mars/Olympus_Mons"));
  EXPECT_TRUE(form.state().timezone.isEmpty());  // nothing to save until a zone is chosen
  EXPECT_FALSE(form.state().automaticLocationSearch);  // so the zone field can be used

  form.timezoneChanged(QStringLiteral("Europe/Berlin"));
  EXPECT_TRUE(form.state().unknownTimezone.isEmpty());
  EXPECT_EQ(form.state().timezone, QStringLiteral("Europe/Berlin"));
}

TEST(HoroscopeForm, APlaceTextNeedsAPickedPlaceOrEnteredCoordinates) {
  HoroscopeFormNotifier form;
  form.initHoroscope();
  form.setValues(kFormEnglish);
  EXPECT_FALSE(form.state().needsPlacePick()) << "an empty place is the required check's business";

  // Typed, not picked: saving would store 0/0 under the typed name.
  form.locationChanged(QStringLiteral("Berlin"));
  EXPECT_TRUE(form.state().needsPlacePick());
  form.pickPlace(QStringLiteral("Berlin, Germany"), 52.52, 13.405, QStringLiteral("Europe/Berlin"));
  EXPECT_FALSE(form.state().needsPlacePick());
  EXPECT_EQ(form.locationController().text(), QStringLiteral("Berlin, Germany"));
  EXPECT_EQ(form.latitudeController().text(), QStringLiteral("52.52"));
  EXPECT_EQ(form.state().timezone, QStringLiteral("Europe/Berlin"));
  EXPECT_FALSE(form.state().coordinatesEntered) << "a pick is no entry of coordinates";

  // Changing the picked text detaches it again; entering coordinates by hand makes it stand.
  form.locationChanged(QStringLiteral("Berlin, Germany (Mitte)"));
  EXPECT_TRUE(form.state().needsPlacePick());
  form.latitudeChanged(52.53);
  EXPECT_FALSE(form.state().needsPlacePick());
  form.locationChanged(QStringLiteral("Mitte"));
  EXPECT_FALSE(form.state().needsPlacePick());

  // An edited horoscope's stored place counts as picked until its text changes.
  form.initEdit(makeHoroscope(QStringLiteral("Ada")));
  form.setValues(kFormEnglish);
  EXPECT_FALSE(form.state().needsPlacePick());
  form.locationChanged(form.state().location);
  EXPECT_FALSE(form.state().needsPlacePick());
  form.locationChanged(QStringLiteral("Potsdam"));
  EXPECT_TRUE(form.state().needsPlacePick());
  form.locationUnknownChanged(true);
  EXPECT_FALSE(form.state().needsPlacePick());
}

TEST(HoroscopeForm, APickedPlaceBringsItsOwnZoneWhenTheDatabaseKnowsIt) {
  HoroscopeFormNotifier form;
  form.initHoroscope();
  form.setValues(kFormEnglish);
  // The place's own zone wins over the zone of its coordinates (near a border they can differ).
  form.pickPlace(QStringLiteral("Somewhere"), 52.52, 13.405, QStringLiteral("Europe/Warsaw"));
  EXPECT_EQ(form.state().timezone, QStringLiteral("Europe/Warsaw"));
  EXPECT_TRUE(form.timezoneController().text().startsWith(QStringLiteral("Europe/Warsaw (UTC")));
  // A zone the database lacks, or none, leaves the zone of the coordinates.
  form.pickPlace(QStringLiteral("Elsewhere"), 40.7128, -74.006, QStringLiteral("Mars/Olympus_Mons"));
  EXPECT_EQ(form.state().timezone, QStringLiteral("America/New_York"));
  form.pickPlace(QStringLiteral("Tokyo"), 35.6895, 139.6917);
  EXPECT_EQ(form.state().timezone, QStringLiteral("Asia/Tokyo"));
  EXPECT_FALSE(form.state().needsPlacePick());
}

}  // namespace
