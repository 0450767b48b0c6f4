// What other features may use of this one: the session and its state holder, and the account texts other screens
// show.
#pragma once

#include "features/authentication/domain/bloc/authentication.notifier.h"
#include "features/authentication/domain/bloc/authentication.state.h"
#include "features/authentication/domain/authentication.strings.h"
