// The program handed its own web share link ("http://HOST/share/<id>") opens the shared chart, as the share
// page's app link does; an unknown or expired id says the link is invalid.
#include <gtest/gtest.h>

#include <QUuid>

#include "core/errors/error.service.h"
#include "core/message/message.repository.h"
#include "data/connection/connection.h"
#include "data/supabase/supabase.data_source.h"
#include "shell/data/app_link/app_link.service.h"
#include "shell/domain/bloc/app_link/app_link.notifier.h"
#include "support/backend_process.h"
#include "support/test_support.h"

namespace {

// Stands in for the platform's source of links: the program was not started by a link, and
// deliver() emits the signal a link arriving later would cause.
class TWebShareLinkService : public TAppLinkService {
 public:
  void start() override {}
  QFuture<std::optional<QString>> initialLink() override { return readyFuture(std::optional<QString>()); }
  void deliver(const QString& link) { emit linkReceived(link); }
};

TEST(WebShareLink, OpensTheSharedChartAndAnUnknownOrExpiredOneIsInvalid) {
  TBackendProcess backend;
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  // The client talks to the real backend process, so opening a share crosses the network as it
  // does in the program.
  auto client = std::make_shared<TSupabaseDataSource>(nullptr, std::make_shared<TConnection>());
  waitFor(client->initialize(backend.url(), backend.anonKey()));

  // The error service writes to this bus. What a user would be told about a bad link ends up in
  // posted.
  auto bus = std::make_shared<TMessageRepository>();
  QStringList posted;
  QObject::connect(bus.get(), &TMessageRepository::messagePosted, bus.get(),
                   [&](const TMessage& m) { posted << m.text.en(); });
  auto service = std::make_shared<TWebShareLinkService>();
  QStringList routes;
  // The two callbacks separate the outcomes: routes records each navigation the notifier asks for,
  // and the other one fetches a share by its id. A share link must not navigate, so routes is
  // checked to be empty at the end of both parts.
  AppLinkNotifier notifier(service, std::make_shared<TErrorService>(bus), [&](const QString& r) { routes << r; },
                           [&](const QString& id) { return client->openChartShare(id); });
  // No application runs here to report its loading steps, so the test reports both before the
  // first link arrives.
  notifier.notifyHoroscopeConfigurationLoaded();
  notifier.notifyHoroscopeThemeLoaded();

  const QJsonObject input{{"name", "Ada"},           {"birthDate", "1990-01-15"}, {"birthTime", "09:41"},
                          {"birthPlace", "Berlin"},  {"latitude", 52.52},         {"longitude", 13.4},
                          {"timezone", "Europe/Berlin"}, {"timeUnknown", false},  {"locationUnknown", false}};
  const QJsonObject body{{"input", input}, {"options", QJsonObject{{"ttlDays", 1}}}};
  const TBackendReply created = backend.request("POST", "/functions/v1/share-create", QJsonDocument(body).toJson());
  ASSERT_EQ(created.status, 200) << created.body.toStdString();
  const QString path = created.object().value("shareUrl").toString();

  // The reply's shareUrl is used as a path and joined to the backend's own address, which makes
  // the link one of this very server.
  service->deliver(backend.url().toString() + path);
  // The wait ends on either outcome, so a refused link fails on the next line with its message
  // instead of running into the deadline.
  ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<TAppLinkHoroscopeReceived>(notifier.state()) || !posted.isEmpty(); },
                        "the shared chart"));
  ASSERT_TRUE(posted.isEmpty()) << posted.join(", ").toStdString();
  const THoroscope& h = std::get<TAppLinkHoroscopeReceived>(notifier.state()).horoscope;
  EXPECT_EQ(h.name(), "Ada");
  // Put together from birthDate "1990-01-15" and birthTime "09:41" as they were sent.
  EXPECT_EQ(h.timeStamp(), TAstroDateTime(1990, 1, 15, 9, 41));
  EXPECT_EQ(h.timezone(), "Europe/Berlin");
  EXPECT_EQ(h.location(), "Berlin");
  EXPECT_TRUE(routes.isEmpty()) << routes.join(", ").toStdString();

  // An unknown id, and one that staff marked expired.
  const QString sharedId = path.section('/', -1);
  // The token is fetched before the role is granted, so the server has to accept the role for a
  // token issued without it.
  const QString staff = backend.createUser("staff@example.com").value("access_token").toString();
  ASSERT_TRUE(backend.grantRole("staff@example.com", "admin"));
  const TBackendReply expired = backend.request("PATCH", "/rest/v1/chart_shares?id=eq." + sharedId,
                                                QJsonDocument(QJsonObject{{"status", "expired"}}).toJson(), staff);
  ASSERT_LT(expired.status, 300) << expired.body.toStdString();
  // The random id was never created, and the second is the chart that opened a moment ago, now
  // expired. Both must give the same message.
  for (const QString& id : {QUuid::createUuid().toString(QUuid::WithoutBraces), sharedId}) {
    // Emptied for each round; otherwise the message of the round before would end the wait at
    // once.
    posted.clear();
    service->deliver(backend.url().toString() + "/share/" + id);
    ASSERT_TRUE(waitUntil([&] { return !posted.isEmpty(); }, "the invalid link message"));
    EXPECT_EQ(posted, QStringList{"Invalid link."}) << id.toStdString();
  }
  EXPECT_TRUE(routes.isEmpty()) << routes.join(", ").toStdString();
}

}  // namespace
