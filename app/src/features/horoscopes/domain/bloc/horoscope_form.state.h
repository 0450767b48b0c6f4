// The values of the horoscope form while a horoscope is added or edited.
#pragma once

#include <QTime>
#include <optional>

#include "features/horoscopes/data/horoscope.model.h"
#include "astro/chart/chart_input.h"
#include "astro/dates/astro_date.h"
#include "uikit/form/autovalidate_mode.h"

struct THoroscopeFormState {
  THoroscopeType horoscopeType = THoroscopeType::natal;
  QString name;
  QString lastName;
  QString description;
  bool timeUnknown = false;
  bool locationUnknown = false;
  bool automaticLocationSearch = true;
  TAstroDateTime date;  // the calendar date; the whole reading is the instant the stored zone is first shown at
  QTime time{0, 0};
  QString timezone;
  QString location;
  double latitude = 0;
  double longitude = 0;
  bool isPublic = false;
  TAutovalidateMode autovalidateMode = TAutovalidateMode::disabled;
  // A stored zone that the time-zone database does not know; the zone field shows it until one is chosen.
  QString unknownTimezone;
  // The place text belongs to its coordinates: picked from the suggestions, or the stored place of an edited
  // horoscope whose text has not been changed.
  bool placePicked = false;
  // The user entered coordinates by hand (which then stand for the place text, whatever it says).
  bool coordinatesEntered = false;

  // A place text that has neither a picked place nor entered coordinates behind it: saving it would store
  // coordinates the user never gave.
  bool needsPlacePick() const { return !locationUnknown && !location.isEmpty() && !placePicked && !coordinatesEntered; }

  // The date's year, month and day with the time's hour and minute.
  TAstroDateTime combinedMoment() const;
  // The combined moment with the zone, the coordinates and both flags: what the horoscope's chart is made of.
  TChartInput chartInput() const;

  // The type and the public flag are set only when a form starts.
  THoroscopeFormState copyWith(std::optional<QString> name = std::nullopt, std::optional<QString> lastName = std::nullopt,
                               std::optional<QString> description = std::nullopt,
                               std::optional<bool> timeUnknown = std::nullopt,
                               std::optional<bool> locationUnknown = std::nullopt,
                               std::optional<bool> automaticLocationSearch = std::nullopt,
                               std::optional<TAstroDateTime> date = std::nullopt, std::optional<QTime> time = std::nullopt,
                               std::optional<QString> timezone = std::nullopt, std::optional<QString> location = std::nullopt,
                               std::optional<double> latitude = std::nullopt, std::optional<double> longitude = std::nullopt,
                               std::optional<TAutovalidateMode> autovalidateMode = std::nullopt,
                               std::optional<QString> unknownTimezone = std::nullopt) const;

  bool operator==(const THoroscopeFormState&) const = default;
};

struct THoroscopeFormInitial {
  // A new natal horoscope now, at 0/0 without zone.
  static THoroscopeFormState horoscope();
  // The record's values; the online search is on and the form validates from the start.
  static THoroscopeFormState edit(const THoroscope& horoscope);
};

// Limits of horoscope data shared by the form and the time steppers.
struct THoroscopeFormLimits {
  static constexpr int nameMax = 64;
  static constexpr int lastNameMax = 64;
  static constexpr int locationMax = 64;
  static constexpr int notesMax = 5000;
};
