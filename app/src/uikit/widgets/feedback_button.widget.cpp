/*
 * Keeps one callback for the whole process: showFeedback() calls whichever was set last, with the
 * clicked button as context, and setting an empty function makes it do nothing again.
 */
#include "uikit/widgets/feedback_button.widget.h"

namespace {
std::function<void(QWidget*)>& showFeedbackSlot() {
  static std::function<void(QWidget*)> show;
  return show;
}
}  // namespace

void showFeedback(QWidget* context) {
  if (showFeedbackSlot()) showFeedbackSlot()(context);
}

void setShowFeedback(std::function<void(QWidget* context)> show) { showFeedbackSlot() = std::move(show); }

TFeedbackButton::TFeedbackButton(QWidget* parent)
    : TIconButton(TIcon::feedback, TUserFeedbackStrings::feedback, 24, 8, parent) {
  setObjectName(QStringLiteral("TFeedbackButton"));
  connect(this, &QAbstractButton::clicked, this, [this] { showFeedback(this); });
}
