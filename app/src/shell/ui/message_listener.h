// Shows each new user message: a snack bar (queued, one at a time; the message stays current until its snack
// bar has closed) or a toast (which closes the snack bar on screen).
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class MessageNotifier;
class TMessageToast;

class TMessageListener : public QObject {
  Q_OBJECT
 public:
  TMessageListener(QWidget* context, MessageNotifier* messages = nullptr, TMessageToast* toasts = nullptr);

 private:
  void show();

  QPointer<QWidget> m_context;
  MessageNotifier* m_messages;
  TMessageToast* m_toasts;
};
