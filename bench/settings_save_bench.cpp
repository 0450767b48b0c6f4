// Saving a configuration as a signed-in user feels it: from the press of Save until the backend holds the
// change (nothing left to upload), for a new configuration (2,425 settings) and for one changed orb, with the
// requests the upload took. The floor: the least the backend must be sent for the same change, written by raw
// requests in the same run (a new record: its settings by the hundred, the most one write takes, and its
// header; one orb: that setting's row and the header, one request each). On SQLite, and on PostgreSQL (a
// throwaway cluster; skipped when PostgreSQL is not installed). Goal: one changed orb in at most 3 requests.
#include "support/bench_server.h"
#include "support/postgres_cluster.h"

#include <QJsonArray>
#include <QTextStream>
#include <QUuid>
#include <atomic>

#include "astro/chart/aspect.h"
#include "astro/chart/factor.h"
#include "astro/chart/object.h"
#include "astro/settings/default_configuration.h"
#include "core/utils/logger.h"
#include "data/powersync/powersync.data_source.h"
#include "data/powersync/powersync.database.h"
#include "data/powersync/powersync.session.h"
#include "data/supabase/supabase.data_source.h"
#include "features/settings/data/horoscope_configuration.repository.h"
#include "shell/local_services.h"

namespace {

template <class T>
T wait(QFuture<T> future) {
  while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  return future.result();
}
void wait(QFuture<void> future) {
  while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  future.waitForFinished();
}

struct TSave {
  double seconds = 0;
  int requests = 0;
};

// The upload requests the client logs (one line each).
std::atomic<int> uploads{0};

TSave timedSave(TPowerSyncDataSource& db, const std::function<QFuture<void>()>& save) {
  QElapsedTimer clock;
  clock.start();
  const int before = uploads;
  wait(save());
  while (wait(db.database()->pendingUploadCount()) > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
  return {double(clock.nsecsElapsed()) / 1e9, uploads - before};
}

QByteArray settingsRows(const QString& userId, const QString& recordId, int from, int count) {
  QJsonArray rows;
  const auto& data = defaultHoroscopeConfiguration().data();
  int i = 0;
  for (const auto& entry : data) {
    if (i++ < from) continue;
    if (rows.size() == count) break;
    rows.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                            {"user_id", userId},
                            {"configuration_id", recordId},
                            {"setting_key", entry.key},
                            {"setting_value", entry.value.raw().toString()}});
  }
  return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

// Refused floor requests, reported with the figures: a refusal would make the floor too low.
int refusedFloorRequests = 0;

void floorCall(const TBenchServer& server, const QByteArray& request) {
  if (std::get<0>(server.call(request)) >= 300) ++refusedFloorRequests;
}

// The floor of both saves: raw requests one after another, each answered before the next.
std::pair<TSave, TSave> floorSaves(const TBenchServer& server, const QByteArray& token, const QString& userId) {
  const QString recordId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const qsizetype settings = defaultHoroscopeConfiguration().data().size();
  TSave created;
  QElapsedTimer clock;
  clock.start();
  QByteArray firstId;
  for (int from = 0; from < settings; from += 100, ++created.requests) {
    const QByteArray body = settingsRows(userId, recordId, from, 100);
    if (from == 0) firstId = QJsonDocument::fromJson(body).array().first().toObject().value("id").toString().toLatin1();
    floorCall(server, benchRequest("POST", "/rest/v1/horoscope_configuration_settings", server.anonKey, body, token));
  }
  floorCall(server, benchRequest("POST", "/rest/v1/horoscope_configurations", server.anonKey,
                           QJsonDocument(QJsonObject{{"id", recordId}, {"user_id", userId}, {"name", "Floor"}}).toJson(QJsonDocument::Compact),
                           token));
  ++created.requests;
  created.seconds = double(clock.nsecsElapsed()) / 1e9;

  TSave changed;
  clock.restart();
  floorCall(server, benchRequest("PATCH", "/rest/v1/horoscope_configuration_settings?id=eq." + firstId, server.anonKey,
                           R"({"setting_value":"9.5"})", token));
  floorCall(server, benchRequest("PATCH", "/rest/v1/horoscope_configurations?id=eq." + recordId.toLatin1(), server.anonKey,
                           R"({"name":"Floor again"})", token));
  changed = {double(clock.nsecsElapsed()) / 1e9, 2};
  return {created, changed};
}

void run(QTextStream& out, const QString& engine, const QString& database) {
  TBenchServer server(R"({"confirm_email": false, "idle_seconds": 600})", database);
  if (server.port == 0) {
    out << engine << ": the backend did not start\n";
    return;
  }
  const QString email = QStringLiteral("saver@example.com");
  const QByteArray token = server.signUp(email);
  QTemporaryDir folder;
  qputenv("MERIDOVA_DATA_DIR", folder.path().toUtf8());
  TLocalServices services({.backendUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.port)),
                           .backendAnonKey = QString::fromLatin1(server.anonKey)});
  wait(services.build());
  wait(TPowerSyncSession(*services.powerSync).signIn(email, QStringLiteral("password1")));
  THoroscopeConfigurationRepository repository(services.powerSync, services.sharedPrefs, services.supabase);

  const THoroscopeConfiguration created = defaultHoroscopeConfiguration().copyWith(QUuid::createUuid().toString(QUuid::WithoutBraces), "Mine");
  THoroscopeConfiguration changed = created;
  TPlanet::sun().setOrb(changed, TChartType::natal, TMajorAspect::conjunction(), 9.5);
  const TSave create = timedSave(*services.powerSync, [&] { return repository.createConfiguration(created); });
  const TSave change = timedSave(*services.powerSync, [&] { return repository.updateConfiguration(changed); });
  const auto [createFloor, changeFloor] = floorSaves(server, token, services.supabase->getUserId());

  const auto line = [&](const char* what, const TSave& ours, const TSave& floor) {
    out << engine << ", " << what << ": " << QString::number(ours.seconds, 'f', 3) << " s in " << ours.requests
        << " requests; floor " << QString::number(floor.seconds, 'f', 3) << " s in " << floor.requests
        << " requests; ratio " << QString::number(ours.seconds / floor.seconds, 'f', 1) << "x time, "
        << QString::number(double(ours.requests) / floor.requests, 'f', 1) << "x requests\n";
    out.flush();
  };
  if (refusedFloorRequests > 0) out << engine << ": " << refusedFloorRequests << " floor requests were refused\n";
  line("new configuration", create, createFloor);
  line("one changed orb", change, changeFloor);
  services.powerSync.reset();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  TObject::ensureObjectsInitialized();
  setGlobalLogger(std::make_shared<TLogger>());
  TLogger::addListener([](const TLogEntry& e) {
    if (e.message.startsWith(QLatin1String("Uploaded "))) ++uploads;
  });
  QTextStream out(stdout);
  run(out, QStringLiteral("SQLite"), QString());
  if (TThrowawayCluster::binDir().isEmpty()) {
    out << "PostgreSQL: not installed, skipped\n";
    return 0;
  }
  QString error;
  const QString database = TThrowawayCluster::instance().createDatabase(&error);
  if (database.isEmpty()) {
    out << "PostgreSQL: the cluster did not start: " << error << '\n';
    return 0;
  }
  run(out, QStringLiteral("PostgreSQL"), database);
  return 0;
}
