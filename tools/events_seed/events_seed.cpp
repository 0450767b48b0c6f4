// meridova_events_seed OUTPUT [YEARS_BACK] [YEARS_AHEAD]: the events the staff page generates (Sun to Pluto, the
// north node, the major aspects) from the first of January YEARS_BACK years ago to the end of the year YEARS_AHEAD
// years ahead, written to OUTPUT as the generator's SQL script.
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include "astro/chart/object.h"
#include "astro/events/vozur_orovod.h"
#include "astro/settings/default_configuration.h"
#include "astro/sweph/ephemeris.h"
#include "core/utils/logger.h"

int main(int argc, char** argv) {
  qputenv("MERIDOVA_QUIET_LOG", "1");
  QCoreApplication app(argc, argv);
  QTextStream err(stderr);
  const QStringList args = app.arguments();
  if (args.size() < 2) {
    err << "usage: meridova_events_seed OUTPUT [YEARS_BACK] [YEARS_AHEAD]\n";
    return 2;
  }
  const int back = args.size() > 2 ? args[2].toInt() : 1;
  const int ahead = args.size() > 3 ? args[3].toInt() : 2;
  setGlobalLogger(std::make_shared<TLogger>());
  TObject::ensureObjectsInitialized();
  TEphemeris ephemeris;
  ephemeris.initialize().waitForFinished();

  const int year = TAstroDateTime::currentLocal().year();
  const TAstroDateTime start = TAstroDateTime::utc(year - back, 1, 1);
  const TAstroDateTime end = TAstroDateTime::utc(year + ahead, 12, 31, 23, 59);
  const THoroscopeConfiguration& configuration = defaultHoroscopeConfiguration();
  const QList<const TLuminary*> luminaries = VozurOrovod::staffLuminaries();
  const QList<TAstroEvent> events = VozurOrovod::collectEvents(start, end, luminaries, VozurOrovod::staffAspects(),
                                                               VozurOrovod::positionSource(configuration, luminaries));
  QFile output(args[1]);
  if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    err << "Cannot write " << args[1] << '\n';
    return 1;
  }
  output.write(VozurOrovod::printSQLEvents(events).toUtf8());
  QTextStream(stdout) << events.size() << " events from " << start.year() << " to " << end.year() << Qt::endl;
  return 0;
}
