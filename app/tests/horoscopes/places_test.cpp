// The place lookup: the requests it sends through the backend's proxy (session token, input, field mask), how
// it reads the replies, the debounce, the newest-text rule, and a real lookup against the backend stand-in.
#include "data/supabase/supabase.data_source.h"
#include "core/message/message.repository.h"
#include "core/errors/error.service.h"
#include "core/utils/timer.h"
#include "features/google_places/domain/google_places.notifier.h"
#include "support/backend_process.h"
#include "support/scripted_server.h"
#include "support/test_support.h"
#include "data/connection/connection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>

namespace {

// One scripted conversation: the server that plays the backend, the data source pointed at it, and
// the repository under test. The server is declared first and so destroyed last, after this struct
// has let go of the repository and the data source that talk to it.
struct TPlacesCall {
  std::unique_ptr<TScriptedServer> server;
  std::shared_ptr<TSupabaseDataSource> backend;
  std::shared_ptr<TPlacesRepository> repository;

  // The proxy body of the n-th request.
  QJsonObject sent(int n) const { return QJsonDocument::fromJson(server->requests().at(n).body).object(); }
};

// The script holds the replies in the order the requests will arrive, so a test lists them in the
// order of its calls. The repository stays null until the data source has been initialized with
// the server's address, which has to happen before the first lookup.
TPlacesCall placesAgainst(QList<TScriptedAnswer> script) {
  TPlacesCall call{std::make_unique<TScriptedServer>(std::move(script)),
                   std::make_shared<TSupabaseDataSource>(nullptr, std::make_shared<TConnection>()), nullptr};
  waitFor(call.backend->initialize(call.server->url(), QStringLiteral("public-key")));
  // A short base delay keeps a test quick should a request be repeated.
  call.backend->setRetryBaseDelayMs(10);
  call.repository = std::make_shared<TPlacesRepository>(call.backend);
  return call;
}

// Wraps data in the proxy's success envelope with status 200. The repository reads its fields from
// inside "data", so a test passes just the inner object.
TScriptedAnswer placesReply(const QJsonObject& data) {
  return {200, QJsonDocument(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("data"), data}}).toJson(),
          "application/json", false};
}

// The shape of one suggestion entry. The display text sits two levels deep, as text.text, next to
// the placeId that a later details request puts in its address.
QJsonObject prediction(const QString& text, const QString& id) {
  return {{QStringLiteral("placePrediction"),
           QJsonObject{{QStringLiteral("placeId"), id}, {QStringLiteral("text"), QJsonObject{{QStringLiteral("text"), text}}}}}};
}

// A details reply with a location and no time zone. It takes coordinates outside the valid ranges
// as they are, which the refusal checks need.
QJsonObject placeAt(double latitude, double longitude) {
  return {{QStringLiteral("location"),
           QJsonObject{{QStringLiteral("latitude"), latitude}, {QStringLiteral("longitude"), longitude}}}};
}

