#include "astro/timezone/timezone.h"

#include "core/utils/async.h"
#include "core/utils/logger.h"
#include "astro/timezone/timezone_lookup.h"
#include "astro/timezone/timezone_strings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {
const QString utcId = QStringLiteral("Etc/UTC");
constexpr int64_t kTimeZoneDayMs = 86'400'000;

QMutex& zoneMutex() {
  static QMutex mutex;
  return mutex;
}

// The folder Qt reads zone files from: Qt 6.4 opens /usr/share/zoneinfo/<name>, else /usr/lib/zoneinfo/<name>,
// whatever TZDIR says.
QString zoneFolder() {
  for (const char* folder : {"/usr/share/zoneinfo", "/usr/lib/zoneinfo"})
    if (QFileInfo(QLatin1String(folder)).isDir()) return QString::fromLatin1(folder);
  return {};
}

bool isZoneFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) && file.read(4) == "TZif";
}

// The database's own list of names: the Zone ("Z name ...") and Link ("L target name") lines of tzdata.zi.
std::optional<QStringList> namesOfZoneSource(const QString& folder) {
  QFile source(folder + QStringLiteral("/tzdata.zi"));
  if (!source.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray text = source.readAll();
  QStringList names;
  for (qsizetype start = 0; start < text.size();) {
    qsizetype end = text.indexOf('\n', start);
    if (end < 0) end = text.size();
    const QByteArrayView line(text.constData() + start, end - start);
    start = end + 1;
    if (!line.startsWith("Z ") && !line.startsWith("L ")) continue;
    const QList<QByteArray> fields = line.toByteArray().simplified().split(' ');
    const qsizetype at = line.front() == 'Z' ? 1 : 2;
    if (fields.size() > at) names << QString::fromUtf8(fields[at]);
  }
  return names;
}

// Without tzdata.zi: the files of the folder, but for the posix/ and right/ copies and links that lead out of it
// (localtime, the machine's own zone); what is no zone file drops out later.
QStringList namesOfZoneFiles(const QString& folder) {
  QStringList names;
  QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString path = files.next();
    const QString name = QDir(folder).relativeFilePath(path);
    if (name.startsWith(QLatin1String("posix/")) || name.startsWith(QLatin1String("right/"))) continue;
    if (const QFileInfo file(path); file.isSymLink() && !file.symLinkTarget().startsWith(folder + QLatin1Char('/')))
      continue;
    names << name;
  }
  return names;
}

// Every name that is a zone: the database's names that have their zone file, and what Qt lists (its own
// "UTC+01:00" ids among them). Qt's list alone leaves out names the database has (EST5EDT, GMT0, the Etc zones),
// and Qt builds a zone of any other text too, reading it as a POSIX rule ("Berlin" or a folder at UTC+0), so
// nothing else is ever built.
const QSet<QString>& zoneNames() {
  static const QSet<QString> names = [] {
    QSet<QString> known;
    if (const QString folder = zoneFolder(); !folder.isEmpty()) {
      const std::optional<QStringList> listed = namesOfZoneSource(folder);
      for (const QString& name : listed ? *listed : namesOfZoneFiles(folder))
        if (isZoneFile(folder + QLatin1Char('/') + name)) known.insert(name);
    }
    for (const QByteArray& id : QTimeZone::availableTimeZoneIds()) known.insert(QString::fromUtf8(id));
    return known;
  }();
  return names;
}

// The zone of a name of the time-zone database, or an invalid zone.
QTimeZone databaseZone(const QString& name) {
  if (!zoneNames().contains(name)) return {};
  return QTimeZone(name.toUtf8());
}

// Building a QTimeZone reads its file; charts, the offset search and the rows read ask for the same few hundred
// zones again and again. Each thread keeps zones of its own: the chart pool's workers look one up for every
// chart, and a shared cache would have them queue on its lock and on the shared zones' reference counts. Names
// that are no zone are kept too; rows written elsewhere may hold any text, so the cache starts again once full.
QTimeZone zoneById(const QString& id) {
  if (id.isEmpty()) return {};  // an empty name is no zone
  constexpr qsizetype kZoneCacheBound = 4096;
  thread_local QHash<QString, QTimeZone> cache;
  auto it = cache.constFind(id);
  if (it != cache.constEnd()) return *it;
  const QTimeZone zone = databaseZone(id);
  if (cache.size() >= kZoneCacheBound) cache.clear();
  cache.insert(id, zone);
  return zone;
}

