/*
 * Defines the provider whose factory builds a ScreenNotifier without using other services.
 */
#include "uikit/screen/screen.notifier.h"

const TProvider<ScreenNotifier> screenProvider{
    "screenProvider", [](TServiceContainer&) { return std::make_shared<ScreenNotifier>(); }};
