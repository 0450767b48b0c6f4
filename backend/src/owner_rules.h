// Rules for a user's own writes that the owner column alone does not express.
#pragma once

#include <QVariantMap>

class TBackend;
struct TCaller;

// A settings row of a configuration or theme stays under a configuration or theme of its own owner: nobody
// plants rows into what another user shares by link.
void checkConfigurationSettingWrite(TBackend& backend, const TCaller& caller, const QVariantMap* before, const QVariantMap* after);
void checkThemeSettingWrite(TBackend& backend, const TCaller& caller, const QVariantMap* before, const QVariantMap* after);

// A chat id belongs to whoever first used it with the assistant: nobody else makes a chat row with it.
void checkChatWrite(TBackend& backend, const TCaller& caller, const QVariantMap* before, const QVariantMap* after);
