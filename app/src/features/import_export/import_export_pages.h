// The import, export and share screens the shell's routes show, with their dialogs and texts.
#pragma once

#include "features/import_export/import_export.h"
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
