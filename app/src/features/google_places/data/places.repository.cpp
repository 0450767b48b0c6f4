/*
 * Turns typed text into place suggestions and a chosen suggestion into coordinates and a time
 * zone, through two JSON requests sent by the backend data source. Both requests carry the same
 * session token, which is created on first need and dropped by getDetails, so a search sequence
 * ends with the pick. Replies are checked field by field before they become value types: a missing
 * optional part gives an empty result, while a part of the wrong shape throws inside the
 * continuation and so fails the returned future.
 */
#include "features/google_places/data/places.repository.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>
#include <cmath>

#include "data/supabase/supabase.data_source.h"
#include "data/data_providers.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"

// Ends with a slash, so the paths appended below start with "v1/" and not with "/v1/".
const QString TPlacesRepository::serviceAddress = QStringLiteral("https://places.googleapis.com/");
const QString TPlacesRepository::apiKeyPlaceholder = QStringLiteral("MERIDOVA_PLACES_API_KEY");

TPlacesRepository::TPlacesRepository(std::shared_ptr<TSupabaseDataSource> backend) : m_backend(std::move(backend)) {}

QString TPlacesRepository::ensureSessionToken() {
  // Repeated calls return the same token until getDetails resets it: typing "Ber" and then
  // "Berlin" sends one token twice, and the first search after a pick creates another.
  if (!m_sessionToken) m_sessionToken = QUuid::createUuid().toString(QUuid::WithoutBraces);
  return *m_sessionToken;
}

QFuture<QList<TPlaceSuggestion>> TPlacesRepository::getSuggestion(const QString& input) {
  const QString token = ensureSessionToken();
  const QString address = serviceAddress + QStringLiteral("v1/places:autocomplete");
  // Place names are private data (stored sealed), so neither the input nor the body is logged.
  logger().data().i(QStringLiteral("Place suggestions requested from ") + address);
  // Logged here; the caller tells the user that the search is not available.
  const auto failed = [](const std::exception_ptr& error) -> QList<TPlaceSuggestion> {
    logger().data().e(QStringLiteral("Error fetching suggestions: ") + errorText(error));
    std::rethrow_exception(error);
  };
  // A request can fail in two ways: the call throws before there is a future, or the future itself
  // fails. The catch below takes the first and onFailure the second, and both end in failed, so
  // either kind is logged.
  try {
    return onFailure(m_backend
        ->getDataFromUrl(address, {{QStringLiteral("X-Goog-Api-Key"), apiKeyPlaceholder}}, QStringLiteral("POST"),
                         std::nullopt, QJsonObject{{QStringLiteral("input"), input}, {QStringLiteral("sessionToken"), token}})
        .then([](const QJsonObject& reply) {
          QList<TPlaceSuggestion> suggestions;
          // A reply without the key means that nothing matched and gives an empty list. A key
          // holding something other than an array is an error.
          if (!reply.contains(QStringLiteral("suggestions"))) return suggestions;
          const QJsonValue entries = reply.value(QStringLiteral("suggestions"));
          if (!entries.isArray()) throw std::runtime_error("suggestions is not a list");
          for (const QJsonValue& entry : entries.toArray()) {
            const QJsonValue prediction = entry.toObject().value(QStringLiteral("placePrediction"));
            // Entries that carry no place prediction are skipped, so the list can be shorter than
            // the reply's array.
            if (prediction.isUndefined() || prediction.isNull()) continue;
            const QJsonObject object = prediction.toObject();
            const QJsonValue text = object.value(QStringLiteral("text")).toObject().value(QStringLiteral("text"));
            const QJsonValue id = object.value(QStringLiteral("placeId"));
            // One malformed prediction fails the whole request; no partial list is returned.
            if (!text.isString() || !id.isString()) throw std::runtime_error("a suggestion has no text or place id");
            suggestions.append({text.toString(), id.toString()});
          }
          return suggestions;
        }), [failed] { return failed(std::current_exception()); });
  } catch (...) {
    // failed logs and rethrows, so readyFuture never receives a value; it only gives the lambda
    // its return type. The throw has to happen inside guarded, not directly in this handler.
    return guarded<QList<TPlaceSuggestion>>([&]() -> QFuture<QList<TPlaceSuggestion>> {
      return readyFuture(failed(std::current_exception()));
    });
  }
}

QFuture<TPlaceDetails> TPlacesRepository::getDetails(const TPlaceSuggestion& suggestion) {
  // Taken before the reset below, so this request still carries the token of the searches that led
  // to the pick. The reset does not wait for the reply: a second attempt after a failure runs
  // under a new token.
  const QString token = ensureSessionToken();
  // The details request closes the session; the next search starts a new one.
  m_sessionToken.reset();
  const QString address = serviceAddress + QStringLiteral("v1/places/") + suggestion.placeId;
  // The place id is left out of the logged address, since it would reveal the chosen place.
  logger().data().i(QStringLiteral("Place details requested from ") + serviceAddress + QStringLiteral("v1/places/"));
  return guarded<QJsonObject>([&] {
           return m_backend->getDataFromUrl(address,
                                            {{QStringLiteral("X-Goog-Api-Key"), apiKeyPlaceholder},
                                             {QStringLiteral("X-Goog-FieldMask"), QStringLiteral("location,timeZone")}},
                                            std::nullopt, QJsonObject{{QStringLiteral("sessionToken"), token}});
         })
      .then([text = suggestion.text](const QJsonObject& reply) {
        // The place's own zone when the service gives one; the form otherwise derives it from the coordinates.
        const QString zone = reply.value(QStringLiteral("timeZone")).toObject().value(QStringLiteral("id")).toString();
        if (!reply.contains(QStringLiteral("location"))) return TPlaceDetails{text, 0, 0, zone};
        const QJsonObject location = reply.value(QStringLiteral("location")).toObject();
        const QJsonValue latitude = location.value(QStringLiteral("latitude"));
        const QJsonValue longitude = location.value(QStringLiteral("longitude"));
        if (!latitude.isDouble() || !longitude.isDouble()) throw std::runtime_error("the place has no coordinates");
        // The negated form also refuses NaN, for which every comparison is false. The limits
        // themselves pass: latitude 90 is accepted, 90.5 throws.
        if (!(std::abs(latitude.toDouble()) <= 90) || !(std::abs(longitude.toDouble()) <= 180))
          throw std::runtime_error("the place's coordinates are off the globe");
        return TPlaceDetails{text, latitude.toDouble(), longitude.toDouble(), zone};
      });
}

const TProvider<TPlacesRepository> placesRepositoryProvider{
    "placesRepositoryProvider",
    [](TServiceContainer& c) { return std::make_shared<TPlacesRepository>(c.readShared(supabaseDataSourceProvider)); }};
