// The feedback entry of the app bar and the rail. The overlay it opens belongs to the shell, which installs
// it at start; without one the entry does nothing.
#pragma once

#include <functional>

#include "core/locale/translatable.h"
#include "uikit/widgets/icon_button.widget.h"

#define T_USER_FEEDBACK_STRINGS(X)                                                               \
  X(feedback, "Feedback", "Feedback")                                                             \
  X(please_type_in_something, "Please type in something", "Bitte gib etwas ein")                  \
  X(what_should_be_improved, "What should be improved?", "Was sollte verbessert werden?")         \
  X(send, "Send", "Senden")                                                                       \
  X(contact, "Contact", "Kontakt")                                                                \
  X(may_we_contact_you, "May we contact you for follow-up questions?",                            \
    "Dürfen wir dich für Rückfragen kontaktieren?")

T_DECLARE_STRINGS(TUserFeedbackStrings, T_USER_FEEDBACK_STRINGS)

// Opens the feedback overlay over the window of `context` and returns at once.
void showFeedback(QWidget* context);
void setShowFeedback(std::function<void(QWidget* context)> show);

class TFeedbackButton : public TIconButton {
  Q_OBJECT
 public:
  explicit TFeedbackButton(QWidget* parent = nullptr);
};
