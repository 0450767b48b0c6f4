// Texts of the update-required page, the update dialog, the notice of a downloaded desktop update and the
// update rows of the settings.
#pragma once

#include "core/locale/translatable.h"

// One row per text: its identifier, the English wording, then the German. The list takes X as a
// parameter, so whichever three-argument macro is passed in is applied to each row. Placeholders
// such as {date} and {version} must be spelled alike in both languages, or a replacement would
// miss one of them. Adjacent literals join into one text, which is why the split descriptions keep
// a space before the closing quote. Each line but the last needs its trailing backslash, and a
// line comment inside the list would swallow the rows after it.
#define T_APP_UPDATE_STRINGS(X)                                                                                  \
  X(update_required, "Update required", "Update erforderlich")                                                   \
  X(update_required_description, "A newer version is required to continue.",                                     \
    "Eine neuere Version ist erforderlich, um fortzufahren.")                                                    \
  X(open_store, "Open Store", "Store öffnen")                                                                    \
  X(update_available, "Update available", "Update verfügbar")                                                    \
  X(app_must_be_updated_by, "This app must be updated by {date} to continue to work.",                           \
    "Diese App muss bis {date} aktualisiert werden, um weiter zu funktionieren.")                                \
  X(newer_version_available, "A newer version is available.", "Eine neuere Version ist verfügbar.")              \
  X(tap_update_to_open_store, "Tap Update to open the store.", "Tippe auf Update, um den Store zu öffnen.")       \
  X(later, "Later", "Später")                                                                                    \
  X(update, "Update", "Update")                                                                                  \
  X(update_ready, "Meridova {version} is ready to install", "Meridova {version} ist bereit zur Installation")     \
  X(update_ready_description,                                                                                    \
    "The update has been downloaded and its signature checked. Open its folder to install it with your "          \
    "system's package manager.",                                                                                 \
    "Das Update wurde heruntergeladen und seine Signatur geprüft. Öffne seinen Ordner, um es mit der "             \
    "Paketverwaltung deines Systems zu installieren.")                                                           \
  X(show_package, "Show package", "Paket zeigen")                                                                \
  X(no_store_page, "No store page is set up for this app yet.",                                                  \
    "Für diese App ist noch keine Store-Seite eingerichtet.")

// Hands the whole list to the declaring macro under the name TAppUpdateStrings, so a new row above
// reaches it without a change here.
T_DECLARE_STRINGS(TAppUpdateStrings, T_APP_UPDATE_STRINGS)
