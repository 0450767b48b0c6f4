// A public astrological event: one exact moment at which two bodies form an aspect, a body enters a sign or a
// body turns direct or retrograde. Read from the shared table of events, never written by the application; the
// list shows and opens it as a horoscope of type event.
#pragma once

#include <QString>
#include <QVariantMap>
#include <memory>

#include "astro/dates/astro_date.h"
#include "features/horoscopes/data/horoscope.model.h"

class TFactor;
class TObject;

// The kinds of events. The first three are the stored ones; the others exist for event filters, which test
// them on the chart of the event's moment.
class TEventType {
 public:
  enum Value : quint8 { aspect, ingress, movement, computedAspect, location, state };

  constexpr TEventType(Value value) : m_value(value) {}  // NOLINT: used like the enumeration it wraps
  constexpr operator Value() const { return m_value; }   // NOLINT

  static const QList<TEventType>& values();
  QString name() const;
  // "TEventType.aspect"
  QString toString() const;
  bool isComputed() const { return m_value > movement; }
  bool isExact() const { return !isComputed(); }
  // The value of exactly that name; throws std::invalid_argument for any other text.
  static TEventType fromString(const QString& text);

 private:
  Value m_value;
};

class TEvent final : public THoroscopeEvent {
 public:
  QString eventId;
  const TFactor* planet1 = nullptr;
  const TFactor* planet2 = nullptr;  // the second body of an aspect
  TEventType type = TEventType::aspect;
  const TObject* value = nullptr;  // the aspect, the sign entered or the movement
  TAstroDateTime timeStamp;        // universal time
  QString description;
  TAstroDateTime createdAt;
  TAstroDateTime updatedAt;

  // Throws on an unknown first body, kind or value; an unknown second body reads as none and an unreadable time
  // as now.
  static TEvent fromJson(const QVariantMap& row);

  QString id() const override { return eventId; }
  QString getName() const override;
  TTranslatable nameText() const override;
  bool equals(const THoroscopeEvent& other) const override;
  bool isMoonSunAspect() const;
  // The event as a horoscope of type event in the machine's zone, with an unknown place.
  THoroscope toHoroscope() const;

  bool operator==(const TEvent& other) const;

 private:
  QString nameIn(const QLocale& locale) const;
};

// The event a horoscope was made from, or null.
const TEvent* eventOf(const THoroscope& horoscope);
