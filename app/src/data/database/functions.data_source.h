// Server functions beside the account's: the assistant and the feedback. The backend's functions implement them.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QJsonObject>
#include <QString>

class TAssistantDataSource {
 public:
  virtual ~TAssistantDataSource() = default;

  virtual QFuture<QJsonObject> generateChatTitle(const QString& chatId) = 0;
  // One message to the backend assistant: the request's JSON goes out with the language added; the answer's
  // data comes back (a reply whose "success" is not true fails).
  virtual QFuture<QJsonObject> callChatAgent(const QJsonObject& request) = 0;
};

class TFeedbackDataSource {
 public:
  virtual ~TFeedbackDataSource() = default;

  virtual QFuture<void> sendFeedback(const QString& feedbackText, const QByteArray& screenshot) = 0;
};
