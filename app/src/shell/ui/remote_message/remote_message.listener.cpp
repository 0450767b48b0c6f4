/*
 * Turns the notifier's showDialog state into an announcement dialog and, once that dialog's future
 * finishes, hands the message back through dialogCompleted.
 */
#include "shell/ui/remote_message/remote_message.listener.h"

#include <QUrl>

#include "core/utils/app_urls.h"
#include "core/utils/async.h"
#include "shell/domain/remote_message/remote_message.notifier.h"
#include "uikit/widgets/announcement.dialog.h"

TRemoteMessageListener::TRemoteMessageListener(QWidget* context, RemoteMessageNotifier* messages)
    : QObject(context), m_context(context), m_messages(messages) {
  connect(messages, &TNotifierBase::changed, this, &TRemoteMessageListener::onState);
  onState();
}

void TRemoteMessageListener::onState() {
  const TRemoteMessageState state = m_messages->state();
  if (state.kind != TRemoteMessageState::Kind::showDialog || !state.message || !m_context) return;
  // Copied, so that the completion below names the message that was shown even if the notifier's
  // state has moved on by then.
  const TRemoteMessage message = *state.message;
  TAnnouncementDialog::Options options;
  if (state.title) options.title = TTranslatable::dynamic({{QStringLiteral("en"), *state.title}});
  options.markdown = state.body;
  if (state.callToActionLabel) options.callToActionLabel = TTranslatable::dynamic({{QStringLiteral("en"), *state.callToActionLabel}});
  // Without an address no handler is set, though a label may still be.
  if (state.callToActionUrl && !state.callToActionUrl->isEmpty()) {
    const QString url = *state.callToActionUrl;
    options.onCallToAction = [url](QWidget* dialog) {
      launchExternalURL(QUrl(url));  // only web addresses open; a failure is ignored
      TDialog::close(dialog);
    };
  }
  options.blocking = state.blocking;
  const bool blocking = state.blocking;
  // The dialog's result is ignored: closing it through the call to action or in another way
  // reports the same completion.
  continueWhileAlive(
      TDialog::show(m_context, [options] { return new TAnnouncementDialog(options); }, std::nullopt, !blocking), this,
      [this, message](QFuture<QVariant>) { m_messages->dialogCompleted(message); });
}
