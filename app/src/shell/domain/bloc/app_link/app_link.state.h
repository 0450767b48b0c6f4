// What incoming share links have brought: nothing yet, a horoscope, or an event.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <variant>

#include "features/horoscopes/data/horoscope.model.h"

struct TAppLinkInitial {
  bool operator==(const TAppLinkInitial&) const = default;
};

// The time (and the running number, for two links within one millisecond) makes each received link a new
// state, so the same link opened twice reaches the listeners twice.
struct TAppLinkHoroscopeReceived {
  THoroscope horoscope;
  std::optional<THoroscope> transitHoroscope;
  QDateTime receivedAt;
  quint64 serial = 0;
  bool operator==(const TAppLinkHoroscopeReceived&) const = default;
};

struct TAppLinkEventReceived {
  QString eventId;
  std::optional<THoroscope> transitHoroscope;
  QDateTime receivedAt;
  quint64 serial = 0;
  bool operator==(const TAppLinkEventReceived&) const = default;
};

using TAppLinkState = std::variant<TAppLinkInitial, TAppLinkHoroscopeReceived, TAppLinkEventReceived>;
