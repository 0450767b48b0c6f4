// The place lookup behind the location field: a search 200 ms after the last edit, the suggestions of the
// newest text only, and the pick that fetches the chosen place's coordinates.
#pragma once

#include <QList>
#include <QPointer>
#include <memory>
#include <optional>

#include "features/google_places/data/places.repository.h"
#include "core/providers/service_container.h"
#include "core/utils/notifier.h"
#include "core/utils/timer.h"

class TErrorService;

struct TGooglePlacesState {
  QList<TPlaceSuggestion> suggestions;
  std::optional<TPlaceDetails> details;
  // A completed pick (details set, no suggestions); the field hands it to the form once.
  bool selected = false;
  // The last search failed (no backend, no connection): the field says so.
  bool unavailable = false;

  static TGooglePlacesState initial() { return {}; }
  static TGooglePlacesState pick(const TPlaceDetails& details) { return {{}, details, true, false}; }
  bool isSelected() const { return selected; }

  bool operator==(const TGooglePlacesState&) const = default;
};

class GooglePlacesNotifier : public TNotifier<TGooglePlacesState> {
  Q_OBJECT
 public:
  static constexpr int debounceMs = 200;

  GooglePlacesNotifier(std::shared_ptr<TPlacesRepository> repository, std::shared_ptr<TErrorService> errorService,
                       QObject* parent = nullptr);
  ~GooglePlacesNotifier() override;

  // Schedules a search for the text; blank text clears the suggestions at once.
  void onChanged(const QString& text);
  // Fetches the place at that position of the current list and publishes the pick.
  QFuture<void> onSelected(int index);

 private:
  void search(const QString& text, quint64 request);

  std::shared_ptr<TPlacesRepository> m_placesRepository;
  std::shared_ptr<TErrorService> m_err;
  TTimer m_debounce;
  QString m_pendingText;
  // Each edit and each pick starts a new request number; a reply of an older one is dropped, so a slow answer
  // for "Ber" never replaces the suggestions for "Berlin" and no answer reopens the list after a pick.
  quint64 m_request = 0;
};

extern const TProvider<GooglePlacesNotifier> googlePlacesProvider;
