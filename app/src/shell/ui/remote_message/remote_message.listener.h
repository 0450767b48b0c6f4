// Shows the announcement the remote-message notifier picked and reports it closed.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class RemoteMessageNotifier;

class TRemoteMessageListener : public QObject {
  Q_OBJECT
 public:
  TRemoteMessageListener(QWidget* context, RemoteMessageNotifier* messages);

 private:
  void onState();

  QPointer<QWidget> m_context;
  RemoteMessageNotifier* m_messages;
};