// Follows one token through four requests: two searches and the details call carry the same one,
// and the search after the pick carries another. The details call is what ends the session, so
// typing more text alone must not change the token.
TEST(PlacesRepository, SuggestionsAndDetailsShareOneSessionThenANewOneStarts) {
  // The middle entry has a queryPrediction instead of a placePrediction. Three entries therefore
  // give two suggestions, and b2 moves up to index 1.
  const QJsonObject suggestions{{QStringLiteral("suggestions"),
                                 QJsonArray{prediction(QStringLiteral("Berlin, Germany"), QStringLiteral("b1")),
                                            QJsonObject{{QStringLiteral("queryPrediction"), QJsonObject{}}},
                                            prediction(QStringLiteral("Bern, Switzerland"), QStringLiteral("b2"))}}};
  // The longitude is a whole number in the JSON and must still be read as 13.0. The reply holds no
  // name, so the text of the resulting details can come only from the suggestion that was picked.
  const QJsonObject details{{QStringLiteral("location"),
                             QJsonObject{{QStringLiteral("latitude"), 52.52}, {QStringLiteral("longitude"), 13}}}};
  TPlacesCall call = placesAgainst({placesReply(suggestions), placesReply(suggestions), placesReply(details),
                                    placesReply(suggestions)});

  const auto first = await(call.repository->getSuggestion(QStringLiteral(" Ber")));
  ASSERT_EQ(first.size(), 2);  // the entry without a place prediction is skipped
  EXPECT_EQ(first[0], (TPlaceSuggestion{QStringLiteral("Berlin, Germany"), QStringLiteral("b1")}));
  EXPECT_EQ(first[1].placeId, QStringLiteral("b2"));
  // The result does not matter here; the call puts a second search into the same session.
  await(call.repository->getSuggestion(QStringLiteral("Berl")));
  const TPlaceDetails place = await(call.repository->getDetails(first[0]));
  EXPECT_EQ(place, (TPlaceDetails{QStringLiteral("Berlin, Germany"), 52.52, 13.0}));
  await(call.repository->getSuggestion(QStringLiteral("Pa")));

  const QJsonObject a = call.sent(0), b = call.sent(1), d = call.sent(2), next = call.sent(3);
  EXPECT_EQ(a.value(QStringLiteral("baseURL")).toString(), QStringLiteral("https://places.googleapis.com/v1/places:autocomplete"));
  EXPECT_EQ(a.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
  EXPECT_FALSE(a.contains(QStringLiteral("params")));
  // The leading space is still there: the repository sends the text as typed, without trimming it.
  EXPECT_EQ(a.value(QStringLiteral("body")).toObject().value(QStringLiteral("input")).toString(), QStringLiteral(" Ber"));
  const QString token = a.value(QStringLiteral("body")).toObject().value(QStringLiteral("sessionToken")).toString();
  // A missing field reads as an empty string, and two empty tokens would pass the comparison that
  // follows.
  EXPECT_FALSE(token.isEmpty());
  EXPECT_EQ(b.value(QStringLiteral("body")).toObject().value(QStringLiteral("sessionToken")).toString(), token);

  EXPECT_EQ(d.value(QStringLiteral("baseURL")).toString(), QStringLiteral("https://places.googleapis.com/v1/places/b1"));
  // The two kinds of request differ in form. A search names POST and has its token in the body; a
  // details request names no method, has no body and carries the token in params.
  EXPECT_FALSE(d.contains(QStringLiteral("method")));
  EXPECT_FALSE(d.contains(QStringLiteral("body")));
  EXPECT_EQ(d.value(QStringLiteral("params")).toObject().value(QStringLiteral("sessionToken")).toString(), token);
  // The mask names the fields wanted in the reply: the position and the time zone.
  EXPECT_EQ(d.value(QStringLiteral("headers")).toObject().value(QStringLiteral("X-Goog-FieldMask")).toString(), QStringLiteral("location,timeZone"));
  EXPECT_EQ(d.value(QStringLiteral("headers")).toObject().value(QStringLiteral("X-Goog-Api-Key")).toString(),
            TPlacesRepository::apiKeyPlaceholder);

  const QString nextToken = next.value(QStringLiteral("body")).toObject().value(QStringLiteral("sessionToken")).toString();
  // Checked before the comparison because an absent token would also differ from the first one.
  EXPECT_FALSE(nextToken.isEmpty());
  EXPECT_NE(nextToken, token);
}

// Seven replies serve seven calls: three searches, then four details requests. They match one to
// one, so a request repeated after a 400 would take the next call's reply and shift those that
// follow. The last two replies each have one coordinate out of range, first the latitude (1e30
// with 10), then the longitude (10 with 10000), so both limits are exercised.
TEST(PlacesRepository, OddRepliesAndFailures) {
  // A reply without suggestions gives none; a broken entry and a proxy error are logged and reach the caller.
  TPlacesCall call = placesAgainst({placesReply({}),
                                    placesReply({{QStringLiteral("suggestions"),
                                                  QJsonArray{QJsonObject{{QStringLiteral("placePrediction"), QJsonObject{}}}}}}),
                                    {400, R"({"error":"This address is not allowed"})", "application/json", false},
                                    placesReply({}), {400, R"({"error":"Place not found"})", "application/json", false},
                                    placesReply(placeAt(1e30, 10)), placesReply(placeAt(10, 10000))});
  TLogCapture log;
  EXPECT_TRUE(await(call.repository->getSuggestion(QStringLiteral("x"))).isEmpty());
  // A placePrediction that is present but empty fails the whole call, unlike an entry that has
  // none, which is skipped.
  EXPECT_FALSE(failureOf(call.repository->getSuggestion(QStringLiteral("y"))).isEmpty());
  EXPECT_FALSE(failureOf(call.repository->getSuggestion(QStringLiteral("z"))).isEmpty());
  int errors = 0;
  for (const auto& entry : log.entries()) {
    if (entry.message.startsWith(QStringLiteral("Error fetching suggestions: "))) ++errors;
    // Place names are private: the typed text never reaches the log.
    EXPECT_FALSE(entry.message.contains(QStringLiteral("\"x\"")) || entry.message.contains(QStringLiteral("input")))
        << entry.message.toStdString();
  }
  // One entry for the broken suggestion of "y" and one for the 400 answering "z"; the empty reply
  // for "x" is not an error.
  EXPECT_EQ(errors, 2);

  // Details without a location keep the chosen text at 0/0; a failing details call reaches the caller.
  const TPlaceSuggestion chosen{QStringLiteral("Nowhere"), QStringLiteral("n1")};
  EXPECT_EQ(await(call.repository->getDetails(chosen)), (TPlaceDetails{QStringLiteral("Nowhere"), 0, 0}));
  EXPECT_TRUE(failureOf(call.repository->getDetails(chosen)).startsWith(QStringLiteral("Failed to fetch data: ")));
  // Coordinates off the globe are refused, not handed to the form.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(failureOf(call.repository->getDetails(chosen)), QStringLiteral("the place's coordinates are off the globe"));
}

// The notifier reports failures through the error service, which posts to this message repository,
// so a test can listen here for what the user would see. The messages member must stay above
// errors, whose initializer uses it.
struct TPlacesNotifierFixture : ::testing::Test {
  std::shared_ptr<TMessageRepository> messages = std::make_shared<TMessageRepository>();
  std::shared_ptr<TErrorService> errors = std::make_shared<TErrorService>(messages);
};

// The clock is moved by hand, so the debounce is tested to the millisecond, while the replies
// still travel through the server and have to be waited for.
TEST_F(TPlacesNotifierFixture, DebounceSendsOnlyTheLastTextAndBlankClearsAtOnce) {
  const QJsonObject reply{{QStringLiteral("suggestions"), QJsonArray{prediction(QStringLiteral("Berlin"), QStringLiteral("b1"))}}};
  TPlacesCall call = placesAgainst({placesReply(reply), placesReply(reply)});
  TManualClock clock;
  GooglePlacesNotifier places(call.repository, errors);

  places.onChanged(QStringLiteral("Ber"));
  // One millisecond short of sending "Ber". Typing "Berl" now must restart the full wait; if the
  // first timer kept running, it would fire within the next advance and add a request.
  clock.advance(GooglePlacesNotifier::debounceMs - 1);
  places.onChanged(QStringLiteral("Berl"));
  clock.advance(GooglePlacesNotifier::debounceMs);
  ASSERT_TRUE(waitUntil([&] { return !places.state().suggestions.isEmpty(); }, "the suggestions"));
  ASSERT_EQ(call.server->requests().size(), 1);
  EXPECT_EQ(call.sent(0).value(QStringLiteral("body")).toObject().value(QStringLiteral("input")).toString(), QStringLiteral("Berl"));

  places.onChanged(QStringLiteral("   "));
  // Checked before the clock moves: clearing does not wait for the debounce.
  EXPECT_EQ(places.state(), TGooglePlacesState::initial());
  // Goes past the debounce so that a search wrongly scheduled for the blank text would be sent. A
  // request takes time to arrive, so the count is taken after the next search, where such a search
  // would show as an extra request.
  clock.advance(GooglePlacesNotifier::debounceMs + 100);
  // The next search is the next request: none went out for the blank text.
  places.onChanged(QStringLiteral("Bern"));
  clock.advance(GooglePlacesNotifier::debounceMs);
  ASSERT_TRUE(waitUntil([&] { return !places.state().suggestions.isEmpty(); }, "the suggestions for Bern"));
  ASSERT_EQ(call.server->requests().size(), 2);
  EXPECT_EQ(call.sent(1).value(QStringLiteral("body")).toObject().value(QStringLiteral("input")).toString(), QStringLiteral("Bern"));
}

// Answers each request when the test says so.
class TManualPlaces : public TPlacesRepository {
 public:
  // The null backend is never reached, since both lookups are overridden below.
  TManualPlaces() : TPlacesRepository(nullptr) {}
  // Returns a future that stays open until answer() is called. The text and its promise are
  // appended together, so inputs[n] and pending[n] belong to the same request. The promises are
  // held by shared pointer because QPromise can be moved but not copied.
  QFuture<QList<TPlaceSuggestion>> getSuggestion(const QString& input) override {
    inputs.append(input);
    pending.append(std::make_shared<QPromise<QList<TPlaceSuggestion>>>());
    pending.last()->start();
    return pending.last()->future();
  }
  // Details are ready at once, so a pick completes while a search is still open.
  QFuture<TPlaceDetails> getDetails(const TPlaceSuggestion& s) override { return readyFuture(TPlaceDetails{s.text, 1, 2}); }
  // Completes request n with a single suggestion whose text is also its id. The request must have
  // been made already, and the result has to be added before finish(), after which the future
  // accepts no more.
  void answer(int n, const QString& text) {
    pending[n]->addResult(QList<TPlaceSuggestion>{{text, text}});
    pending[n]->finish();
  }
  QStringList inputs;
  QList<std::shared_ptr<QPromise<QList<TPlaceSuggestion>>>> pending;
};

TEST_F(TPlacesNotifierFixture, RepliesOfAnOlderTextOrAfterAPickAreDropped) {
  auto manual = std::make_shared<TManualPlaces>();
  GooglePlacesNotifier places(manual, errors);

  places.onChanged(QStringLiteral("Pa"));
  // Runs on the real debounce. Without this wait, "Paris" would replace "Pa" before it was sent,
  // and there would be no older request to answer late.
  ASSERT_TRUE(waitUntil([&] { return manual->inputs.size() == 1; }));
  places.onChanged(QStringLiteral("Paris"));
  ASSERT_TRUE(waitUntil([&] { return manual->inputs.size() == 2; }));
  manual->answer(1, QStringLiteral("Paris, France"));
  manual->answer(0, QStringLiteral("Pamplona"));  // the slower, older answer comes last
  // Lets both replies be delivered; a stale one that was not dropped would have replaced the list
  // by now.
  drainEvents();
  ASSERT_EQ(places.state().suggestions.size(), 1);
  EXPECT_EQ(places.state().suggestions[0].text, QStringLiteral("Paris, France"));

  // A search still running when the user picks does not reopen the list.
  places.onChanged(QStringLiteral("Paris "));
  ASSERT_TRUE(waitUntil([&] { return manual->inputs.size() == 3; }));
  // Picks from the list of the previous search, which stays up while the one for "Paris " is
  // running.
  await(places.onSelected(0));
  manual->answer(2, QStringLiteral("Paris, Texas"));
  drainEvents();
  EXPECT_TRUE(places.state().isSelected());
  EXPECT_EQ(places.state().details->text, QStringLiteral("Paris, France"));
}

// Runs the whole path against a real backend process: typed text, suggestions, pick, and details
// with a time zone.
TEST_F(TPlacesNotifierFixture, PickPublishesTheSelectionAndAFailureKeepsTheSuggestions) {
  TBackendProcess backend;
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  auto source = std::make_shared<TSupabaseDataSource>(nullptr, std::make_shared<TConnection>());
  waitFor(source->initialize(backend.url(), backend.anonKey()));
  GooglePlacesNotifier places(std::make_shared<TPlacesRepository>(source), errors);

  places.onChanged(QStringLiteral("Berlin"));
  ASSERT_TRUE(waitUntil([&] { return !places.state().suggestions.isEmpty(); }));
  EXPECT_TRUE(places.state().suggestions[0].text.startsWith(QStringLiteral("Berlin")));
  await(places.onSelected(0));
  ASSERT_TRUE(places.state().isSelected());
  // The pick empties the list, so the wait after the next typing cannot be satisfied by old
  // suggestions.
  EXPECT_TRUE(places.state().suggestions.isEmpty());
  // A tolerance of 0.1 degrees, about 11 km in latitude, accepts whichever point of the city the
  // data uses.
  EXPECT_NEAR(places.state().details->latitude, 52.52, 0.1);
  EXPECT_NEAR(places.state().details->longitude, 13.40, 0.1);
  EXPECT_EQ(places.state().details->timezone, QStringLiteral("Europe/Berlin"));

  // A pick at a position that does not exist shows an error and changes nothing.
  places.onChanged(QStringLiteral("Berlin"));
  ASSERT_TRUE(waitUntil([&] { return !places.state().suggestions.isEmpty(); }));
  const TGooglePlacesState before = places.state();
  QList<TMessage> shown;
  QObject::connect(messages.get(), &TMessageRepository::messagePosted, [&](const TMessage& m) { shown.append(m); });
  await(places.onSelected(99));
  // Comparing the whole state covers the suggestions too: they stay up, so the user can pick
  // again.
  EXPECT_EQ(places.state(), before);
  EXPECT_EQ(shown.size(), 1);
}

// Asks the repository directly, without the notifier and its debounce, then takes the first
// suggestion through to its details to check the zone.
TEST_F(TPlacesNotifierFixture, TheStandInFindsSmallTownsWithTheirOwnZones) {
  TBackendProcess backend;
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  auto source = std::make_shared<TSupabaseDataSource>(nullptr, std::make_shared<TConnection>());
  waitFor(source->initialize(backend.url(), backend.anonKey()));
  TPlacesRepository repository(source);
  const struct {
    const char* typed;
    const char* first;
    const char* zone;
  } cases[] = {
      {"Berl", "Berlin, Germany", "Europe/Berlin"},        // the most populous first
      {"zurich", "Zürich, Switzerland", "Europe/Zurich"},  // without case and accents
      {"Zermatt", "Zermatt, Switzerland", "Europe/Zurich"},  // a village of about 5,800
      {"Springfield", "Springfield, Missouri, United States", "America/Chicago"},  // twins carry their state
  };
  for (const auto& c : cases) {
    // The literals are read as UTF-8 because an expected name such as "Zürich" is not plain ASCII.
    const QList<TPlaceSuggestion> found = await(repository.getSuggestion(QString::fromUtf8(c.typed)));
    ASSERT_FALSE(found.isEmpty()) << c.typed;
    EXPECT_EQ(found.first().text, QString::fromUtf8(c.first)) << c.typed;
    EXPECT_LE(found.size(), 5);
    const TPlaceDetails place = await(repository.getDetails(found.first()));
    EXPECT_EQ(place.timezone, QString::fromUtf8(c.zone)) << c.typed;
  }
  // A text that matches nothing gives an empty list, not a failure.
  EXPECT_TRUE(await(repository.getSuggestion(QStringLiteral("Qxzqxzq"))).isEmpty());
}

// An unreachable backend is a state of the search field rather than an error: the flag is set, the
// list stays empty and no message is posted.
TEST_F(TPlacesNotifierFixture, ANoBackendSearchIsMarkedUnavailableWithoutAMessage) {
  auto source = std::make_shared<TSupabaseDataSource>(nullptr, std::make_shared<TConnection>());
  // A port nothing listens on: connection refused, as for a guest without a backend.
  waitFor(source->initialize(QUrl(QStringLiteral("http://127.0.0.1:1")), QStringLiteral("public-key")));
  source->setRetryBaseDelayMs(10);
  GooglePlacesNotifier places(std::make_shared<TPlacesRepository>(source), errors);
  QList<TMessage> shown;
  QObject::connect(messages.get(), &TMessageRepository::messagePosted, [&](const TMessage& m) { shown.append(m); });
  places.onChanged(QStringLiteral("Berlin"));
  ASSERT_TRUE(waitUntil([&] { return places.state().unavailable; }));
  EXPECT_TRUE(places.state().suggestions.isEmpty());
  EXPECT_TRUE(shown.isEmpty()) << "the field says it, not a message";
  // Emptying the field resets the flag at once, with no wait for the debounce or for another
  // attempt.
  places.onChanged(QString());
  EXPECT_FALSE(places.state().unavailable);
}

}  // namespace
