/*
 * Finds the sign changes, direction changes and aspects of a set of luminaries over a time range
 * by sampling charts densely instead of solving for the instants. Each day is sampled every 30
 * minutes with an hour of margin on both sides, and only the promising stretches are walked minute
 * by minute or refined around their closest sample. Charts come from a caller's function and pass
 * through a cache keyed by minute, which works because times are cut to whole minutes first. Days
 * are searched in ascending order, since each one drops the cached charts that lie before it.
 */
#include "dense_event_search.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "astro/chart/aspect.h"
#include "astro/chart/chart_data.h"
#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"
#include "astro/settings/horoscope_settings.h"
#include "astro/sweph/ephemeris.h"

namespace {

constexpr int64_t kDenseMinuteUs = 60'000'000;
constexpr int64_t kDenseDayUs = 24 * 60 * kDenseMinuteUs;
// A sample within this many degrees of the exact angle opens or continues an aspect window.
constexpr double kDenseWindowOrb = 2.0;
// A refined aspect farther than this from exact is no event.
constexpr double kDenseEventOrb = 1.0;

// The date-time read as universal time, seconds dropped.
TAstroDateTime denseToUtcMinute(const TAstroDateTime& time) {
  // Takes the calendar fields as they stand, with no zone conversion, so 14:37:25 becomes 14:37
  // UTC. Every later time is built from these by whole minutes.
  return TAstroDateTime::utc(time.year(), time.month(), time.day(), time.hour(), time.minute());
}

int64_t denseMinuteKey(const TAstroDateTime& time) { return time.microsecondsSinceEpoch() / kDenseMinuteUs; }

// Gives the shorter way round the circle, from 0 to 180: 350 and 10 differ by 340, which becomes
// 20. The sign is lost, so an aspect matches whichever body is ahead.
double denseCalculateAngularDistance(double a, double b) {
  const double x = std::fmod(std::abs(a - b), 360.0);
  return x > 180.0 ? 360.0 - x : x;
}

// The lookup comes first so that a body left out of the chart yields an empty value and its
// position is never asked for.
std::optional<double> densePositionIn(const TLuminary& luminary, const TChartData& chart) {
  if (!chart.planets.contains(&luminary)) return std::nullopt;
  return luminary.getPosition(chart);
}

const TMovement* denseMovementIn(const TLuminary& luminary, const TChartData& chart) {
  const TMovement* const* movement = chart.movements.find(&luminary);
  return movement ? *movement : nullptr;
}

bool denseIsNorthNode(const TLuminary& luminary) { return &luminary == &TSensitivePoint::northNode(); }

// One search over a range, day by day. Charts are kept by minute while they can still be asked for: the
// windows of neighbouring aspects and days ask for the same instants many times.
class TDenseEventSearch {
 public:
  TDenseEventSearch(const QList<const TLuminary*>& luminaries, const QList<const TAspect*>& aspects,
               const TDenseChartSource& chartOf, const TDenseHooks& hooks)
      : m_luminaries(luminaries), m_aspects(aspects), m_chartOf(chartOf), m_hooks(hooks) {}

  void searchDay(const TAstroDateTime& dayStart, const TAstroDateTime& dayEnd);
  const QList<TAstroEvent>& events() const { return m_events; }

