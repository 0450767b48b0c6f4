/*
 * Keeps the input of the horoscope form in one state value and the texts of its fields in step
 * with it. A handler copies the current state, changes its part and publishes the copy with
 * setState, while the text controllers are written separately. New coordinates also look up their
 * time zone, and a new date or time rewrites the offset shown beside the zone. After initHoroscope
 * or initEdit, setValues has to run to bring the fields in line with the state.
 */
#include "features/horoscopes/domain/bloc/horoscope_form.notifier.h"

#include <QApplication>

#include "astro/dates/date_time.extension.h"
#include "astro/timezone/timezone.h"

// Takes only the day from `date` and only hour and minute from `time`: a date holding 3 May 1990
// 17:42 with the time 08:15 gives 3 May 1990 08:15.
TAstroDateTime THoroscopeFormState::combinedMoment() const {
  return TAstroDateTime(date.year(), date.month(), date.day(), time.hour(), time.minute());
}

TChartInput THoroscopeFormState::chartInput() const {
  return {combinedMoment(), timezone, latitude, longitude, timeUnknown, locationUnknown};
}

// An absent argument keeps the field, so callers skip parameters with {}. To empty a text they
// must pass QString(), since {} means absent here. The horoscope type, isPublic, placePicked and
// coordinatesEntered have no parameter and are set on the copy itself.
THoroscopeFormState THoroscopeFormState::copyWith(std::optional<QString> name_, std::optional<QString> lastName_,
                                                  std::optional<QString> description_, std::optional<bool> timeUnknown_,
                                                  std::optional<bool> locationUnknown_,
                                                  std::optional<bool> automaticLocationSearch_,
                                                  std::optional<TAstroDateTime> date_, std::optional<QTime> time_,
                                                  std::optional<QString> timezone_, std::optional<QString> location_,
                                                  std::optional<double> latitude_, std::optional<double> longitude_,
                                                  std::optional<TAutovalidateMode> autovalidateMode_,
                                                  std::optional<QString> unknownTimezone_) const {
  THoroscopeFormState next = *this;
  if (name_) next.name = *name_;
  if (lastName_) next.lastName = *lastName_;
  if (description_) next.description = *description_;
  if (timeUnknown_) next.timeUnknown = *timeUnknown_;
  if (locationUnknown_) next.locationUnknown = *locationUnknown_;
  if (automaticLocationSearch_) next.automaticLocationSearch = *automaticLocationSearch_;
  if (date_) next.date = *date_;
  if (time_) next.time = *time_;
  if (timezone_) next.timezone = *timezone_;
  if (location_) next.location = *location_;
  if (latitude_) next.latitude = *latitude_;
  if (longitude_) next.longitude = *longitude_;
  if (autovalidateMode_) next.autovalidateMode = *autovalidateMode_;
  if (unknownTimezone_) next.unknownTimezone = *unknownTimezone_;
  return next;
}

THoroscopeFormState THoroscopeFormInitial::horoscope() {
  // The clock is read once, so date and time cannot fall on different sides of midnight.
  const TAstroDateTime now = TAstroDateTime::currentLocal();
  THoroscopeFormState state;
  state.date = now;
  state.time = QTime(now.hour(), now.minute());
  return state;
}

THoroscopeFormState THoroscopeFormInitial::edit(const THoroscope& horoscope) {
  THoroscopeFormState state;
  state.horoscopeType = horoscope.horoscopeType();
  state.name = horoscope.name();
  state.lastName = horoscope.lastName().value_or(QString());
  state.description = horoscope.description().value_or(QString());
  state.timeUnknown = horoscope.timeUnknown();
  state.locationUnknown = horoscope.locationUnknown();
  state.date = horoscope.timeStamp();
  state.time = QTime(horoscope.timeStamp().hour(), horoscope.timeStamp().minute());
  state.timezone = horoscope.timezone();
  state.location = horoscope.location();
  state.latitude = horoscope.latitude();
  state.longitude = horoscope.longitude();
  state.isPublic = horoscope.isPublic();
  // Stored values are validated from the start, whereas a new form waits for enableAutoValidate.
  state.autovalidateMode = TAutovalidateMode::always;
  // The stored place counts as picked until locationChanged receives a different text.
  state.placePicked = true;
  return state;
}