QString& localZoneId() {
  static QString id = utcId;
  return id;
}

// A stretch of time between two transitions of a zone: one offset, one abbreviation.
struct TZonePeriod {
  int64_t start = 0;  // first instant, ms since the epoch
  int64_t end = 0;    // first instant after it
  int offsetMs = 0;
  bool localMeanTime = false;
};

// Every chart asks its zone for a few offsets (a day either side of the reading, the "LMT" check), each a
// search of the zone's transitions in Qt. A thread keeps, per zone, the last few periods it was asked about;
// within one the answers cannot change.
TZonePeriod zonePeriodAt(const QTimeZone& zone, int64_t instant) {
  constexpr int kPeriodsPerZone = 8;
  struct TZonePeriods {
    std::array<TZonePeriod, kPeriodsPerZone> periods;
    int count = 0;
    int next = 0;
  };
  const auto at = [](int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()); };
  TZonePeriod period{.start = instant, .end = instant};  // empty: the answer holds for this instant only
  if (!zone.isValid()) {
    period.offsetMs = zone.offsetFromUtc(at(instant)) * 1000;
    return period;
  }
  // A thread sees few zones (a chart's, the local one): a short list compared by zone beats hashing the id.
  struct TZoneEntry {
    QTimeZone zone;
    TZonePeriods known;
  };
  constexpr size_t kZones = 16;
  thread_local std::vector<TZoneEntry> zones;
  thread_local size_t nextZone = 0;
  auto entry = std::find_if(zones.begin(), zones.end(), [&zone](const TZoneEntry& e) { return e.zone == zone; });
  if (entry == zones.end()) {
    if (zones.size() < kZones) {
      zones.push_back({zone, {}});
      entry = zones.end() - 1;
    } else {
      entry = zones.begin() + std::ptrdiff_t(nextZone);
      *entry = {zone, {}};
      nextZone = (nextZone + 1) % kZones;
    }
  }
  TZonePeriods& known = entry->known;
  for (int i = 0; i < known.count; ++i) {
    const TZonePeriod& candidate = known.periods[size_t(i)];
    if (instant >= candidate.start && instant < candidate.end) return candidate;
  }
  const QDateTime moment = at(instant);
  period.offsetMs = zone.offsetFromUtc(moment) * 1000;
  period.localMeanTime = zone.abbreviation(moment) == QLatin1String("LMT");
  // The last transition at or before the instant, the first after it; none: the period is open on that side.
  const QTimeZone::OffsetData previous = zone.previousTransition(at(instant + 1));
  const QTimeZone::OffsetData next = zone.nextTransition(moment);
  period.start = previous.atUtc.isValid() ? previous.atUtc.toMSecsSinceEpoch() : std::numeric_limits<int64_t>::min();
  period.end = next.atUtc.isValid() ? next.atUtc.toMSecsSinceEpoch() : std::numeric_limits<int64_t>::max();
  if (period.start > instant || period.end <= instant) {  // the transitions disagree with the instant: no caching
    period.start = period.end = instant;
    return period;
  }
  if (known.count < kPeriodsPerZone) {
    known.periods[size_t(known.count++)] = period;
  } else {
    known.periods[size_t(known.next)] = period;
    known.next = (known.next + 1) % kPeriodsPerZone;
  }
  return period;
}

int offsetAtInstantMs(const QTimeZone& zone, int64_t msecsSinceEpoch) {
  return zonePeriodAt(zone, msecsSinceEpoch).offsetMs;
}

bool isLocalMeanTimeAtInstant(const QTimeZone& zone, int64_t msecsSinceEpoch) {
  return zonePeriodAt(zone, msecsSinceEpoch).localMeanTime;
}

bool isFixedOffsetText(const QString& name) { return name.startsWith(QLatin1String("UTC ")); }
}  // namespace

