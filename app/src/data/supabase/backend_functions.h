// The backend's server functions for the account's requests by e-mail link, the assistant and the feedback,
// called through the backend client. Without a client every call fails with TUnsupportedOperation.
#pragma once

#include "core/providers/service_container.h"
#include "data/database/account.data_source.h"
#include "data/database/functions.data_source.h"
#include "data/supabase/supabase.data_source.h"

#include <memory>

class TBackendFunctions : public TAccountDataSource, public TAssistantDataSource, public TFeedbackDataSource {
 public:
  explicit TBackendFunctions(std::shared_ptr<TSupabaseDataSource> client);

  QFuture<void> requestPasswordReset(const std::optional<QString>& email = std::nullopt) override;
  QFuture<void> resetPassword(const QString& token, const QString& newPassword) override;
  QFuture<void> requestEmailChange() override;
  QFuture<void> requestEmailChangeVerification(const QString& token, const QString& newEmail) override;
  QFuture<void> completeEmailChange(const QString& token) override;
  QFuture<void> requestAccountDeletion() override;
  QFuture<void> completeAccountDeletion(const QString& token) override;

  QFuture<QJsonObject> generateChatTitle(const QString& chatId) override;
  QFuture<QJsonObject> callChatAgent(const QJsonObject& request) override;

  QFuture<void> sendFeedback(const QString& feedbackText, const QByteArray& screenshot) override;

 private:
  TSupabaseDataSource& client() const;

  std::shared_ptr<TSupabaseDataSource> m_client;
};

// Over the backend client of the container; a container whose client is null gets functions that refuse.
extern const TProvider<TBackendFunctions> backendFunctionsProvider;
