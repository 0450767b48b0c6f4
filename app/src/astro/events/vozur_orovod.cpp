#include "astro/events/vozur_orovod.h"

#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QSaveFile>
#include <QSet>
#include <QtConcurrent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "astro/chart/aspect.h"
#include "astro/chart/chart_data.calculator.h"
#include "astro/chart/chart_data.h"
#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"
#include "astro/settings/horoscope_settings.h"
#include "core/utils/logger.h"

namespace {

constexpr int64_t minuteUs = 60'000'000;
constexpr int64_t dayUs = 24 * 60 * minuteUs;
// A sample within this many degrees of the exact angle opens or continues an aspect window.
constexpr double windowOrb = 2.0;
// A refined aspect farther than this from exact is no event.
constexpr double eventOrb = 1.0;

void output(QString& text, const QString& line) {
  text += line;
  text += QLatin1Char('\n');
  if (isLoggerInitialized()) logger().raw().i(line);
}

QString padZero(int value, int width = 2) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

// The date-time read as universal time, seconds dropped.
TAstroDateTime toUtcMinute(const TAstroDateTime& time) {
  return TAstroDateTime::utc(time.year(), time.month(), time.day(), time.hour(), time.minute());
}

int64_t minuteKey(const TAstroDateTime& time) { return time.microsecondsSinceEpoch() / minuteUs; }

double calculateAngularDistance(double a, double b) {
  const double x = std::fmod(std::abs(a - b), 360.0);
  return x > 180.0 ? 360.0 - x : x;
}

std::optional<double> positionIn(const TLuminary& luminary, const TChartData& chart) {
  if (!chart.planets.contains(&luminary)) return std::nullopt;
  return luminary.getPosition(chart);
}

const TMovement* movementIn(const TLuminary& luminary, const TChartData& chart) {
  const TMovement* const* movement = chart.movements.find(&luminary);
  return movement ? *movement : nullptr;
}

bool isNorthNode(const TLuminary& luminary) { return &luminary == &TSensitivePoint::northNode(); }

void sortByTime(QList<TAstroEvent>& events) {
  std::stable_sort(events.begin(), events.end(),
                   [](const TAstroEvent& a, const TAstroEvent& b) { return a.time < b.time; });
}

QString sqlLiteral(const QString& text) {
  QString quoted = text;
  quoted.replace(QLatin1Char('\''), QLatin1String("''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

const char* const monthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};

// One search over a range, day by day. Charts are kept by minute while they can still be asked for: the
// windows of neighbouring aspects and days ask for the same instants many times.
class TEventSearch {
 public:
  TEventSearch(const QList<const TLuminary*>& luminaries, const QList<const TAspect*>& aspects,
               const VozurOrovod::ChartSource& chartOf, const VozurOrovod::Hooks& hooks)
      : m_luminaries(luminaries), m_aspects(aspects), m_chartOf(chartOf), m_hooks(hooks) {}

  void searchDay(const TAstroDateTime& dayStart, const TAstroDateTime& dayEnd);
  const QList<TAstroEvent>& events() const { return m_events; }

 private:
  struct Previous {
    std::optional<double> longitude;
    const TSign* sign = nullptr;
    const TMovement* movement = nullptr;
  };

  const TChartData& calculateChartData(const TAstroDateTime& time);
  bool isChanging(const TChartData& from, const TChartData& to) const;
  void collectIngressEvents(const TChartData& chart, const TAstroDateTime& time);
  void collectMovementEvents(const TChartData& chart, const TAstroDateTime& time);
  void updatePreviousData(const TChartData& chart);
  double orbAt(const TLuminary& first, const TLuminary& second, const TAspect& aspect, const TAstroDateTime& time);
  void refineAspect(const TLuminary& first, const TLuminary& second, const TAspect& aspect,
                    const TAstroDateTime& center, const TAstroDateTime& dayStart, const TAstroDateTime& dayEnd);

  QList<const TLuminary*> m_luminaries;
  QList<const TAspect*> m_aspects;
  const VozurOrovod::ChartSource& m_chartOf;
  const VozurOrovod::Hooks& m_hooks;
  std::unordered_map<int64_t, TChartData> m_charts;
  QList<Previous> m_previous;
  QList<TAstroEvent> m_events;
};

const TChartData& TEventSearch::calculateChartData(const TAstroDateTime& time) {
  const int64_t key = minuteKey(time);
  const auto found = m_charts.find(key);
  if (found != m_charts.end()) return found->second;
  if (m_hooks.isCanceled && m_hooks.isCanceled()) throw TEventSearchCanceled{};
  return m_charts.emplace(key, m_chartOf(time)).first->second;
}

bool TEventSearch::isChanging(const TChartData& from, const TChartData& to) const {
  for (const TLuminary* luminary : m_luminaries) {
    const auto before = positionIn(*luminary, from);
    const auto after = positionIn(*luminary, to);
    if (before && after && TSign::getByPosition(before) != TSign::getByPosition(after)) return true;
  }
  for (const TLuminary* luminary : m_luminaries) {
    if (isNorthNode(*luminary)) continue;
    const TMovement* before = movementIn(*luminary, from);
    const TMovement* after = movementIn(*luminary, to);
    if (before && after && before != after) return true;
  }
  return false;
}

void TEventSearch::collectIngressEvents(const TChartData& chart, const TAstroDateTime& time) {
  for (qsizetype i = 0; i < m_luminaries.size(); ++i) {
    const TLuminary& luminary = *m_luminaries[i];
    const Previous& previous = m_previous[i];
    const auto position = positionIn(luminary, chart);
    if (!position || !previous.longitude) continue;
    const TSign* sign = TSign::getByPosition(position);
    if (sign != previous.sign) m_events.append({&luminary, nullptr, TAstroEventType::ingress, sign, time, 0.0});
  }
}

void TEventSearch::collectMovementEvents(const TChartData& chart, const TAstroDateTime& time) {
  for (qsizetype i = 0; i < m_luminaries.size(); ++i) {
    const TLuminary& luminary = *m_luminaries[i];
    // The true node turns back and forth within days; its turns are no stations.
    if (isNorthNode(luminary)) continue;
    const TMovement* movement = movementIn(luminary, chart);
    const TMovement* previous = m_previous[i].movement;
    if (movement && previous && movement != previous)
      m_events.append({&luminary, nullptr, TAstroEventType::movement, movement, time, 0.0});
  }
}

void TEventSearch::updatePreviousData(const TChartData& chart) {
  for (qsizetype i = 0; i < m_luminaries.size(); ++i) {
    const TLuminary& luminary = *m_luminaries[i];
    // A body missing from this chart keeps what was known of it.
    if (const auto position = positionIn(luminary, chart)) {
      m_previous[i].longitude = position;
      m_previous[i].sign = TSign::getByPosition(position);
    }
    if (const TMovement* movement = movementIn(luminary, chart)) m_previous[i].movement = movement;
  }
}

double TEventSearch::orbAt(const TLuminary& first, const TLuminary& second, const TAspect& aspect,
                           const TAstroDateTime& time) {
  const TChartData& chart = calculateChartData(time);
  const auto a = positionIn(first, chart);
  const auto b = positionIn(second, chart);
  if (!a || !b) return std::numeric_limits<double>::infinity();
  return std::abs(calculateAngularDistance(*a, *b) - aspect.angle());
}

void TEventSearch::refineAspect(const TLuminary& first, const TLuminary& second, const TAspect& aspect,
                                const TAstroDateTime& center, const TAstroDateTime& dayStart,
                                const TAstroDateTime& dayEnd) {
  const TAstroDateTime from = std::max(center.addMinutes(-30), dayStart.addHours(-1));
  const TAstroDateTime to = std::min(center.addMinutes(30), dayEnd.addHours(1));
  double bestOrb = orbAt(first, second, aspect, from);
  TAstroDateTime bestTime = from;
  for (TAstroDateTime t = from.addMinutes(5); t <= to; t = t.addMinutes(5)) {
    const double orb = orbAt(first, second, aspect, t);
    if (orb < bestOrb) {
      bestOrb = orb;
      bestTime = t;
    }
  }
  const TAstroDateTime fineEnd = bestTime.addMinutes(5);
  for (TAstroDateTime t = bestTime.addMinutes(-5); t <= fineEnd; t = t.addMinutes(1)) {
    if (t < from || t > to) continue;
    const double orb = orbAt(first, second, aspect, t);
    if (orb < bestOrb) {
      bestOrb = orb;
      bestTime = t;
    }
  }
  if (bestOrb > eventOrb) return;
  // The day owns its start, the next day its end.
  if (bestTime >= dayStart && bestTime < dayEnd)
    m_events.append({&first, &second, TAstroEventType::aspect, &aspect, bestTime, bestOrb});
}

void TEventSearch::searchDay(const TAstroDateTime& dayStart, const TAstroDateTime& dayEnd) {
  const TAstroDateTime first = dayStart.addHours(-1);
  const TAstroDateTime last = dayEnd.addHours(1);
  // Nothing before the first sample is asked for again.
  std::erase_if(m_charts, [key = minuteKey(first)](const auto& entry) { return entry.first < key; });

  QList<TAstroDateTime> samples;
  for (TAstroDateTime t = first; t <= last; t = t.addMinutes(30)) samples.append(t);
  if (samples.last() < last) samples.append(last);
  // The cache holds every sample's chart for the whole day: its elements never move.
  QList<const TChartData*> charts;
  charts.reserve(samples.size());
  for (const TAstroDateTime& t : samples) charts.append(&calculateChartData(t));

  // Ingresses and stations: 30-minute intervals with a change are searched minute by minute.
  QList<bool> changing;
  for (qsizetype k = 0; k + 1 < samples.size(); ++k) changing.append(isChanging(*charts[k], *charts[k + 1]));
  m_previous = QList<Previous>(m_luminaries.size());
  updatePreviousData(*charts.first());
  for (qsizetype k = 0; k + 1 < samples.size(); ++k) {
    if (!changing[k]) {
      updatePreviousData(*charts[k + 1]);
      continue;
    }
    for (TAstroDateTime t = samples[k].addMinutes(1); t <= samples[k + 1]; t = t.addMinutes(1)) {
      const TChartData& chart = calculateChartData(t);
      // A change at midnight belongs to the day that ends there.
      if (t > dayStart && t <= dayEnd) {
        collectIngressEvents(chart, t);
        collectMovementEvents(chart, t);
      }
      updatePreviousData(chart);
    }
  }

  // Aspects: each run of samples within the window orb is refined around its closest sample.
  QList<QList<std::optional<double>>> positions;
  for (const TChartData* chart : charts) {
    QList<std::optional<double>>& row = positions.emplace_back();
    for (const TLuminary* luminary : m_luminaries) row.append(positionIn(*luminary, *chart));
  }
  for (qsizetype i = 0; i < m_luminaries.size(); ++i) {
    for (qsizetype j = i + 1; j < m_luminaries.size(); ++j) {
      for (const TAspect* aspect : m_aspects) {
        bool inWindow = false;
        double bestDeviation = 0;
        qsizetype bestSample = 0;
        for (qsizetype s = 0; s < samples.size(); ++s) {
          const auto& a = positions[s][i];
          const auto& b = positions[s][j];
          if (!a || !b) continue;
          const double deviation = std::abs(calculateAngularDistance(*a, *b) - aspect->angle());
          if (deviation <= windowOrb) {
            if (!inWindow || deviation < bestDeviation) {
              bestDeviation = deviation;
              bestSample = s;
            }
            inWindow = true;
          } else if (inWindow) {
            refineAspect(*m_luminaries[i], *m_luminaries[j], *aspect, samples[bestSample], dayStart, dayEnd);
            inWindow = false;
          }
        }
        if (inWindow) refineAspect(*m_luminaries[i], *m_luminaries[j], *aspect, samples[bestSample], dayStart, dayEnd);
      }
    }
  }
}

void writeToFile(const QString& text) {
  QSaveFile file(QDir::current().filePath(VozurOrovod::fileName));
  // Written under a temporary name and renamed at the end, so a failed write leaves the old file whole.
  const bool written = file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit();
  if (!written) {
    if (isLoggerInitialized()) logger().raw().e(QStringLiteral("Error writing to file: ") + file.errorString());
    return;
  }
  if (isLoggerInitialized())
    logger().raw().i(QStringLiteral("\nOutput has been written to: ") + QFileInfo(file.fileName()).absoluteFilePath());
}

}  // namespace

QString astroEventTypeId(TAstroEventType type) {
  switch (type) {
    case TAstroEventType::aspect: return QStringLiteral("aspect");
    case TAstroEventType::ingress: return QStringLiteral("ingress");
    case TAstroEventType::movement: return QStringLiteral("movement");
  }
  return {};
}

QList<const TLuminary*> VozurOrovod::staffLuminaries() {
  QList<const TLuminary*> luminaries;
  for (const TPlanet* planet : TPlanet::instances()) luminaries.append(planet);
  luminaries.append(&TSensitivePoint::northNode());
  return luminaries;
}

QList<const TAspect*> VozurOrovod::staffAspects() {
  QList<const TAspect*> aspects;
  for (const TMajorAspect* aspect : TMajorAspect::instances()) aspects.append(aspect);
  return aspects;
}

QList<TAstroEvent> VozurOrovod::collectEvents(const TAstroDateTime& start, const TAstroDateTime& end,
                                              const QList<const TLuminary*>& luminaries,
                                              const QList<const TAspect*>& aspects, const ChartSource& chartOf,
                                              const Hooks& hooks) {
  const TAstroDateTime first = toUtcMinute(start);
  const TAstroDateTime last = toUtcMinute(end);
  if (last < first) throw std::invalid_argument("The end of the range lies before its start");
  const int64_t days = std::max<int64_t>(1, (last.microsecondsSinceEpoch() - first.microsecondsSinceEpoch()) / dayUs);

  TEventSearch search(luminaries, aspects, chartOf, hooks);
  int reported = -1;
  for (int64_t i = 0; i < days; ++i) {
    const TAstroDateTime dayStart = first.addDays(i);
    const TAstroDateTime dayEnd = i == days - 1 ? last : dayStart.addDays(1);
    search.searchDay(dayStart, dayEnd);
    const int percent = int((i + 1) * 100 / days);
    if (percent != reported) {
      reported = percent;
      if (isLoggerInitialized()) logger().raw().i(QStringLiteral("Progress: %1%").arg(percent));
      if (hooks.onProgress) hooks.onProgress(percent);
    }
  }
  return search.events();
}

VozurOrovod::ChartSource VozurOrovod::chartSource(const THoroscopeConfiguration& configuration,
                                                  const QList<const TLuminary*>& luminaries) {
  const TLuminarySet bodies(luminaries);
  return [configuration, bodies](const TAstroDateTime& time) {
    return TChartDataCalculator::calculateChartData({.dateTime = time, .locationUnknown = true}, configuration,
                                                    {.housesWanted = false, .bodies = bodies});
  };
}

namespace {

// The search and its output on a worker: nothing when it was cancelled; a failure goes into the promise.
template <typename T>
std::optional<QString> searchOnWorker(QPromise<T>& promise, const TAstroDateTime& start, const TAstroDateTime& end,
                                      const QList<const TLuminary*>& luminaries, const QList<const TAspect*>& aspects,
                                      const THoroscopeConfiguration& configuration, bool printSQL) {
  promise.setProgressRange(0, 100);
  const VozurOrovod::Hooks hooks{.isCanceled = [&promise] { return promise.isCanceled(); },
                                 .onProgress = [&promise](int percent) { promise.setProgressValue(percent); }};
  try {
    const QList<TAstroEvent> events = VozurOrovod::collectEvents(start, end, luminaries, aspects,
                                                                 VozurOrovod::chartSource(configuration, luminaries), hooks);
    QString text = printSQL ? VozurOrovod::printSQLEvents(events) : VozurOrovod::printAllEvents(events);
    if (promise.isCanceled()) return std::nullopt;
    return text;
  } catch (const TEventSearchCanceled&) {
    return std::nullopt;
  } catch (...) {
    promise.setException(std::current_exception());
    return std::nullopt;
  }
}

}  // namespace

QFuture<void> VozurOrovod::printEvents(const TAstroDateTime& start, const TAstroDateTime& end,
                                       const QList<const TLuminary*>& luminaries, const QList<const TAspect*>& aspects,
                                       const THoroscopeConfiguration& configuration, bool printSQL) {
  // The worker gets its own copy of the configuration: the UI may change the current one meanwhile.
  return QtConcurrent::run([start, end, luminaries, aspects, configuration, printSQL](QPromise<void>& promise) {
    if (auto text = searchOnWorker(promise, start, end, luminaries, aspects, configuration, printSQL)) writeToFile(*text);
  });
}

QFuture<QString> VozurOrovod::generateEvents(const TAstroDateTime& start, const TAstroDateTime& end,
                                             const QList<const TLuminary*>& luminaries, const QList<const TAspect*>& aspects,
                                             const THoroscopeConfiguration& configuration, bool printSQL) {
  return QtConcurrent::run([start, end, luminaries, aspects, configuration, printSQL](QPromise<QString>& promise) {
    if (auto text = searchOnWorker(promise, start, end, luminaries, aspects, configuration, printSQL)) promise.addResult(*text);
  });
}

QString VozurOrovod::printSQLEvents(QList<TAstroEvent> events) {
  sortByTime(events);
  QList<TAstroEvent> rows;
  QSet<QString> keys;
  for (const TAstroEvent& event : events) {
    const QString key = event.body1->id() + QLatin1Char('|') + (event.body2 ? event.body2->id() : QString()) +
                        QLatin1Char('|') + astroEventTypeId(event.type) + QLatin1Char('|') + event.value->id() +
                        QLatin1Char('|') + formatSQLTimestamp(event.time);
    if (keys.contains(key)) continue;
    keys.insert(key);
    rows.append(event);
  }

  QString text;
  if (rows.isEmpty()) {
    output(text, QStringLiteral("-- No astrological events found within the specified time range."));
    return text;
  }
  output(text,
         QStringLiteral("INSERT INTO public_events (planet_1, planet_2, type, value, description, time_stamp) VALUES"));
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const TAstroEvent& event = rows[i];
    const bool newDay =
        i == 0 || event.time.day() != rows[i - 1].time.day() || event.time.month() != rows[i - 1].time.month();
    if (newDay) {
      if (i > 0) {
        output(text, QStringLiteral(","));
        output(text, QString());
      }
      output(text, QStringLiteral("-- ") + QLatin1String(monthNames[event.time.month() - 1]) + QLatin1Char(' ') +
                       QString::number(event.time.day()));
    } else {
      output(text, QStringLiteral(","));
    }
    output(text, QLatin1Char('(') + sqlLiteral(event.body1->id()) + QStringLiteral(", ") +
                     (event.body2 ? sqlLiteral(event.body2->id()) : QStringLiteral("NULL")) + QStringLiteral(", ") +
                     sqlLiteral(astroEventTypeId(event.type)) + QStringLiteral(", ") + sqlLiteral(event.value->id()) +
                     QStringLiteral(", NULL, ") + sqlLiteral(formatSQLTimestamp(event.time)) + QLatin1Char(')'));
  }
  output(text, QStringLiteral("ON CONFLICT (planet_1, COALESCE(planet_2, ''), type, value, time_stamp) DO UPDATE"));
  output(text, QStringLiteral("SET description = EXCLUDED.description;"));
  output(text, QStringLiteral("-- %1 events generated").arg(rows.size()));
  return text;
}

QString VozurOrovod::printAllEvents(QList<TAstroEvent> events) {
  QString text;
  if (events.isEmpty()) {
    output(text, QStringLiteral("No astrological events found within the specified time range."));
    return text;
  }
  sortByTime(events);
  const QString doubleRule(90, QLatin1Char('='));
  const auto line = [](const QString& body1, const QString& body2, const QString& type, const QString& value,
                       const QString& time, const QString& orb) {
    return body1.leftJustified(8) + QLatin1Char(' ') + body2.leftJustified(10) + QLatin1Char(' ') +
           type.leftJustified(10) + QLatin1Char(' ') + value.leftJustified(20) + QLatin1Char(' ') +
           time.leftJustified(19) + QLatin1Char(' ') + orb;
  };
  output(text, doubleRule);
  output(text, QStringLiteral("ASTROLOGICAL EVENTS"));
  output(text, doubleRule);
  output(text, line(QStringLiteral("BODY 1"), QStringLiteral("BODY 2"), QStringLiteral("TYPE"), QStringLiteral("VALUE"),
                    QStringLiteral("TIMESTAMP"), QStringLiteral("ORB")));
  output(text, QString(90, QLatin1Char('-')));
  for (const TAstroEvent& event : events) {
    output(text, line(event.body1->id(), event.body2 ? event.body2->id() : QStringLiteral("null"),
                      astroEventTypeId(event.type), event.value->id(), formatTimestamp(event.time),
                      QString::number(event.orb, 'f', 4) + QChar(0x00B0)));
  }
  output(text, doubleRule);
  return text;
}

QString VozurOrovod::formatSQLTimestamp(const TAstroDateTime& time) {
  const bool bce = time.year() < 1;
  return padZero(bce ? 1 - time.year() : time.year(), 4) + QLatin1Char('-') + padZero(time.month()) + QLatin1Char('-') +
         padZero(time.day()) + (bce ? QStringLiteral(" BC ") : QStringLiteral(" ")) + padZero(time.hour()) +
         QLatin1Char(':') + padZero(time.minute()) + QStringLiteral(":00+00:00");
}

QString VozurOrovod::formatTimestamp(const TAstroDateTime& time) {
  return QString::number(time.year()) + QLatin1Char('-') + padZero(time.month()) + QLatin1Char('-') +
         padZero(time.day()) + QLatin1Char(' ') + padZero(time.hour()) + QLatin1Char(':') + padZero(time.minute());
}
