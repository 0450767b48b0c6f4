// A switch far down the Planets visibility list keeps the list where it was when the list is made anew
// after the change, also when the switch had the keyboard focus.
#include <gtest/gtest.h>

#include <QPointer>
#include <QScrollBar>

#include "core/app_settings/app_settings.repository.h"
#include "core/providers/core_providers.h"
#include "core/utils/timer.h"
#include "features/settings/domain/bloc/horoscope_configuration.notifier.h"
#include "features/settings/ui/configuration/configuration_screen.h"
#include "features/settings/ui/configuration/visibility_settings.page.h"
#include "settings_screens/settings_screens_fixture.h"
#include "uikit/widgets/settings_tiles.widget.h"
#include "uikit/widgets/switch.widget.h"

namespace {

TEST_F(SettingsScreens, ASwitchNearTheBottomOfThePlanetsListKeepsTheListWhereItWas) {
  ASSERT_TRUE(waitUntil([] { return configurationHolder().state().isLoaded(); }, "the configuration"));
  readProvider(appSettingsRepositoryProvider).setPlanetsVisibilityIsAdvanced(false);
  readProvider(appSettingsRepositoryProvider).setPlanetsVisibilityIsTransits(false);
  TManualClock clock;
  QWidget* window = show(new TPlanetVisibilitySettingsPage(), QSize(420, 800));
  auto* list = window->findChild<TSettingsListView*>();
  ASSERT_NE(list, nullptr);
  QScrollBar* bar = list->verticalScrollBar();
  ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 400; }, "a list longer than the window"));
  bar->setValue(bar->maximum());
  const int scrolled = bar->value();

  // The lowest switch the user sees.
  QPointer<TSwitch> lowest;
  for (TSwitch* candidate : list->widget()->findChildren<TSwitch*>()) {
    const QRect shown(candidate->mapTo(list->viewport(), QPoint(0, 0)), candidate->size());
    if (candidate->isVisibleTo(window) && list->viewport()->rect().contains(shown) &&
        (!lowest || shown.top() > lowest->mapTo(list->viewport(), QPoint(0, 0)).y()))
      lowest = candidate;
  }
  ASSERT_TRUE(lowest);
  const QString name = lowest->objectName();
  const bool before = lowest->value();
  lowest->control()->setFocus(Qt::MouseFocusReason);
  lowest->control()->click();
  clock.advance(TSwitch::kReportDelayMs);

  // The rebuilt list holds a new switch of that name with the new value.
  ASSERT_TRUE(waitUntil(
      [&] {
        if (lowest) return false;
        for (TSwitch* candidate : list->widget()->findChildren<TSwitch*>(name))
          if (candidate->isVisibleTo(window) && candidate->value() != before) return true;
        return false;
      },
      "the rebuilt list"));
  drainEvents();
  EXPECT_EQ(bar->value(), scrolled) << name.toStdString();
}

}  // namespace