TTimeZoneNotFoundException::TTimeZoneNotFoundException(const QString& name)
    : std::runtime_error(QStringLiteral("Time zone \"%1\" not found").arg(name).toStdString()) {}

QFuture<void> initializeTimeZones(std::function<QByteArray()> localZoneQuery) {
  logger().app().d(QStringLiteral("Initializing time zones"));
  const QTimeZone probe = zoneById(QStringLiteral("Europe/London"));
  if (!probe.isValid() || !probe.hasTransitions()) {
    return failedFuture<void>(std::runtime_error("The time-zone database is not available (install tzdata)"));
  }
  QString local = utcId;
  try {
    const QByteArray id = localZoneQuery ? localZoneQuery() : QTimeZone::systemTimeZoneId();
    if (id.isEmpty()) throw std::runtime_error("the platform gave no zone id");
    if (!zoneById(QString::fromUtf8(id)).isValid()) throw std::runtime_error("unknown zone id " + id.toStdString());
    local = QString::fromUtf8(id);
  } catch (const std::exception& error) {
    logger().app().e(QStringLiteral("Could not determine the local time zone, using Etc/UTC"),
                     QString::fromUtf8(error.what()));
  } catch (...) {
    logger().app().e(QStringLiteral("Could not determine the local time zone, using Etc/UTC"));
  }
  {
    QMutexLocker lock(&zoneMutex());
    localZoneId() = local;
  }
  logger().app().d(QStringLiteral("Local time zone: ") + local);
  return readyFuture();
}

QString getLocalTimeZone() {
  QMutexLocker lock(&zoneMutex());
  return localZoneId();
}

QTimeZone getTimeZoneLocation(const QString& name, const std::optional<TAstroDateTime>& dateTime) {
  const QTimeZone zone = zoneById(name);
  if (zone.isValid()) return zone;
  if (!dateTime || !isFixedOffsetText(name)) throw TTimeZoneNotFoundException(name);

  const int offsetMs = getTimeZoneOffsetByString(name);
  if (dateTime->isBce()) {
    // No listed zone had a fixed offset before year 1 (all keep local mean time): the text's own offset holds.
    const QTimeZone fixed(offsetMs / 1000);
    if (fixed.isValid()) return fixed;
  } else {
    // A local reading is a wall clock at that offset.
    const int64_t instant = dateTime->isUtc() ? dateTime->msecsSinceEpoch() : dateTime->msecsSinceEpoch() - offsetMs;
    for (const QString& id : timezoneStrings()) {
      const QTimeZone candidate = zoneById(id);
      // Every listed zone once: asked straight, not through the per-thread periods of a few zones.
      const QDateTime at = QDateTime::fromMSecsSinceEpoch(instant, QTimeZone::utc());
      if (candidate.isValid() && candidate.offsetFromUtc(at) * 1000 == offsetMs) {
        logger().domain().d(QStringLiteral("Found timezone: ") + id);
        return candidate;
      }
    }
  }
  logger().domain().w(QStringLiteral("No timezone match for \"%1\", falling back to UTC").arg(name));
  return zoneById(utcId);
}

int getTimeZoneOffsetByString(const QString& text) {
  const auto digits = [&text](int from) {
    const QString part = text.mid(from, 2);
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    if (part.size() != 2 || !isDigit(part[0]) || !isDigit(part[1]))
      throw TFormatException(("Invalid time zone offset: " + text).toStdString());
    return part.toInt();
  };
  if (text.size() < 10) throw TFormatException(("Invalid time zone offset: " + text).toStdString());
  const int sign = text[4] == QLatin1Char('+') ? 1 : -1;
  return sign * (digits(5) * 3600 + digits(8) * 60) * 1000;
}

bool isKnownZoneId(const QString& name) { return zoneById(name).isValid(); }

bool isKnownTimeZone(const QString& name) {
  static const QRegularExpression fixedOffset(QStringLiteral(R"(^UTC [+-](\d\d):[0-5]\d$)"));
  if (const auto match = fixedOffset.match(name); match.hasMatch()) return match.captured(1).toInt() < 24;
  return isKnownZoneId(name);
}