 private:
  // What was last known of one luminary, at the same index as in m_luminaries. The longitude and
  // sign are set together, so a present longitude means the sign can be compared.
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
  // Held by reference, as the hooks are: both must outlive the search.
  const TDenseChartSource& m_chartOf;
  const TDenseHooks& m_hooks;
  // Node-based, so adding charts leaves references to the stored ones valid. Erasing does not,
  // which is why searchDay erases only before it takes pointers.
  std::unordered_map<int64_t, TChartData> m_charts;
  QList<Previous> m_previous;
  QList<TAstroEvent> m_events;
};

const TChartData& TDenseEventSearch::calculateChartData(const TAstroDateTime& time) {
  const int64_t key = denseMinuteKey(time);
  const auto found = m_charts.find(key);
  if (found != m_charts.end()) return found->second;
  // Cancellation is asked about only when a chart has to be calculated; cached charts are returned
  // without it. The exception leaves the whole search.
  if (m_hooks.isCanceled && m_hooks.isCanceled()) throw TEventSearchCanceled{};
  return m_charts.emplace(key, m_chartOf(time)).first->second;
}

// Compares just the two ends of an interval. A body missing at either end counts as unchanged.
// Movements are compared by address, so a chart source must hand out the same shared objects each
// time.
bool TDenseEventSearch::isChanging(const TChartData& from, const TChartData& to) const {
  for (const TLuminary* luminary : m_luminaries) {
    const auto before = densePositionIn(*luminary, from);
    const auto after = densePositionIn(*luminary, to);
    if (before && after && TSign::getByPosition(before) != TSign::getByPosition(after)) return true;
  }
  for (const TLuminary* luminary : m_luminaries) {
    if (denseIsNorthNode(*luminary)) continue;
    const TMovement* before = denseMovementIn(*luminary, from);
    const TMovement* after = denseMovementIn(*luminary, to);
    if (before && after && before != after) return true;
  }
  return false;
}

void TDenseEventSearch::collectIngressEvents(const TChartData& chart, const TAstroDateTime& time) {
  for (qsizetype i = 0; i < m_luminaries.size(); ++i) {
    const TLuminary& luminary = *m_luminaries[i];
    const Previous& previous = m_previous[i];
    const auto position = densePositionIn(luminary, chart);
    // A body seen for the first time has no earlier sign to leave, so its appearance is no
    // ingress.
    if (!position || !previous.longitude) continue;
    const TSign* sign = TSign::getByPosition(position);
    if (sign != previous.sign) m_events.append({&luminary, nullptr, TAstroEventType::ingress, sign, time, 0.0});
  }
}

void TDenseEventSearch::collectMovementEvents(const TChartData& chart, const TAstroDateTime& time) {
  for (qsizetype i = 0; i < m_luminaries.size(); ++i) {
    const TLuminary& luminary = *m_luminaries[i];
    // The true node turns back and forth within days; its turns are no stations.
    if (denseIsNorthNode(luminary)) continue;
    const TMovement* movement = denseMovementIn(luminary, chart);
    const TMovement* previous = m_previous[i].movement;
    if (movement && previous && movement != previous)
      m_events.append({&luminary, nullptr, TAstroEventType::movement, movement, time, 0.0});
  }
}

void TDenseEventSearch::updatePreviousData(const TChartData& chart) {
  for (qsizetype i = 0; i < m_luminaries.size(); ++i) {
    const TLuminary& luminary = *m_luminaries[i];
    // A body missing from this chart keeps what was known of it.
    if (const auto position = densePositionIn(luminary, chart)) {
      m_previous[i].longitude = position;
      m_previous[i].sign = TSign::getByPosition(position);
    }
    if (const TMovement* movement = denseMovementIn(luminary, chart)) m_previous[i].movement = movement;
  }
}

double TDenseEventSearch::orbAt(const TLuminary& first, const TLuminary& second, const TAspect& aspect,
                           const TAstroDateTime& time) {
  const TChartData& chart = calculateChartData(time);
  const auto a = densePositionIn(first, chart);
  const auto b = densePositionIn(second, chart);
  // Infinity loses every comparison with a real orb and exceeds the event orb, so an instant
  // without both bodies can never become the event.
  if (!a || !b) return std::numeric_limits<double>::infinity();
  return std::abs(denseCalculateAngularDistance(*a, *b) - aspect.angle());
}

// Looks for the closest minute in two passes, every 5 minutes and then every minute around the
// best. With an exact angle at 10:17 and the center at 10:30, the first pass runs from 10:00 and
// settles on 10:15, the second covers 10:10 to 10:20 and finds 10:17. Equal orbs keep the time
// found first.
void TDenseEventSearch::refineAspect(const TLuminary& first, const TLuminary& second, const TAspect& aspect,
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
  // Fixed before the loop, because bestTime moves inside it and would otherwise drag the end
  // along.
  const TAstroDateTime fineEnd = bestTime.addMinutes(5);
  for (TAstroDateTime t = bestTime.addMinutes(-5); t <= fineEnd; t = t.addMinutes(1)) {
    if (t < from || t > to) continue;
    const double orb = orbAt(first, second, aspect, t);
    if (orb < bestOrb) {
      bestOrb = orb;
      bestTime = t;
    }
  }
  if (bestOrb > kDenseEventOrb) return;
  // The day owns its start, the next day its end.
  if (bestTime >= dayStart && bestTime < dayEnd)
    m_events.append({&first, &second, TAstroEventType::aspect, &aspect, bestTime, bestOrb});
}

void TDenseEventSearch::searchDay(const TAstroDateTime& dayStart, const TAstroDateTime& dayEnd) {
  // The margin lets a closest approach near midnight be seen from both sides. A pair that closes
  // in all day is nearest at the last sample, an hour past the day, so its refined time falls
  // outside and gives no event.
  const TAstroDateTime first = dayStart.addHours(-1);
  const TAstroDateTime last = dayEnd.addHours(1);
  // Nothing before the first sample is asked for again.
  std::erase_if(m_charts, [key = denseMinuteKey(first)](const auto& entry) { return entry.first < key; });

  QList<TAstroDateTime> samples;
  for (TAstroDateTime t = first; t <= last; t = t.addMinutes(30)) samples.append(t);
  // A day whose length is no multiple of 30 minutes ends between steps; the extra sample closes
  // that last, shorter interval.
  if (samples.last() < last) samples.append(last);
  // The cache holds every sample's chart for the whole day: its elements never move.
  QList<const TChartData*> charts;
  charts.reserve(samples.size());
  for (const TAstroDateTime& t : samples) charts.append(&calculateChartData(t));

  // Ingresses and stations: 30-minute intervals with a change are searched minute by minute.
  QList<bool> changing;
  for (qsizetype k = 0; k + 1 < samples.size(); ++k) changing.append(isChanging(*charts[k], *charts[k + 1]));
  // Each day starts afresh from its first sample, an hour early, so it needs nothing from the day
  // before.
  m_previous = QList<Previous>(m_luminaries.size());
  updatePreviousData(*charts.first());
  for (qsizetype k = 0; k + 1 < samples.size(); ++k) {
    if (!changing[k]) {
      updatePreviousData(*charts[k + 1]);
      continue;
    }
    // Starts one minute in, since the state at samples[k] is already the previous one, and
    // includes the interval's end. Events must be collected before the update, or each chart would
    // be compared with itself. Margin minutes only update the state.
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
  // One row per sample, one column per luminary, so the loops over pairs and aspects need no
  // further chart lookups.
  for (const TChartData* chart : charts) {
    QList<std::optional<double>>& row = positions.emplace_back();
    for (const TLuminary* luminary : m_luminaries) row.append(densePositionIn(*luminary, *chart));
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
          // A sample lacking either body neither closes an open window nor extends it.
          if (!a || !b) continue;
          const double deviation = std::abs(denseCalculateAngularDistance(*a, *b) - aspect->angle());
          if (deviation <= kDenseWindowOrb) {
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
        // A window still open at the last sample has no later sample to close it.
        if (inWindow) refineAspect(*m_luminaries[i], *m_luminaries[j], *aspect, samples[bestSample], dayStart, dayEnd);
      }
    }
  }
}

}  // namespace

