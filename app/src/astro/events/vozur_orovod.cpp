#include "astro/events/vozur_orovod.h"

#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QSaveFile>
#include <QSet>
#include <QVarLengthArray>
#include <QtConcurrent>
#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "astro/chart/aspect.h"
#include "astro/chart/chart_data.h"
#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"
#include "astro/settings/horoscope_settings.h"
#include "astro/sweph/ephemeris.h"
#include "core/utils/logger.h"

namespace {

constexpr double kVozurSecond = 1.0 / 86400.0;
// The coarse scan's step in days for a luminary: short enough that between two samples the body crosses at
// most one sign's border on each side of a station, and its speed, or the speed of a pair it belongs to
// relative to each other, changes sign at most once wherever that matters. The Sun never turns and needs 29
// days for a sign; the Moon never turns and moves at most 15.4 degrees a day (17 against any other body); the
// planets turn (Mercury's stations lie 20 days apart at the least) and their pairs turn where their speeds meet.
// The true node's speed wobbles through zero within hours at times; it then moves by thousandths of a degree.
double vozurStepFor(const TLuminary& luminary) {
  if (&luminary == &TPlanet::sun()) return 4.0;
  if (&luminary == &TPlanet::moon()) return 1.0;
  return 0.5;
}
// Roots are refined until they move by less than this.
constexpr double kVozurTolerance = 0.01 * kVozurSecond;
// A close approach that turns back without becoming exact is an event within this orb.
constexpr double kVozurEventOrb = 1.0;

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

TAstroDateTime roundedToMinute(const TAstroDateTime& time) {
  const TAstroDateTime later = time.addSeconds(30);
  return TAstroDateTime(later.year(), later.month(), later.day(), later.hour(), later.minute(), 0, 0, 0, later.isUtc());
}

// An angle turned into (-180, 180].
double wrap180(double degrees) {
  double x = std::fmod(degrees, 360.0);
  if (x > 180.0) x -= 360.0;
  if (x <= -180.0) x += 360.0;
  return x;
}

int signIndex(double longitude) {
  double reduced = std::fmod(longitude, 360.0);
  if (reduced < 0) reduced += 360.0;
  return std::min(11, int(reduced / 30.0));
}

// The separations (first body's longitude minus the second's, -180 to 180) at which the aspect is exact:
// conjunction and opposition have one, the others one on either side.
QVarLengthArray<double, 2> exactSeparations(const TAspect& aspect) {
  const double angle = aspect.angle();
  if (angle > 0.0 && angle < 180.0) return {angle, -angle};
  return {angle};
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

// A function of time (days since the range's start) with its derivative, at one end of a bracket.
struct TVozurPoint {
  double x = 0.0;
  double value = 0.0;
  double slope = 0.0;
};

// The cubic through both ends with their slopes.
struct TVozurCubic {
  TVozurPoint a;
  TVozurPoint b;

  double at(double x) const {
    const double h = b.x - a.x;
    const double t = (x - a.x) / h;
    const double t2 = t * t;
    const double t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * a.value + (t3 - 2 * t2 + t) * h * a.slope + (-2 * t3 + 3 * t2) * b.value +
           (t3 - t2) * h * b.slope;
  }
  double slopeAt(double x) const {
    const double h = b.x - a.x;
    const double t = (x - a.x) / h;
    const double t2 = t * t;
    return ((6 * t2 - 6 * t) * a.value + (-6 * t2 + 6 * t) * b.value) / h + (3 * t2 - 4 * t + 1) * a.slope +
           (3 * t2 - 2 * t) * b.slope;
  }
  // Where the cubic crosses `level` between the ends, which lie on both sides of it.
  double crossing(double level, bool ofSlope = false) const {
    const auto f = [&](double x) { return (ofSlope ? slopeAt(x) : at(x)) - level; };
    double lo = a.x;
    double hi = b.x;
    const bool rising = f(hi) > f(lo);
    for (int i = 0; i < 50 && hi - lo > kVozurTolerance; ++i) {
      const double mid = 0.5 * (lo + hi);
      ((f(mid) < 0) == rising ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
  }
};

// The root of a function whose values at the bracket's ends have opposite signs (zero counts as positive):
// Newton's steps from the cubic's estimate, kept inside the bracket, bisection where a step would leave it.
// None when an evaluation fails.
template <typename Evaluate>
std::optional<TVozurPoint> findRoot(const Evaluate& evaluate, TVozurPoint a, TVozurPoint b) {
  if (a.value == 0.0) return a;
  const bool risingAtA = a.value < 0;
  // Around the root the error after a step is about (f'' / 2f') times the square of the step.
  const double curvature = std::max(std::abs((b.slope - a.slope) / (b.x - a.x)), 1.0);
  double x = TVozurCubic{a, b}.crossing(0.0);
  for (int i = 0; i < 100; ++i) {
    const std::optional<TVozurPoint> point = evaluate(x);
    if (!point) return std::nullopt;
    if (point->value == 0.0) return point;
    ((point->value < 0) == risingAtA ? a : b) = *point;
    double next = point->slope != 0.0 ? x - point->value / point->slope : a.x;
    if (!(next > std::min(a.x, b.x) && next < std::max(a.x, b.x))) next = 0.5 * (a.x + b.x);
    const double step = std::abs(next - x);
    const bool converged =
        step < kVozurTolerance ||
        (point->slope != 0.0 && step < 10 * kVozurSecond && curvature * step * step / std::abs(point->slope) < kVozurTolerance);
    if (converged || std::abs(b.x - a.x) < kVozurTolerance) {
      TVozurPoint root = *point;
      root.x = next;
      root.value = 0.0;
      return root;
    }
    x = next;
  }
  return TVozurPoint{x, 0.0, 0.0};
}

// Where a function of which only values are known (a speed) crosses zero between two ends of opposite sign:
// the Illinois form of regula falsi. None when an evaluation fails.
template <typename Evaluate>
std::optional<double> findZero(const Evaluate& evaluate, double a, double fa, double b, double fb) {
  int side = 0;
  for (int i = 0; i < 100 && std::abs(b - a) > kVozurTolerance; ++i) {
    const double x = fa == fb ? 0.5 * (a + b) : b - fb * (b - a) / (fb - fa);
    const std::optional<double> fx = evaluate(x);
    if (!fx) return std::nullopt;
    if (*fx == 0.0) return x;
    if ((*fx < 0) == (fb < 0)) {
      b = x;
      fb = *fx;
      if (side == -1) fa /= 2;
      side = -1;
    } else {
      a = x;
      fa = *fx;
      if (side == 1) fb /= 2;
      side = 1;
    }
  }
  return 0.5 * (a + b);
}

// Where a longitude (or a separation) turns, from a first estimate: the zero of its central differences over
// 12 minutes, which smooth the longitude's own jitter (1e-10 degrees for Mars, seconds of time at a station)
// to a tenth of a second. The library's speed only brackets the turn: near zero it jitters by seconds of time,
// and it can differ from the longitude's rate by 2e-6 degrees a day (6 minutes at a station of Pluto).
template <typename Longitude>
double polishTurn(const Longitude& longitudeAt, double estimate) {
  constexpr double half = 0.005;
  constexpr double reach = 60 * kVozurSecond;
  const auto slopeAt = [&](double t) -> std::optional<double> {
    const auto later = longitudeAt(t + half);
    const auto earlier = longitudeAt(t - half);
    if (!later || !earlier) return std::nullopt;
    return wrap180(*later - *earlier) / (2 * half);
  };
  double x = estimate;
  for (int i = 0; i < 4; ++i) {
    const auto before = slopeAt(x - reach);
    const auto after = slopeAt(x + reach);
    if (!before || !after || *before == *after) break;
    const double turn = x - reach + 2 * reach * *before / (*before - *after);
    // Farther than any such difference could put it, the estimate stands.
    if (std::abs(turn - estimate) > 60 * reach) return estimate;
    const bool close = std::abs(turn - x) < reach;
    x = turn;
    if (close) break;
  }
  return x;
}

// One search over a range: every luminary, and every pair, is sampled at the step of the fastest; where a sign,
// an aspect's angle or a turn lies between two samples it is refined to its moment.
class TEventSearch {
 public:
  TEventSearch(const TAstroDateTime& start, const TAstroDateTime& end, const QList<const TLuminary*>& luminaries,
               const QList<const TAspect*>& aspects, const VozurOrovod::PositionSource& positionOf)
      : m_start(start),
        m_startDay(TEphemeris::getJulianDay(start)),
        m_length(double(end.microsecondsSinceEpoch() - start.microsecondsSinceEpoch()) / 86400e6),
        m_luminaries(luminaries),
        m_aspects(aspects),
        m_positionOf(positionOf),
        m_last(luminaries.size()),
        m_lastPair(luminaries.size() * luminaries.size()) {}

  double length() const { return m_length; }
  // Takes the samples at x (days since the start) and searches the step from the samples before.
  void sampleAt(double x);
  const QList<TAstroEvent>& events() const { return m_events; }

 private:
  struct Sample {
    double x = 0.0;
    TBodyPosition position;
  };
  struct PairSample {
    double x = 0.0;
    TBodyPosition first;
    TBodyPosition second;
  };

  std::optional<TBodyPosition> positionAt(qsizetype body, double x) const {
    return m_positionOf(*m_luminaries[body], m_startDay + x);
  }
  std::optional<PairSample> pairAt(qsizetype first, qsizetype second, double x) const;
  TAstroDateTime timeAt(double x) const { return m_start.addSeconds(std::llround(x * 86400.0)); }
  // Ingresses and stations belong to the range after its start up to its end, aspects from its start to
  // before its end.
  bool ownsChange(const TAstroDateTime& time) const { return time > m_start && time <= timeAt(m_length); }
  bool ownsAspect(const TAstroDateTime& time) const { return time >= m_start && time < timeAt(m_length); }

  void searchBody(qsizetype body, const Sample& from, const Sample& to);
  void searchIngress(qsizetype body, const Sample& from, const Sample& to);
  void searchPair(qsizetype first, qsizetype second, const PairSample& from, const PairSample& to);
  void searchAspects(qsizetype first, qsizetype second, const PairSample& from, const PairSample& to);
  void addAspect(qsizetype first, qsizetype second, const TAspect& aspect, double x, double orb);

  TAstroDateTime m_start;
  double m_startDay;
  double m_length;
  QList<const TLuminary*> m_luminaries;
  QList<const TAspect*> m_aspects;
  const VozurOrovod::PositionSource& m_positionOf;
  QList<std::optional<Sample>> m_last;
  // By first * count + second: the last sample with both of the pair.
  QList<std::optional<PairSample>> m_lastPair;
  QList<TAstroEvent> m_events;
};

std::optional<TEventSearch::PairSample> TEventSearch::pairAt(qsizetype first, qsizetype second, double x) const {
  const auto a = positionAt(first, x);
  if (!a) return std::nullopt;
  const auto b = positionAt(second, x);
  if (!b) return std::nullopt;
  return PairSample{x, *a, *b};
}

void TEventSearch::sampleAt(double x) {
  const qsizetype count = m_luminaries.size();
  QList<std::optional<Sample>> samples(count);
  for (qsizetype i = 0; i < count; ++i) {
    if (const auto position = positionAt(i, x)) samples[i] = Sample{x, *position};
  }
  for (qsizetype i = 0; i < count; ++i) {
    if (!samples[i]) continue;
    if (m_last[i]) searchBody(i, *m_last[i], *samples[i]);
    m_last[i] = samples[i];
  }
  if (m_aspects.isEmpty()) return;
  for (qsizetype i = 0; i < count; ++i) {
    for (qsizetype j = i + 1; j < count; ++j) {
      if (!samples[i] || !samples[j]) continue;
      const PairSample sample{x, samples[i]->position, samples[j]->position};
      std::optional<PairSample>& last = m_lastPair[i * count + j];
      if (last) searchPair(i, j, *last, sample);
      last = sample;
    }
  }
}

// A station splits the step: on each side the body moves one way, so it crosses a sign's border at most once.
void TEventSearch::searchBody(qsizetype body, const Sample& from, const Sample& to) {
  const bool directBefore = from.position.speed > 0;
  const bool directAfter = to.position.speed > 0;
  if (directBefore == directAfter) return searchIngress(body, from, to);
  const auto turn = findZero(
      [&](double x) -> std::optional<double> {
        const auto position = positionAt(body, x);
        return position ? std::optional<double>(position->speed) : std::nullopt;
      },
      from.x, from.position.speed, to.x, to.position.speed);
  const auto atTurn = turn ? positionAt(body, *turn) : std::nullopt;
  if (!atTurn) return searchIngress(body, from, to);
  const TLuminary& luminary = *m_luminaries[body];
  const TAstroDateTime time = timeAt(polishTurn(
      [&](double x) -> std::optional<double> {
        const auto position = positionAt(body, x);
        return position ? std::optional<double>(position->longitude) : std::nullopt;
      },
      *turn));
  // The true node turns back and forth within days; its turns are no stations.
  if (!isNorthNode(luminary) && ownsChange(time))
    m_events.append({&luminary, nullptr, TAstroEventType::movement,
                     directAfter ? &TMovement::direct() : &TMovement::retrograde(), time, 0.0});
  const Sample middle{*turn, *atTurn};
  searchIngress(body, from, middle);
  searchIngress(body, middle, to);
}

void TEventSearch::searchIngress(qsizetype body, const Sample& from, const Sample& to) {
  const int before = signIndex(from.position.longitude);
  const int after = signIndex(to.position.longitude);
  if (before == after) return;
  const bool forward = wrap180(to.position.longitude - from.position.longitude) > 0;
  const double border = 30.0 * (forward ? (before + 1) % 12 : before);
  const auto offset = [&](const Sample& sample) {
    return TVozurPoint{sample.x, wrap180(sample.position.longitude - border), sample.position.speed};
  };
  const auto root = findRoot(
      [&](double x) -> std::optional<TVozurPoint> {
        const auto position = positionAt(body, x);
        if (!position) return std::nullopt;
        return TVozurPoint{x, wrap180(position->longitude - border), position->speed};
      },
      offset(from), offset(to));
  if (!root) return;
  const TAstroDateTime time = timeAt(root->x);
  if (ownsChange(time))
    m_events.append({m_luminaries[body], nullptr, TAstroEventType::ingress,
                     TSign::getByPosition(std::fmod(border + (forward ? 15.0 : 345.0), 360.0)), time, 0.0});
}

// Where the pair's relative speed changes sign between the samples and an aspect's angle lies within the
// distances it sweeps (with a margin for the orb), the turn is found: a close approach there is an event, and
// on each side of it every aspect's angle is met at most once.
void TEventSearch::searchPair(qsizetype first, qsizetype second, const PairSample& from, const PairSample& to) {
  const double speedBefore = from.first.speed - from.second.speed;
  const double speedAfter = to.first.speed - to.second.speed;
  if ((speedBefore > 0) == (speedAfter > 0)) return searchAspects(first, second, from, to);

  // The separation unwrapped from the first sample, and where the cubic through both samples turns.
  const double separationBefore = wrap180(from.first.longitude - from.second.longitude);
  const double separationAfter = separationBefore + wrap180(to.first.longitude - to.second.longitude - separationBefore);
  const TVozurCubic cubic{{from.x, separationBefore, speedBefore}, {to.x, separationAfter, speedAfter}};
  const double turnEstimate = cubic.at(cubic.crossing(0.0, true));
  const double low = std::min({separationBefore, separationAfter, turnEstimate}) - 2 * kVozurEventOrb;
  const double high = std::max({separationBefore, separationAfter, turnEstimate}) + 2 * kVozurEventOrb;
  bool near = false;
  for (const TAspect* aspect : m_aspects) {
    for (const double target : exactSeparations(*aspect)) {
      const double reach = low + std::fmod(std::fmod(target - low, 360.0) + 360.0, 360.0);
      near = near || reach <= high;
    }
  }
  if (!near) return searchAspects(first, second, from, to);

  const auto turn = findZero(
      [&](double x) -> std::optional<double> {
        const auto sample = pairAt(first, second, x);
        return sample ? std::optional<double>(sample->first.speed - sample->second.speed) : std::nullopt;
      },
      from.x, speedBefore, to.x, speedAfter);
  const auto atTurn = turn ? pairAt(first, second, *turn) : std::nullopt;
  if (!atTurn) return searchAspects(first, second, from, to);

  // At the turn the separation is smallest (speed from negative to positive) or largest: an aspect's angle on
  // the side it turns back from is a close approach.
  const double separation = wrap180(atTurn->first.longitude - atTurn->second.longitude);
  const double closest = polishTurn(
      [&](double x) -> std::optional<double> {
        const auto sample = pairAt(first, second, x);
        return sample ? std::optional<double>(sample->first.longitude - sample->second.longitude) : std::nullopt;
      },
      *turn);
  for (const TAspect* aspect : m_aspects) {
    for (const double target : exactSeparations(*aspect)) {
      const double offset = wrap180(separation - target);
      const bool turnsBack = speedAfter > 0 ? offset > 0 : offset < 0;
      if (turnsBack && std::abs(offset) <= kVozurEventOrb) addAspect(first, second, *aspect, closest, std::abs(offset));
    }
  }
  searchAspects(first, second, from, *atTurn);
  searchAspects(first, second, *atTurn, to);
}

void TEventSearch::searchAspects(qsizetype first, qsizetype second, const PairSample& from, const PairSample& to) {
  const double separationBefore = wrap180(from.first.longitude - from.second.longitude);
  const double separationAfter = wrap180(to.first.longitude - to.second.longitude);
  for (const TAspect* aspect : m_aspects) {
    for (const double target : exactSeparations(*aspect)) {
      const double before = wrap180(separationBefore - target);
      const double after = wrap180(separationAfter - target);
      // A change of sign far from zero is the wrap at 180 degrees, not a crossing.
      if ((before < 0) == (after < 0) || std::abs(before) > 90 || std::abs(after) > 90) continue;
      const auto root = findRoot(
          [&](double x) -> std::optional<TVozurPoint> {
            const auto sample = pairAt(first, second, x);
            if (!sample) return std::nullopt;
            return TVozurPoint{x, wrap180(sample->first.longitude - sample->second.longitude - target),
                               sample->first.speed - sample->second.speed};
          },
          {from.x, before, from.first.speed - from.second.speed}, {to.x, after, to.first.speed - to.second.speed});
      if (root) addAspect(first, second, *aspect, root->x, 0.0);
    }
  }
}

void TEventSearch::addAspect(qsizetype first, qsizetype second, const TAspect& aspect, double x, double orb) {
  const TAstroDateTime time = timeAt(x);
  if (ownsAspect(time))
    m_events.append({m_luminaries[first], m_luminaries[second], TAstroEventType::aspect, &aspect, time, orb});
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
                                              const QList<const TAspect*>& aspects, const PositionSource& positionOf,
                                              const Hooks& hooks) {
  const TAstroDateTime first = toUtcMinute(start);
  const TAstroDateTime last = toUtcMinute(end);
  if (last < first) throw std::invalid_argument("The end of the range lies before its start");

  TEventSearch search(first, last, luminaries, aspects, positionOf);
  double step = 4.0;
  for (const TLuminary* luminary : luminaries) step = std::min(step, vozurStepFor(*luminary));
  const int64_t steps = std::max<int64_t>(1, int64_t(std::ceil(search.length() / step)));
  int reported = -1;
  // One sample before the range and one after it, so that an event exactly at either end is bracketed too.
  for (int64_t i = -1; i <= steps + 1; ++i) {
    if (hooks.isCanceled && hooks.isCanceled()) throw TEventSearchCanceled{};
    search.sampleAt(i > steps ? search.length() + step : std::min(double(i) * step, search.length()));
    const int percent = int(i * 100 / steps);
    if (i > 0 && i <= steps && percent != reported) {
      reported = percent;
      if (isLoggerInitialized()) logger().raw().i(QStringLiteral("Progress: %1%").arg(percent));
      if (hooks.onProgress) hooks.onProgress(percent);
    }
  }
  return search.events();
}

VozurOrovod::PositionSource VozurOrovod::positionSource(const THoroscopeConfiguration& configuration,
                                                        const QList<const TLuminary*>& luminaries) {
  struct Body {
    const TLuminary* luminary;
    int number;   // the ephemeris' body
    double turn;  // what the luminary adds to the body's longitude (the south node stands opposite)
  };
  QList<Body> bodies;
  for (const TLuminary* luminary : luminaries) {
    TChartData probe;
    probe.planets.insert(luminary, 0.0);
    bodies.append({luminary, luminary->getHeavenlyBody(configuration), luminary->getPosition(probe).value_or(0.0)});
  }
  return [bodies](const TLuminary& luminary, double julianDay) -> std::optional<TBodyPosition> {
    const auto found = std::find_if(bodies.begin(), bodies.end(), [&](const Body& body) { return body.luminary == &luminary; });
    if (found == bodies.end()) return std::nullopt;
    try {
      const TEphemerisPosition position = TEphemeris::getCoordinatesWithSpeed(found->number, julianDay);
      return TBodyPosition{std::fmod(position.longitude() + found->turn, 360.0), position.longitudeSpeed()};
    } catch (const TEphemerisException& error) {
      if (isLoggerInitialized())
        logger().domain().w(QStringLiteral("Left out of the events: ") + luminary.toString(), QString::fromUtf8(error.what()));
      return std::nullopt;
    }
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
                                                                 VozurOrovod::positionSource(configuration, luminaries), hooks);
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
         QLatin1Char(':') + padZero(time.minute()) + QLatin1Char(':') + padZero(time.second()) +
         QStringLiteral("+00:00");
}

QString VozurOrovod::formatTimestamp(const TAstroDateTime& exact) {
  const TAstroDateTime time = roundedToMinute(exact);
  return QString::number(time.year()) + QLatin1Char('-') + padZero(time.month()) + QLatin1Char('-') +
         padZero(time.day()) + QLatin1Char(' ') + padZero(time.hour()) + QLatin1Char(':') + padZero(time.minute());
}
