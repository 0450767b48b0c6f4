// The only reader and writer of the local tables "chats" and "messages" and the only caller of the backend
// assistant. Titles and message contents are stored sealed; nothing private reaches the log.
#pragma once

#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <memory>
#include <optional>

#include "core/providers/service_container.h"
#include "data/database/sql.data_source.h"
#include "features/chat/data/chat.model.h"

class TAssistantDataSource;
class TEncryptionService;

class TChatRepository : public QObject {
  Q_OBJECT
 public:
  static constexpr int chatListLimit = 20;
  static constexpr int historyLimit = 50;

  TChatRepository(std::shared_ptr<TSQLDataSource> db, std::shared_ptr<TAssistantDataSource> assistant,
                  std::shared_ptr<TEncryptionService> encryption, QObject* parent = nullptr);

  // Fails without a signed-in account (a guest's all-zero id counts as none).
  QFuture<TChat> createNewChat(const QString& horoscopeId, const QString& horoscopeType,
                               const std::optional<QDateTime>& transitTime, bool isTemporary);
  // The horoscope's chats with at least one message, most recently active first. A title that does not open
  // reads as a placeholder.
  QFuture<QList<TChat>> getChatList(const QString& horoscopeId);
  // Fires after every change to the horoscope's chats or their messages, also those the sync stream delivers.
  std::unique_ptr<TRowsWatch> watchChatList(const QString& horoscopeId);
  // The chat's newest messages, oldest first.
  QFuture<QList<TChatMessage>> getConversationHistory(const QString& chatId);
  // Fires after every change to the chat's messages, also those the sync stream delivers.
  std::unique_ptr<TRowsWatch> watchConversation(const QString& chatId);
  QFuture<void> addMessage(const TChatMessage& message);
  QFuture<void> updateChatTitle(const QString& chatId, const QString& title);
  // False also when the database fails.
  QFuture<bool> chatExists(const QString& chatId);
  // The chat and its messages, in one transaction.
  QFuture<void> deleteChat(const QString& chatId);
  // The current user's chats with their messages; with a horoscope id only the chats of that horoscope.
  QFuture<void> deleteAllUserChats(const std::optional<QString>& horoscopeId = std::nullopt);
  QFuture<TChatResponse> sendMessage(const TChatRequest& request);
  QFuture<TChatResponse> sendMessageWithToolData(const TChatRequest& request, const QJsonObject& chartPayload);
  // None when the backend gives none or fails.
  QFuture<std::optional<QString>> generateChatTitle(const QString& chatId);

 private:
  QFuture<TChatResponse> callAgent(const TChatRequest& request, const QString& failurePrefix);
  QFuture<TChat> readChat(const TRow& row);

  std::shared_ptr<TSQLDataSource> m_db;
  std::shared_ptr<TAssistantDataSource> m_assistant;
  std::shared_ptr<TEncryptionService> m_encryption;
};

extern const TProvider<TChatRepository> chatRepositoryProvider;