QList<TAstroEvent> denseCollectEvents(const TAstroDateTime& start, const TAstroDateTime& end,
                                      const QList<const TLuminary*>& luminaries, const QList<const TAspect*>& aspects,
                                      const TDenseChartSource& chartOf) {
  const TAstroDateTime first = denseToUtcMinute(start);
  const TAstroDateTime last = denseToUtcMinute(end);
  if (last < first) throw std::invalid_argument("The end of the range lies before its start");
  // Whole days only, with the remainder joined to the last one: 60 hours give 2 days, of 24 and 36
  // hours. A range under 24 hours is one short day, and an empty range is searched but yields no
  // events.
  const int64_t days =
      std::max<int64_t>(1, (last.microsecondsSinceEpoch() - first.microsecondsSinceEpoch()) / kDenseDayUs);
  const TDenseHooks hooks;
  TDenseEventSearch search(luminaries, aspects, chartOf, hooks);
  for (int64_t i = 0; i < days; ++i) {
    const TAstroDateTime dayStart = first.addDays(i);
    search.searchDay(dayStart, i == days - 1 ? last : dayStart.addDays(1));
  }
  // Events come day by day, and within a day the aspects follow the ingresses and stations, so the
  // list is not in strict time order.
  return search.events();
}

TDenseChartSource denseChartSource(const THoroscopeConfiguration& configuration,
                                   const QList<const TLuminary*>& luminaries) {
  // As the chart calculation made them for it: the calendar fields read as universal time to the minute, each
  // luminary's body with the body's own longitude, direct while its speed is above zero.
  QList<std::pair<const TLuminary*, int>> bodies;
  for (const TLuminary* luminary : luminaries) bodies.append({luminary, luminary->getHeavenlyBody(configuration)});
  // The bodies are copied into the function, so it can outlive the configuration and the list,
  // though not the luminaries they point to.
  return [bodies](const TAstroDateTime& time) {
    const double day = TEphemeris::getJulianDay(time);
    TChartData chart;
    for (const auto& [luminary, body] : bodies) {
      try {
        // Caught per body, so one failure leaves the others in the chart. The call comes before
        // both inserts, so a body it fails for gets neither position nor movement.
        const TEphemerisPosition position = TEphemeris::getCoordinatesWithSpeed(body, day);
        chart.planets.insert(luminary, position.longitude());
        chart.movements.insert(luminary, position.longitudeSpeed() > 0 ? &TMovement::direct() : &TMovement::retrograde());
      } catch (const TEphemerisException&) {
        // Left out of the chart.
      }
    }
    return chart;
  };
}