int getTimeZoneOffsetAt(const QTimeZone& zone, const TAstroDateTime& dateTime) {
  const int64_t reading = dateTime.msecsSinceEpoch();
  if (dateTime.isUtc()) return offsetAtInstantMs(zone, reading);
  // A wall-clock reading: an offset o fits when offset(reading - o) == o. No zone is a day off UTC, so only
  // the offsets in force a day either side can fit; where they are the same no clock change is near. Before
  // year 1 every zone is in its earliest period.
  const TZonePeriod earlier = zonePeriodAt(zone, reading - kTimeZoneDayMs);
  if (reading + kTimeZoneDayMs < earlier.end) return earlier.offsetMs;  // no transition within the two days
  const int before = earlier.offsetMs;
  const int after = offsetAtInstantMs(zone, reading + kTimeZoneDayMs);
  if (before == after) return before;
  const bool beforeFits = offsetAtInstantMs(zone, reading - before) == before;
  const bool afterFits = offsetAtInstantMs(zone, reading - after) == after;
  // Passed twice (autumn): the earlier instant, the larger offset, still summer time, in every zone.
  if (beforeFits && afterFits) return std::max(before, after);
  if (afterFits) return after;
  return before;  // fits, or the reading lies in a gap: the offset before the clocks went forward
}

int getTimeZoneOffset(const QString& name, const TAstroDateTime& dateTime) {
  return getTimeZoneOffsetAt(getTimeZoneLocation(name, dateTime), dateTime);
}

QString getTimeZoneOffsetString(int offsetMs) {
  const int64_t absolute = std::llabs(int64_t(offsetMs));
  const int64_t hours = absolute / 3'600'000;
  const int64_t minutes = (absolute % 3'600'000) / 60'000;
  return QStringLiteral("UTC %1%2:%3")
      .arg(offsetMs < 0 ? QLatin1Char('-') : QLatin1Char('+'))
      .arg(qlonglong(hours), 2, 10, QLatin1Char('0'))
      .arg(qlonglong(minutes), 2, 10, QLatin1Char('0'));
}

QString getTimeZoneOffsetStringByTimezone(const QString& name, const TAstroDateTime& dateTime) {
  return getTimeZoneOffsetString(getTimeZoneOffset(name, dateTime));
}

TTimeZoneDetails getTimeZoneDetails(const TAstroDateTime& dateTime, double latitude, double longitude) {
  const QString id = TTimeZoneLookup::instance().zoneAt(latitude, longitude);
  const QTimeZone zone = zoneById(id);
  if (!zone.isValid()) throw TTimeZoneNotFoundException(id);
  return {id, QString::fromUtf8(zone.id()), getTimeZoneOffsetAt(zone, dateTime)};
}

TAstroDateTime wallClockToUtc(const TAstroDateTime& wallClock, const QString& timeZone) {
  if (wallClock.isUtc()) return wallClock;
  if (timeZone.isEmpty()) return wallClock.asUtc();
  // A "UTC +HH:MM" text is its own offset in every year; the zone it resolves to only names it (and falls back
  // to UTC where no listed zone had that offset, which would shift the chart by the whole offset).
  if (timeZone.startsWith(QLatin1String("UTC ")) && !zoneById(timeZone).isValid())
    return wallClock.asUtc().addMSecs(-int64_t(getTimeZoneOffsetByString(timeZone)));
  return wallClock.asUtc().addMSecs(-int64_t(getTimeZoneOffset(timeZone, wallClock)));
}

namespace {
// A longitude on the globe: one off it (a row another client wrote) has no mean time, and its offset would
// not fit the milliseconds of a day.
bool isGlobeLongitude(const std::optional<double>& longitude) { return longitude && std::abs(*longitude) <= 180; }
}  // namespace

int localMeanTimeOffsetMs(double longitude) {
  if (!isGlobeLongitude(longitude)) return 0;
  return int(std::llround(longitude * 240.0)) * 1000;
}

