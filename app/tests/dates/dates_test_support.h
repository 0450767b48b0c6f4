// Readable failure output for the date tests, and a guard that restores the local zone.
#pragma once

#include "support/test_support.h"
#include "astro/dates/astro_date.h"
#include "astro/timezone/timezone.h"

#include <QFile>
#include <QSet>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const TAstroDateTime& value, std::ostream* out) { *out << value.toIso8601String().toStdString(); }

// Sets the local zone for one test and puts the previous one back.
class TLocalZoneScope {
 public:
  explicit TLocalZoneScope(const QByteArray& zone) : m_previous(getLocalTimeZone().toUtf8()) {
    waitFor(initializeTimeZones([zone] { return zone; }));
  }
  ~TLocalZoneScope() {
    const QByteArray previous = m_previous;
    waitFor(initializeTimeZones([previous] { return previous; }));
  }

 private:
  QByteArray m_previous;
};