namespace {

// The offset the chart uses: before standard time the birthplace's own mean time ("LMT +00:40").
QString horoscopeFormZoneText(TChartInput input, const QString& zone) {
  // `input` is a copy, so a zone can be tried here without entering the state. The offset text
  // throws for a zone the database does not know, and callers rely on that. A zone "Europe/Vienna"
  // with the offset text "+01:00" gives "Europe/Vienna (+01:00)".
  input.timezone = zone;
  return zone + QStringLiteral(" (") + chartOffsetText(input) + QLatin1Char(')');
}

double horoscopeFormParse(const QString& text) {
  bool ok = false;
  const double value = text.toDouble(&ok);
  return ok ? value : 0;
}

}  // namespace

HoroscopeFormNotifier::HoroscopeFormNotifier(QObject* parent) : TNotifier(THoroscopeFormInitial::horoscope(), parent) {}

void HoroscopeFormNotifier::initHoroscope() { setState(THoroscopeFormInitial::horoscope()); }

void HoroscopeFormNotifier::initEdit(const THoroscope& horoscope) { setState(THoroscopeFormInitial::edit(horoscope)); }

void HoroscopeFormNotifier::setValues(const QLocale& locale) {
  const THoroscopeFormState& s = state();
  nameController().setText(s.name);
  lastNameController().setText(s.lastName);
  notesController().setText(s.description);
  showDateAndTime(locale);
  locationController().setText(s.location);
  latitudeController().setText(horoscopeDecimalText(s.latitude));
  longitudeController().setText(horoscopeDecimalText(s.longitude));
  if (!s.timezone.isEmpty()) {
    try {
      timezoneController().setText(horoscopeFormZoneText(s.chartInput(), s.timezone));
    } catch (...) {
      // A zone this database does not know (a record from a newer database, or damaged): the user chooses one.
      timezoneController().setText({});
      // The zone in the state is emptied and its name kept in unknownTimezone, which stays until a
      // zone is chosen or new coordinates supply one. The automatic place search is switched off
      // as well.
      setState(s.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, std::nullopt,
                          std::nullopt, QString(), std::nullopt, std::nullopt, std::nullopt, std::nullopt, s.timezone));
    }
  } else {
    // Without a zone in the state, the field shows the one found for the coordinates, with its
    // offset at s.date. Only the text is written.
    const TTimeZoneDetails details = getTimeZoneDetails(s.date, s.latitude, s.longitude);
    TChartInput input = s.chartInput();
    input.dateTime = s.date;
    timezoneController().setText(horoscopeFormZoneText(input, details.locationName));
  }
}

void HoroscopeFormNotifier::nameChanged(const QString& text) { setState(state().copyWith(text)); }

void HoroscopeFormNotifier::lastNameChanged(const QString& text) { setState(state().copyWith(std::nullopt, text)); }

void HoroscopeFormNotifier::notesChanged(const QString& text) {
  setState(state().copyWith(std::nullopt, std::nullopt, text));
}

// The state has to be set first, because refreshZoneText reads the moment from it. Moving a date
// from January to July turns Berlin's offset from +01:00 to +02:00 although the zone stays the
// same.
void HoroscopeFormNotifier::dateChanged(const TAstroDateTime& date) {
  setState(state().copyWith({}, {}, {}, {}, {}, {}, date));
  refreshZoneText();
}

void HoroscopeFormNotifier::timeChanged(const QTime& time) {
  setState(state().copyWith({}, {}, {}, {}, {}, {}, {}, time));
  refreshZoneText();
}

