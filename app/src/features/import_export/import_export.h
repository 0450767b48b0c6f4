// What other features may use of this one: the AAF record and its field conversions, a horoscope's AAF form,
// the AAF export's text, the share links, the state holders of the horoscope and settings imports, and the
// route arguments. The screens are for the shell (import_export_pages.h).
#pragma once

#include "features/import_export/data/aaf_data.model.h"
#include "features/import_export/data/aaf_record.model.h"
#include "features/import_export/domain/aaf_export.h"
#include "features/import_export/domain/bloc/import_horoscopes.notifier.h"
#include "features/import_export/domain/bloc/import_settings.notifier.h"
#include "features/import_export/domain/horoscope_aaf.h"
#include "features/import_export/domain/share_links.h"
#include "features/import_export/import_export.routes.h"
