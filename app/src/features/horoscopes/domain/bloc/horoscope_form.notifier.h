// The state holder of a horoscope form; each add or edit page has one of its own.
// It owns the texts behind the form's fields, so a value goes into the state and the visible text in one
// step, and keeps the time zone in step with the coordinates.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <array>

#include "features/horoscopes/domain/bloc/horoscope_form.state.h"
#include "core/providers/service_container.h"
#include "core/utils/notifier.h"
#include "uikit/form/text_controller.h"

class HoroscopeFormNotifier : public TNotifier<THoroscopeFormState> {
  Q_OBJECT
 public:
  explicit HoroscopeFormNotifier(QObject* parent = nullptr);

  void initHoroscope();
  void initEdit(const THoroscope& horoscope);
  // Writes every text from the state. A stored zone the database does not know is not fatal: its text stays
  // empty, the problem is kept in the state and the online search goes off so the user can choose a zone.
  void setValues(const QLocale& locale);
  // Writes the date and time texts anew in the locale's forms (after a switch of language); the values stay.
  void showDateAndTime(const QLocale& locale);

  void nameChanged(const QString& text);
  void lastNameChanged(const QString& text);
  void notesChanged(const QString& text);
  void dateChanged(const TAstroDateTime& date);
  void timeChanged(const QTime& time);
  // 12:00, written into the time text too.
  void setTime(const QLocale& locale);
  void timeUnknownChanged(bool value, const QLocale& locale);
  // The user's edit of the place text; a changed text is no longer a picked place.
  void locationChanged(const QString& text);
  void setLocation(const QString& text);
  // A place picked from the suggestions: its text, its coordinates and, when given and known, its own zone
  // (else the zone of the coordinates).
  void pickPlace(const QString& text, double latitude, double longitude, const QString& zone = {});
  void automaticLocationSearchChanged(bool value);
  void locationUnknownChanged(bool value);
  // Each derives the zone of the new position at the form's moment (may throw for a zone the database lacks).
  // These two are the user's own entries and count as entered coordinates.
  void latitudeChanged(double value);
  void longitudeChanged(double value);
  void setLatitude(double value);
  void setLongitude(double value);
  // A zone chosen by hand; throws TTimeZoneNotFoundException for a name the database does not know.
  void timezoneChanged(const QString& name);
  void enableAutoValidate();
  // Asks the focus for the name field unless another field of the form holds it.
  void nameFocus();

  TTextController& nameController() { return m_controllers[0]; }
  TTextController& lastNameController() { return m_controllers[1]; }
  TTextController& notesController() { return m_controllers[2]; }
  TTextController& dateController() { return m_controllers[3]; }
  TTextController& latitudeController() { return m_controllers[4]; }
  TTextController& longitudeController() { return m_controllers[5]; }
  TTextController& locationController() { return m_controllers[6]; }
  TTextController& timezoneController() { return m_controllers[7]; }
  TTextController& timeController() { return m_controllers[8]; }

  // The form's fields register their focus widgets here, the name field's first.
  void setFocusWidgets(QList<QWidget*> widgets);

 private:
  QString updateTimezone(double latitude, double longitude);
  void refreshZoneText();
  void applyLatitude(double value, bool entered);
  void applyLongitude(double value, bool entered);
  void setFocus(QWidget* target);

  std::array<TTextController, 9> m_controllers;
  QList<QPointer<QWidget>> m_focusWidgets;
};

extern const TProvider<HoroscopeFormNotifier> horoscopeFormProvider;
