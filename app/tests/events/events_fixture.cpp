/*
 * Supplies the rows, writers and filters that the events tests share, and prepares the process
 * before the first test runs. One row builder feeds both sets of rows, and the same rows can go to
 * the backend in an admin's request or straight into a local database, so results from both can be
 * compared by id. The tests then recognise an event by the last two characters of its id.
 */
#include "events_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "astro/chart/object.h"
#include "astro/sweph/ephemeris.h"
#include "data/database/sql.data_source.h"
#include "support/test_support.h"


namespace {
// Start-up fills the registry and sets up the ephemeris before any chart is computed; so do these tests.
class TEventsTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    TObject::ensureObjectsInitialized();
    TEphemeris ephemeris;
    // Blocks until the ephemeris is ready, so that no test starts while it is still being set up.
    waitFor(ephemeris.initialize()).waitForFinished();
  }
};
// The variable exists so that its initializer registers the environment before main runs.
// GoogleTest takes ownership of the object, so nothing here may delete it.
const auto* const keventsTestEnvironment = ::testing::AddGlobalTestEnvironment(new TEventsTestEnvironment);
}  // namespace

namespace {

QVariantMap publicEventRow(const QString& id, const QString& first, const QVariant& second, const QString& type,
                const QString& value, const QString& time) {
  return {{"id", id},          {"planet_1", first}, {"planet_2", second}, {"type", type},
          {"value", value},    {"description", QVariant()},              {"time_stamp", time},
          {"created_at", "2029-12-01T00:00:00.000Z"}, {"updated_at", "2029-12-01T00:00:00.000Z"}};
}

}  // namespace

QList<QVariantMap> januaryEventRows() {
  // Row ids are UUIDs, as the backend's are; the last part tells them apart in failures.
  const auto id = [](int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); };
  // Row 8 falls on 2 February, so a query for January alone returns seven rows.
  return {publicEventRow(id(1), "sun", "moon", "aspect", "conjunction", "2030-01-04T10:00:00.000Z"),
          publicEventRow(id(2), "mars", QVariant(), "ingress", "aries", "2030-01-06T08:30:00.000Z"),
          publicEventRow(id(3), "venus", "jupiter", "aspect", "trine", "2030-01-09T23:10:00.000Z"),
          publicEventRow(id(4), "mercury", QVariant(), "movement", "retrograde", "2030-01-12T05:00:00.000Z"),
          publicEventRow(id(5), "moon", "sun", "aspect", "opposition", "2030-01-19T15:45:00.000Z"),
          publicEventRow(id(6), "mars", QVariant(), "ingress", "taurus", "2030-01-24T00:00:00.000Z"),
          publicEventRow(id(7), "saturn", "moon", "aspect", "square", "2030-01-27T12:00:00.000Z"),
          publicEventRow(id(8), "mercury", QVariant(), "movement", "direct", "2030-02-02T05:00:00.000Z")};
}

QList<QVariantMap> moonIngressRows(int count) {
  static const QStringList signs{"aries", "taurus", "gemini", "cancer", "leo", "virgo",
                                 "libra", "scorpio", "sagittarius", "capricorn", "aquarius", "pisces"};
  QList<QVariantMap> rows;
  for (int i = 0; i < count; ++i) {
    // The day runs past the end of March and relies on utc() to carry it over: with 45 rows the
    // last is day 45, which is 14 April.
    const QString time = TAstroDateTime::utc(2031, 3, 1 + i, 6).toIso8601String();
    // The first digit keeps these ids apart from the January ones. The signs start again after
    // twelve, so row 12 is in Aries like row 0.
    rows << publicEventRow(QStringLiteral("10000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')), "moon", QVariant(),
                "ingress", signs[i % 12], time);
  }
  return rows;
}

bool storeOnBackend(const TBackendProcess& backend, const QList<QVariantMap>& rows) {
  // The counter gives each call its own user, so a second call in the same process doesn't create
  // the same account again.
  static int staff = 0;
  const QString email = QStringLiteral("events-staff-%1@example.com").arg(++staff);
  const QString token = backend.createUser(email).value("access_token").toString();
  if (!backend.grantRole(email, "admin")) return false;
  QJsonArray body;
  for (const QVariantMap& r : rows) body.append(QJsonObject::fromVariantMap(r));
  // All rows go in one request, so a single status answers for the whole list.
  const TBackendReply reply = backend.request("POST", "/rest/v1/public_events", QJsonDocument(body).toJson(), token);
  return reply.status >= 200 && reply.status < 300;
}

void storeLocally(TSQLDataSource& db, const QList<QVariantMap>& rows) {
  for (const QVariantMap& r : rows) await(db.createRow("public_events", r));
}

QStringList eventIds(const QList<THoroscope>& horoscopes) {
  QStringList ids;
  // An id ending in 000000000002 becomes "02". The two sets of rows share such endings, so a
  // comparison has to stay within one set.
  for (const THoroscope& h : horoscopes) ids << h.id().right(2);
  return ids;
}

TEventFilter exactFilter(QList<const TFactor*> first, QList<const TFactor*> second, QList<const TObject*> values,
                         TFilterLogicOperator before, TFilterIncludeType include) {
  // Fields not set here, such as groupId and position, keep their defaults. Tests that need them
  // set them on the returned filter.
  TEventFilter filter;
  filter.selectedPlanets1 = std::move(first);
  filter.selectedPlanets2 = std::move(second);
  filter.selectedValues = std::move(values);
  filter.operatorBefore = before;
  filter.includeType = include;
  return filter;
}
