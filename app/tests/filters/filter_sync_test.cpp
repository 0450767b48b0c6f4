// The filter list state holder of a signed-in account against the backend stand-in: what it stores goes up
// to the account's rows, and a change made on another device comes down into its state.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "core/crash_reporting/crash_reporting.h"
#include "data/powersync/powersync.database.h"
#include "features/filters/domain/bloc/horoscope_filter.notifier.h"
#include "support/backend_process.h"
#include "support/test_services.h"
#include "support/test_support.h"

namespace {

// Stays a guest throughout; the sign-in of this test goes through the database session instead.
// The rows' user is therefore compared with db->getUserId() and not with this state.
class TSyncFilterAuthentication : public TNotifier<TAuthenticationState> {
 public:
  TSyncFilterAuthentication() : TNotifier(TAuthenticationState::guest()) {}
};

}  // namespace

TEST(FilterSync, GroupedFiltersReachTheAccountAndChangesFromElsewhereComeBack) {
  setCrashReporting(std::make_shared<TCrashReportingStandIn>(QString()));
  TObject::ensureObjectsInitialized();
  // Must be running before the services are built, as they are configured from it, and is declared
  // first so that it also outlives them.
  TBackendProcess backend;
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  backend.createUser("filters@example.com");
  TTempDataDir dir;
  TLocalServices services = buildLocalServices(standInLocalServices(backend));
  auto db = services.powerSync;
  await(TPowerSyncSession(*db).signIn("filters@example.com", "password1"));
  // Waits for the first sync to end, so that the filters saved below meet a settled database.
  await(db->waitForInitialSync());
  const QString token = services.supabase->auth().currentSession()->accessToken;
  // Asks the backend directly, past the local database, and with the account's own token. What it
  // returns has therefore really been uploaded.
  const auto serverRows = [&](const QString& table) {
    QList<QJsonObject> out;
    for (const auto& row : backend.request("GET", "/rest/v1/" + table + "?select=*", {}, token).json().array())
      out << row.toObject();
    return out;
  };

  auto messages = std::make_shared<TMessageRepository>();
  auto notifier = std::make_shared<HoroscopeFilterNotifier>(
      std::make_shared<THoroscopeFilterRepository>(db), std::make_shared<THoroscopeFilterGroupRepository>(db),
      TFilterListServices{std::make_shared<TErrorService>(messages), messages, std::make_shared<LoadingNotifier>(),
                          std::make_shared<TSyncFilterAuthentication>(), std::make_shared<VersionOkNotifier>()});
  THoroscopeFilter aries, leo;
  aries.whatValues = leo.whatValues = {&TPlanet::sun()};
  aries.whereValues = {&TSign::aries()};
  leo.whereValues = {&TSign::leo()};
  await(notifier->saveFilter(aries, false));
  await(notifier->saveFilter(leo, false));
  ASSERT_TRUE(waitUntil([&] { return notifier->state().filters.size() == 2; }));
  await(notifier->groupFilters(notifier->state().filters));
  // The local object was saved before the grouping and knows no group. The checks below still
  // expect a groupId in both rows, so the change must not write this older copy over the stored
  // filter.
  await(notifier->changeFilterOperator(aries, TFilterLogicOperator::or_));

  // Up: both filters name the one group row, with their positions, under the account.
  ASSERT_TRUE(waitUntil([&] { return await(db->database()->pendingUploadCount()) == 0; }));
  const auto groups = serverRows("horoscope_filter_groups");
  ASSERT_EQ(groups.size(), 1);
  const QList<QJsonObject> filters = serverRows("horoscope_filters");
  ASSERT_EQ(filters.size(), 2);
  QSet<int> positions;
  for (const QJsonObject& row : filters) {
    // The data column may arrive as a JSON object or as text holding JSON, and both are accepted.
    const QJsonObject data = row["data"].isObject() ? row["data"].toObject()
                                                    : QJsonDocument::fromJson(row["data"].toString().toUtf8()).object();
    EXPECT_EQ(data["groupId"].toString(), groups[0]["id"].toString());
    EXPECT_EQ(row["user_id"].toString(), db->getUserId());
    positions << data["position"].toInt();
    if (row["id"].toString() == aries.id) EXPECT_EQ(data["operatorBefore"].toString(), "or");
  }
  // A set, because the server's row order is not fixed. Two filters with the same position would
  // leave one element and fail.
  EXPECT_EQ(positions, (QSet<int>{0, 1}));

  // Down: the group's operator changed on another device reaches the state.
  const TBackendReply changed =
      backend.request("PATCH", "/rest/v1/horoscope_filter_groups?id=eq." + groups[0]["id"].toString(),
                      QJsonDocument(QJsonObject{{"internal_operator", "or"}}).toJson(QJsonDocument::Compact), token);
  // Integer division accepts every success status: 200 and 204 both give 2.
  ASSERT_EQ(changed.status / 100, 2) << changed.body.toStdString();
  // Nothing is written locally here, so the new operator can reach the state only by syncing down.
  ASSERT_TRUE(waitUntil([&] {
    const auto& state = notifier->state();
    return state.groups.size() == 1 && state.groups[0].internalOperator == TFilterLogicOperator::or_ &&
           state.getActiveGroups().size() == 1;
  }));

  // The notifier goes while the database, the services and the crash reporting it was built with
  // still exist.
  notifier.reset();
  setCrashReporting(nullptr);
}
