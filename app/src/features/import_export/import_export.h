// What other features and the shell may use of this one: the AAF record and its field conversions, the AAF
// export, the horoscope import's state holder and page, the share links with their dialogs, the configuration
// and theme imports and share pages, and the horoscope share and export page with its route.
#pragma once

#include "features/import_export/data/aaf_data.model.h"
#include "features/import_export/data/aaf_record.model.h"
#include "features/import_export/domain/aaf_export.h"
#include "features/import_export/domain/bloc/import_horoscopes.notifier.h"
#include "features/import_export/domain/bloc/import_settings.notifier.h"
#include "features/import_export/domain/share_links.h"
#include "features/import_export/import_export.routes.h"
#include "features/import_export/ui/aaf_export.h"
#include "features/import_export/ui/import_horoscopes.page.h"
#include "features/import_export/ui/import_horoscopes_view.strings.h"
#include "features/import_export/ui/import_settings.page.h"
#include "features/import_export/ui/import_settings_view.strings.h"
#include "features/import_export/ui/settings_share_export.page.h"
#include "features/import_export/ui/settings_share_export.strings.h"
#include "features/import_export/ui/share_export.page.h"
#include "features/import_export/ui/share_export_view.strings.h"
#include "features/import_export/ui/share_link.dialogs.h"
