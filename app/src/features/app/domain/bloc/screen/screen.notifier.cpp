/*
 * Defines the provider that creates the shared ScreenNotifier in its default state.
 */
#include "features/app/domain/bloc/screen/screen.notifier.h"

const TProvider<ScreenNotifier> screenProvider{
    "screenProvider", [](TServiceContainer&) { return std::make_shared<ScreenNotifier>(); }};
