// The settings screens the shell's routes show, and the links through which they reach outside the feature.
#pragma once

#include "features/settings/ui/account/account_settings.page.h"
#include "features/settings/ui/ai_chat/ai_chat_settings.page.h"
#include "features/settings/ui/configuration/calculation_settings.page.h"
#include "features/settings/ui/configuration/configuration_settings.page.h"
#include "features/settings/ui/configuration/orbs_weights_settings.page.h"
#include "features/settings/ui/configuration/visibility_settings.page.h"
#include "features/settings/ui/help/help_settings.page.h"
#include "features/settings/ui/settings.page.h"
#include "features/settings/ui/settings_links.h"
#include "features/settings/ui/theme/color_picker.page.h"
#include "features/settings/ui/theme/colors_settings.page.h"
#include "features/settings/ui/theme/graphics_settings.page.h"
#include "features/settings/ui/theme/theme_settings.page.h"
