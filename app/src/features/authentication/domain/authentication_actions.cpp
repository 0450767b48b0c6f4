#include "features/authentication/domain/authentication_actions.h"

#include <stdexcept>

// Stand-in until the session's state holder offers sign-in, registration and guest mode.
const TProvider<TAuthenticationActions> authenticationActionsProvider{
    "authenticationActionsProvider", [](TServiceContainer&) -> std::shared_ptr<TAuthenticationActions> {
      throw std::runtime_error("The session's state holder is not available yet");
    }};
