// What other features and the shell may use of the assistant chat: its records, storage, state holders and
// the registration of its side-panel pages.
#pragma once

#include "features/chat/data/chat.model.h"
#include "features/chat/data/chat.repository.h"
#include "features/chat/domain/bloc/chat.notifier.h"
#include "features/chat/domain/bloc/chat_view.notifier.h"
#include "features/chat/domain/chat.strings.h"
#include "features/chat/ui/chat.view.h"