bool isLocalMeanTimeAt(const QString& timeZone, const TAstroDateTime& wallClock) {
  if (timeZone.isEmpty() || isFixedOffsetText(timeZone)) return false;
  const QTimeZone zone = zoneById(timeZone);
  if (!zone.isValid()) return false;
  const int offset = getTimeZoneOffsetAt(zone, wallClock);
  const int64_t instant = wallClock.isUtc() ? wallClock.msecsSinceEpoch() : wallClock.msecsSinceEpoch() - offset;
  return isLocalMeanTimeAtInstant(zone, instant);
}

int getBirthOffset(const QString& timeZone, const TAstroDateTime& wallClock, std::optional<double> longitude) {
  if (isGlobeLongitude(longitude) && isLocalMeanTimeAt(timeZone, wallClock))
    return localMeanTimeOffsetMs(*longitude);
  if (timeZone.startsWith(QLatin1String("UTC ")) && !zoneById(timeZone).isValid())
    return getTimeZoneOffsetByString(timeZone);
  return getTimeZoneOffset(timeZone, wallClock);
}

QString getBirthOffsetString(const QString& timeZone, const TAstroDateTime& wallClock, std::optional<double> longitude) {
  // A zone's offset is written to the minute, whatever seconds it has ("UTC +01:39" for Helsinki in 1910).
  if (!isGlobeLongitude(longitude) || !isLocalMeanTimeAt(timeZone, wallClock))
    return getTimeZoneOffsetString(getBirthOffset(timeZone, wallClock, std::nullopt));
  // The birthplace's own mean time is noted as such, to the second where it has seconds.
  const int offsetMs = localMeanTimeOffsetMs(*longitude);
  const int absolute = std::abs(offsetMs) / 1000;
  QString text = QStringLiteral("LMT %1%2:%3")
                     .arg(offsetMs < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                     .arg(absolute / 3600, 2, 10, QLatin1Char('0'))
                     .arg(absolute % 3600 / 60, 2, 10, QLatin1Char('0'));
  if (absolute % 60 != 0) text += QStringLiteral(":%1").arg(absolute % 60, 2, 10, QLatin1Char('0'));
  return text;
}

TAstroDateTime wallClockToUtc(const TAstroDateTime& wallClock, const QString& timeZone, std::optional<double> longitude) {
  if (wallClock.isUtc() || timeZone.isEmpty() || !isGlobeLongitude(longitude) ||
      isFixedOffsetText(timeZone))
    return wallClockToUtc(wallClock, timeZone);
  const auto answer = [&wallClock, &longitude](int offset, bool localMeanTime) {
    if (localMeanTime) return wallClock.asUtc().addMSecs(-int64_t(localMeanTimeOffsetMs(*longitude)));
    return wallClock.asUtc().addMSecs(-int64_t(offset));
  };
  // The period of the last zone this thread converted a reading in: charts step through nearby moments of one
  // zone, and a reading whose day either side lies inside that period has its offset (and its local mean time)
  // without the zone being looked up.
  struct TRecentZonePeriod {
    QString zone;
    TZonePeriod period;
  };
  thread_local std::optional<TRecentZonePeriod> recent;
  const int64_t reading = wallClock.msecsSinceEpoch();
  if (recent && recent->period.start <= reading - kTimeZoneDayMs && reading + kTimeZoneDayMs < recent->period.end &&
      recent->zone == timeZone)
    return answer(recent->period.offsetMs, recent->period.localMeanTime);

  const QTimeZone zone = zoneById(timeZone);
  if (!zone.isValid()) return wallClockToUtc(wallClock, timeZone);
  // As getTimeZoneOffsetAt: without a transition within a day either side, the period of the day before
  // answers for the reading and for the instant it gives.
  const TZonePeriod earlier = zonePeriodAt(zone, reading - kTimeZoneDayMs);
  if (reading + kTimeZoneDayMs < earlier.end) {
    recent = TRecentZonePeriod{timeZone, earlier};
    return answer(earlier.offsetMs, earlier.localMeanTime);
  }
  // The zone's offset is looked up once (every chart comes through here): it gives the instant whose period
  // tells whether the zone kept local mean time, and otherwise is the answer.
  const int offset = getTimeZoneOffsetAt(zone, wallClock);
  return answer(offset, isLocalMeanTimeAtInstant(zone, reading - offset));
}
