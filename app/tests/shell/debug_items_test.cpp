// The debug-items switch: on until turned off, and the choice is kept.
#include <gtest/gtest.h>

#include "core/app_settings/debug_items.notifier.h"
#include "support/test_services.h"
#include "support/test_support.h"

namespace {

TEST(DebugItems, OnUntilTurnedOffAndTheChoiceIsKept) {
  TTempDataDir dir;
  TLocalServices services = buildLocalServices(plainLocalServices(), false);
  TDebugItemsEnabledNotifier items(services.appSettings);
  EXPECT_TRUE(items.state());
  items.toggle();
  EXPECT_FALSE(items.state());
  ASSERT_TRUE(waitUntil([&] { return !services.appSettings->getDebugItemsEnabled(); }));
  EXPECT_FALSE(TDebugItemsEnabledNotifier(services.appSettings).state());
}

}  // namespace
