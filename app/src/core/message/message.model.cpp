/*
 * Builds two ready-made messages, both error snackbars, one with an empty text and one with a
 * fixed text.
 */
#include "core/message/message.model.h"

#include "core/errors/general_error.strings.h"

TMessage TMessage::empty() { return TMessage{TTranslatable(), TMessageLevel::error, TMessageType::snackbar}; }

TMessage TMessage::internalError() {
  return TMessage{TGeneralErrorStrings::internal, TMessageLevel::error, TMessageType::snackbar};
}
