// What other features and the shell may use of the assistant chat: its records, storage and state holder.
#pragma once

#include "features/chat/data/chat.model.h"
#include "features/chat/data/chat.repository.h"
#include "features/chat/domain/bloc/chat.notifier.h"
#include "features/chat/domain/chat.strings.h"