void HoroscopeFormNotifier::refreshZoneText() {
  // The offset shown is the one of the moment the chart is made for, which a date or time change may move.
  const QString& zone = state().timezone;
  if (zone.isEmpty()) return;
  try {
    timezoneController().setText(horoscopeFormZoneText(state().chartInput(), zone));
  } catch (...) {
    // A zone this database does not know keeps its text; the user chooses another.
  }
}

void HoroscopeFormNotifier::showDateAndTime(const QLocale& locale) {
  const THoroscopeFormState& s = state();
  timeController().setText(TTimeTextfieldExtension::toTimeString(s.time, locale));
  dateController().setText(TDateTimeExtension::toLocalizedAstroDisplayString(s.date, locale));
}

void HoroscopeFormNotifier::setTime(const QLocale& locale) {
  const QTime noon(12, 0);
  timeController().setText(TTimeTextfieldExtension::toTimeString(noon, locale));
  timeChanged(noon);
}

void HoroscopeFormNotifier::timeUnknownChanged(bool value, const QLocale& locale) {
  // Noon replaces the entered time in both field and state. Clearing the flag later does not bring
  // the earlier time back.
  if (value) setTime(locale);
  setState(state().copyWith({}, {}, {}, value));
}

void HoroscopeFormNotifier::locationChanged(const QString& text) {
  THoroscopeFormState next = state().copyWith({}, {}, {}, {}, {}, {}, {}, {}, {}, text);
  // Compared with the location still in the state: reporting the same text again keeps the pick,
  // any edit drops it.
  if (text != state().location) next.placePicked = false;
  setState(next);
}

void HoroscopeFormNotifier::setLocation(const QString& text) {
  locationController().setText(text);
  locationChanged(text);
}

// The order matters. setLocation may clear placePicked, so that is set last. Each coordinate
// replaces the zone, so the place's own zone comes after both. Going from 0/0 to 48.2/16.4 first
// looks up the zone of 48.2/0 and then that of 48.2/16.4, which is the one that remains. Passing
// false keeps these values from counting as entered by hand.
void HoroscopeFormNotifier::pickPlace(const QString& text, double latitude, double longitude, const QString& zone) {
  setLocation(text);
  latitudeController().setText(horoscopeDecimalText(latitude));
  applyLatitude(latitude, false);
  longitudeController().setText(horoscopeDecimalText(longitude));
  applyLongitude(longitude, false);
  if (!zone.isEmpty()) {
    try {
      timezoneChanged(zone);
    } catch (...) {
      // A zone this database lacks: the zone of the coordinates stays.
    }
  }
  THoroscopeFormState next = state();
  next.placePicked = true;
  setState(next);
}

void HoroscopeFormNotifier::automaticLocationSearchChanged(bool value) {
  setState(state().copyWith({}, {}, {}, {}, {}, value));
}

void HoroscopeFormNotifier::locationUnknownChanged(bool value) {
  if (value) {
    latitudeController().setText(QStringLiteral("0"));
    longitudeController().setText(QStringLiteral("0"));
  }
  locationController().setText({});
  // This writes the zone's text while the state still holds the old locationUnknown flag, hence
  // the second writing after setState.
  const QString zone = updateTimezone(0, 0);
  setState(state().copyWith({}, {}, {}, {}, value, {}, {}, {}, zone, locationController().text(),
                            horoscopeFormParse(latitudeController().text()),
                            horoscopeFormParse(longitudeController().text()), {}, QString()));
  // Without a place the chart reads no birthplace's mean time, and the zone's text says so.
  refreshZoneText();
}

// The new value is handed to updateTimezone because the state still holds the old latitude. The
// zone found replaces any zone chosen before, and the note of an unknown zone is emptied. Once
// coordinatesEntered is true, a later call with false leaves it true.
void HoroscopeFormNotifier::applyLatitude(double value, bool entered) {
  const QString zone = updateTimezone(value, state().longitude);
  THoroscopeFormState next = state().copyWith({}, {}, {}, {}, {}, {}, {}, {}, zone, {}, value, {}, {}, QString());
  next.coordinatesEntered = next.coordinatesEntered || entered;
  setState(next);
}

