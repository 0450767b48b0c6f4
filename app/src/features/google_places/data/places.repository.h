// The two requests of the place service (autocomplete while the user types, details of the chosen place),
// sent through the backend's URL proxy, which adds the service's key. One session token groups every
// autocomplete request up to the details request that closes the session.
#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "core/providers/service_container.h"

class TSupabaseDataSource;

struct TPlaceSuggestion {
  QString text;
  QString placeId;
  bool operator==(const TPlaceSuggestion&) const = default;
};

struct TPlaceDetails {
  QString text;  // the chosen suggestion's text, not the details reply's
  double latitude = 0;
  double longitude = 0;
  QString timezone;  // the place's IANA zone when the service gives one
  bool operator==(const TPlaceDetails&) const = default;
};

class TPlacesRepository {
 public:
  // The service's public address; the proxy accepts nothing else.
  static const QString serviceAddress;
  // Sent as the key; the backend puts its own key in its place.
  static const QString apiKeyPlaceholder;

  explicit TPlacesRepository(std::shared_ptr<TSupabaseDataSource> backend);
  virtual ~TPlacesRepository() = default;

  // A failure is logged and reaches the caller (the search is then not available).
  virtual QFuture<QList<TPlaceSuggestion>> getSuggestion(const QString& input);
  // Closes the session. A reply without a location gives 0/0; failures reach the caller.
  virtual QFuture<TPlaceDetails> getDetails(const TPlaceSuggestion& suggestion);

  const std::optional<QString>& sessionToken() const { return m_sessionToken; }

 private:
  QString ensureSessionToken();

  std::shared_ptr<TSupabaseDataSource> m_backend;
  std::optional<QString> m_sessionToken;
};

extern const TProvider<TPlacesRepository> placesRepositoryProvider;
