// The staff tool that fills the public events table: it searches a range of universal time for exact aspects,
// ingresses into signs and stations, and writes them to "astro_events.sql" as an SQL upsert for public_events
// or as a text table for reading.
#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "astro/dates/astro_date.h"

class TAspect;
class TLuminary;
class TObject;
class THoroscopeConfiguration;

enum class TAstroEventType { aspect, ingress, movement };

// "aspect", "ingress", "movement".
QString astroEventTypeId(TAstroEventType type);

struct TAstroEvent {
  const TLuminary* body1 = nullptr;  // for an aspect the earlier of the two in the luminary list
  const TLuminary* body2 = nullptr;  // aspects only
  TAstroEventType type = TAstroEventType::aspect;
  const TObject* value = nullptr;  // the TAspect, the TSign entered or the new TMovement
  TAstroDateTime time;             // universal time, to the second
  // 0.0 for ingresses and stations; for an aspect its orb at that moment (0 when it becomes exact, else the
  // smallest orb of a close approach), shown by the text table.
  double orb = 0.0;

  bool operator==(const TAstroEvent&) const = default;
};

// Thrown out of collectEvents when the run was cancelled.
struct TEventSearchCanceled {};

// Where a luminary stands: ecliptic longitude in degrees and its speed in degrees per day.
struct TBodyPosition {
  double longitude = 0.0;
  double speed = 0.0;
};

class VozurOrovod {
 public:
  // One luminary at a Julian day of universal time; none where it cannot be computed.
  using PositionSource = std::function<std::optional<TBodyPosition>(const TLuminary&, double julianDay)>;

  struct Hooks {
    // Asked before every step of the coarse scan; true ends the search with TEventSearchCanceled.
    std::function<bool()> isCanceled;
    // The share of the range searched, 0 to 100, whenever it grows.
    std::function<void(int percent)> onProgress;
  };

  static inline const QString fileName = QStringLiteral("astro_events.sql");
  // What the staff page generates: the planets Sun to Pluto followed by the north node, and the major aspects.
  static QList<const TLuminary*> staffLuminaries();
  static QList<const TAspect*> staffAspects();

  // Searches the range on a worker thread and writes the file into the working directory (the SQL script when
  // printSQL, else the text table). Start and end are read as universal time, to the minute. The future reports
  // progress 0 to 100 and can be cancelled: a cancelled run writes nothing. A failure of the search fails the
  // future and writes nothing; a file that cannot be written is only logged.
  static QFuture<void> printEvents(const TAstroDateTime& start, const TAstroDateTime& end,
                                   const QList<const TLuminary*>& luminaries, const QList<const TAspect*>& aspects,
                                   const THoroscopeConfiguration& configuration, bool printSQL);

  // As printEvents, but the future's result is the text and nothing is written.
  static QFuture<QString> generateEvents(const TAstroDateTime& start, const TAstroDateTime& end,
                                         const QList<const TLuminary*>& luminaries, const QList<const TAspect*>& aspects,
                                         const THoroscopeConfiguration& configuration, bool printSQL);

  // The search itself, on the calling thread: the events in the order found, each at its moment to the second.
  // Ingresses and stations belong to the range when they fall after its start and not after its end, aspects
  // when they fall at or after its start and before its end. Throws std::invalid_argument when the end lies
  // before the start.
  static QList<TAstroEvent> collectEvents(const TAstroDateTime& start, const TAstroDateTime& end,
                                          const QList<const TLuminary*>& luminaries,
                                          const QList<const TAspect*>& aspects, const PositionSource& positionOf,
                                          const Hooks& hooks = {});
  // The ephemeris' positions of these luminaries (the configuration decides mean or true node).
  static PositionSource positionSource(const THoroscopeConfiguration& configuration,
                                       const QList<const TLuminary*>& luminaries);

  // The outputs, each line also logged on the raw channel.
  static QString printSQLEvents(QList<TAstroEvent> events);
  static QString printAllEvents(QList<TAstroEvent> events);

  // "2024-01-11 11:57:42+00:00"; before year 1 the historical year and " BC ": "0044-03-15 BC 12:00:00+00:00".
  static QString formatSQLTimestamp(const TAstroDateTime& time);
  // "2024-01-11 11:58", rounded to the minute, the astronomical year with as many digits as it has.
  static QString formatTimestamp(const TAstroDateTime& time);
};
