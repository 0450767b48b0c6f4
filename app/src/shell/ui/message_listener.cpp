/*
 * Follows the message notifier and puts its current message on screen, clearing it there at once
 * for a toast but only after closing for a snack bar.
 */
#include "shell/ui/message_listener.h"

#include "shell/domain/bloc/message/message.notifier.h"
#include "uikit/widgets/message_snackbar.widget.h"
#include "uikit/widgets/message_toast.widget.h"
#include "uikit/widgets/provided.h"
#include "core/utils/logger.h"

TMessageListener::TMessageListener(QWidget* context, MessageNotifier* messages, TMessageToast* toasts)
    : QObject(context),
      m_context(context),
      m_messages(&providedOr(messages, messageProvider)),
      m_toasts(&providedOr(toasts, messageToastProvider)) {
  connect(m_messages, &TNotifierBase::changed, this, &TMessageListener::show);
  // A message set before the connection sent no signal here, so the state is read once by hand.
  show();
}

void TMessageListener::show() {
  const TMessage message = m_messages->state().message;
  // Clearing a message leaves nothing to show, so a change that brings the empty message ends
  // here.
  if (message == TMessage::empty() || !m_context) return;
  const QString text = message.text.tr();
  logger().domain().d(QStringLiteral("MessageListener: ") + text);
  if (message.type == TMessageType::snackbar) {
    TSnackbar* snackbar = TMessageSnackbar::show(m_context, message.level, text);
    QPointer<TMessageListener> self(this);
    connect(snackbar, &TSnackbar::closed, this, [self] {
      if (self) self->m_messages->clear();
    });
    return;
  }
  TMessageSnackbar::hideCurrent(m_context);
  m_toasts->show(m_context, text, message.level);
  m_messages->clear();
}
