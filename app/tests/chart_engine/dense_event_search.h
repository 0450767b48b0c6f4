// The events search as it was before root finding: every 30 minutes a chart of all bodies, each change narrowed
// minute by minute and each aspect window to its minute of smallest orb. The new search is compared with it, in
// its events and in speed.
#pragma once

#include <QList>
#include <functional>

#include "astro/events/vozur_orovod.h"

class THoroscopeConfiguration;
struct TChartData;

// The chart of one instant of universal time.
using TDenseChartSource = std::function<TChartData(const TAstroDateTime&)>;

struct TDenseHooks {
  std::function<bool()> isCanceled;
  std::function<void(int percent)> onProgress;
};

// The events of the range, each at its minute: an ingress or a station at the first whole minute after it, an
// aspect at the minute of its smallest orb.
QList<TAstroEvent> denseCollectEvents(const TAstroDateTime& start, const TAstroDateTime& end,
                                      const QList<const TLuminary*>& luminaries, const QList<const TAspect*>& aspects,
                                      const TDenseChartSource& chartOf);
// Charts of just these luminaries (the configuration decides mean or true node), no houses, straight from the
// ephemeris as the chart calculation made them.
TDenseChartSource denseChartSource(const THoroscopeConfiguration& configuration,
                                   const QList<const TLuminary*>& luminaries);
