// A user message: a translatable text with a level and a way of showing it.
#pragma once

#include "core/locale/translatable.h"

enum class TMessageLevel { info, warning, error };
enum class TMessageType { snackbar, toast };

struct TMessage {
  TTranslatable text;
  TMessageLevel level = TMessageLevel::error;
  TMessageType type = TMessageType::snackbar;

  bool operator==(const TMessage&) const = default;

  // Nothing to show.
  static TMessage empty();
  // "An error occurred."
  static TMessage internalError();
};

Q_DECLARE_METATYPE(TMessage)