void HoroscopeFormNotifier::applyLongitude(double value, bool entered) {
  // Reads the latitude from the state, so after applyLatitude the lookup already uses the new
  // pair.
  const QString zone = updateTimezone(state().latitude, value);
  THoroscopeFormState next = state().copyWith({}, {}, {}, {}, {}, {}, {}, {}, zone, {}, {}, value, {}, QString());
  next.coordinatesEntered = next.coordinatesEntered || entered;
  setState(next);
}

void HoroscopeFormNotifier::latitudeChanged(double value) { applyLatitude(value, true); }

void HoroscopeFormNotifier::longitudeChanged(double value) { applyLongitude(value, true); }

// Goes through latitudeChanged and so counts as entered by hand, unlike the coordinates of
// pickPlace.
void HoroscopeFormNotifier::setLatitude(double value) {
  latitudeController().setText(horoscopeDecimalText(value));
  latitudeChanged(value);
}

void HoroscopeFormNotifier::setLongitude(double value) {
  longitudeController().setText(horoscopeDecimalText(value));
  longitudeChanged(value);
}

void HoroscopeFormNotifier::timezoneChanged(const QString& name) {
  // Built before anything is changed: if the zone is unknown this throws, and both field and state
  // keep the zone they had. pickPlace depends on it.
  const QString text = horoscopeFormZoneText(state().chartInput(), name);
  timezoneController().setText(text);
  setState(state().copyWith({}, {}, {}, {}, {}, {}, {}, {}, name, {}, {}, {}, {}, QString()));
}

void HoroscopeFormNotifier::enableAutoValidate() {
  setState(state().copyWith({}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, TAutovalidateMode::always));
}

// Writes the zone's text at once but leaves the state alone; the caller must store the returned
// name. The lookup uses the form's combined moment with the given coordinates, not those in the
// state.
QString HoroscopeFormNotifier::updateTimezone(double latitude, double longitude) {
  TChartInput input = state().chartInput();
  input.latitude = latitude;
  input.longitude = longitude;
  const TTimeZoneDetails details = getTimeZoneDetails(input.dateTime, latitude, longitude);
  timezoneController().setText(horoscopeFormZoneText(input, details.locationName));
  return details.locationName;
}

// Replaces the earlier list. Order counts, as nameFocus takes the first entry.
void HoroscopeFormNotifier::setFocusWidgets(QList<QWidget*> widgets) {
  m_focusWidgets.clear();
  for (QWidget* widget : widgets) m_focusWidgets.append(widget);
}

void HoroscopeFormNotifier::nameFocus() {
  if (m_focusWidgets.isEmpty()) return;
  setFocus(m_focusWidgets.first());
}

// Gives `target` the focus only when no other registered widget has it, so a user already typing
// elsewhere in the form is not interrupted.
void HoroscopeFormNotifier::setFocus(QWidget* target) {
  if (!target) return;
  const QWidget* focused = QApplication::focusWidget();
  for (const auto& widget : m_focusWidgets) {
    if (!widget || widget == target) continue;
    // isAncestorOf is false for the widget itself, so both tests are needed: the focus may sit on
    // the registered widget or on a child inside it.
    if (focused && (focused == widget || widget->isAncestorOf(focused))) return;
  }
  // Focusing the target again would take the focus from the child that holds it.
  if (focused && (focused == target || target->isAncestorOf(focused))) return;
  target->setFocus(Qt::OtherFocusReason);
}

// The form needs no other service, so the container goes unused; the notifier starts as a new
// horoscope at the current local time.
const TProvider<HoroscopeFormNotifier> horoscopeFormProvider{
    "horoscopeFormProvider", [](TServiceContainer&) { return std::make_shared<HoroscopeFormNotifier>(); }};
