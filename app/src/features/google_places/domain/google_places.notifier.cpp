/*
 * Drives the place search from edits to a finished pick. An edit restarts the debounce timer,
 * whose timeout sends the newest text to the repository, and the reply becomes the new state. A
 * pick cancels the waiting search and asks for the details of one entry of the current state. Both
 * paths compare the request number they started with to m_request before they publish anything.
 */
#include "features/google_places/domain/google_places.notifier.h"

#include "core/errors/error.service.h"
#include "core/utils/async.h"

GooglePlacesNotifier::GooglePlacesNotifier(std::shared_ptr<TPlacesRepository> repository,
                                           std::shared_ptr<TErrorService> errorService, QObject* parent)
    : TNotifier(TGooglePlacesState::initial(), parent),
      m_placesRepository(std::move(repository)),
      m_err(std::move(errorService)) {
  m_debounce.setSingleShot(true);
  m_debounce.setInterval(debounceMs);
  // Text and number are read when the timer fires, not when it is connected, so the search gets
  // the values of the last edit.
  connect(&m_debounce, &TTimer::timeout, this, [this] { search(m_pendingText, m_request); });
}

GooglePlacesNotifier::~GooglePlacesNotifier() { m_debounce.stop(); }

void GooglePlacesNotifier::onChanged(const QString& text) {
  m_debounce.stop();
  // Counted before the blank check, so clearing the field also invalidates a search still under
  // way, whose reply would otherwise refill the list.
  ++m_request;
  if (text.trimmed().isEmpty()) {
    setState(TGooglePlacesState::initial());
    return;
  }
  m_pendingText = text;
  // A new search is a new chance: its failure is told again.
  if (state().unavailable) {
    TGooglePlacesState next = state();
    next.unavailable = false;
    setState(next);
  }
  m_debounce.start();
}

void GooglePlacesNotifier::search(const QString& text, quint64 request) {
  QPointer<GooglePlacesNotifier> self(this);
  // The repository has logged a failure; the field tells the user, so no message goes to the bus.
  continueWhileAlive(guarded<QList<TPlaceSuggestion>>([this, &text] { return m_placesRepository->getSuggestion(text); }), this,
                     [self, request](QFuture<QList<TPlaceSuggestion>> done) {
        if (!self || request != self->m_request) return;
        try {
          // result() rethrows the exception of a failed future, which leads to the catch below and
          // its unavailable state.
          self->setState({done.result(), std::nullopt, false, false});
        } catch (...) {
          self->setState({{}, std::nullopt, false, true});
        }
      });
}

QFuture<void> GooglePlacesNotifier::onSelected(int index) {
  m_debounce.stop();
  // An edit made while the details are loading raises the number again, and the pick is then
  // dropped.
  const quint64 request = ++m_request;
  QPointer<GooglePlacesNotifier> self(this);
  return continueWhileAlive(m_err
      ->tryCallAsync([this, index] {
        const auto& suggestions = state().suggestions;
        // Checked inside the call, so a bad index takes the same error path as a failed request.
        if (index < 0 || index >= suggestions.size()) throw std::out_of_range("no suggestion at that position");
        return m_placesRepository->getDetails(suggestions.at(index));
      }), this, [self, request](const std::optional<TPlaceDetails>& details) {
        // Without details the state stays as it is, so the suggestions remain available for
        // another pick.
        if (!self || !details || request != self->m_request) return;
        self->setState(TGooglePlacesState::pick(*details));
      });
}

const TProvider<GooglePlacesNotifier> googlePlacesProvider{
    "googlePlacesProvider", [](TServiceContainer& c) {
      return std::make_shared<GooglePlacesNotifier>(c.readShared(placesRepositoryProvider), c.readShared(errorServiceProvider));
    }};
