// What other features may use of this one: the current configuration and theme, and the settings pieces other
// screens reuse.
#pragma once

#include "features/settings/data/horoscope_configuration.repository.h"
#include "features/settings/data/horoscope_theme.repository.h"
#include "features/settings/data/user_settings.repository.h"
#include "features/settings/domain/bloc/user_settings.notifier.h"
#include "features/settings/domain/bloc/horoscope_configuration.notifier.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "features/settings/ui/ai_chat/ai_chat_settings.strings.h"
#include "features/settings/ui/configuration/configuration_settings.page.h"
#include "features/settings/ui/configuration/configuration_settings.strings.h"
#include "features/settings/ui/help/help_settings.strings.h"
#include "features/settings/ui/settings.strings.h"
#include "features/settings/ui/theme/theme_settings.page.h"
#include "features/settings/ui/theme/theme_settings.strings.h"
