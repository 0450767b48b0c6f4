// The assistant chat's state holder: sends a message and answers the assistant's request for the chart,
// marks the conversation with system messages, titles chats, loads the chat list and a chat's history (both
// following their rows as they change), starts a new conversation and deletes chats. The state starts over with another signed-in user and on reset.
#pragma once

#include <QDateTime>
#include <QFuture>
#include <QString>
#include <memory>
#include <optional>

#include "astro/chart/aspect_data.h"
#include "astro/chart/chart_data.h"
#include "astro/settings/default_configuration.h"
#include "astro/settings/horoscope_settings.h"
#include "core/providers/service_container.h"
#include "core/utils/notifier.h"
#include "features/chat/domain/bloc/chat.state.h"

class TChatRepository;
class TRowsWatch;
class TErrorService;
class TUserSettingsRepository;
class LoadingNotifier;
class AuthenticationNotifier;
struct TChartLoadedState;

// The open chart as a message is sent about it.
struct TChatChart {
  QString horoscopeId;
  QString horoscopeType;  // the type's name: "natal", "event", "transit" or "clock"
  std::optional<QDateTime> transitTime;
  TChartData chartData;
  TAspectData aspectData;
  THoroscopeConfiguration configuration = defaultHoroscopeConfiguration();
  std::optional<TChartData> transitChartData;
  std::optional<TAspectData> transitAspectData;

  // The transit parts only while the transit chart is shown.
  static TChatChart fromChart(const TChartLoadedState& chart);
};

class ChatNotifier : public TNotifier<TChatState> {
  Q_OBJECT
 public:
  struct Dependencies {
    std::shared_ptr<TChatRepository> repository;
    std::shared_ptr<TErrorService> errors;
    std::shared_ptr<TUserSettingsRepository> userSettings;  // none: chats are never temporary
    std::shared_ptr<LoadingNotifier> loading;                // optional
    std::shared_ptr<AuthenticationNotifier> authentication;  // optional: another user starts over
  };

  explicit ChatNotifier(Dependencies dependencies, QObject* parent = nullptr);
  ~ChatNotifier() override;

  // `message` arrives trimmed and not empty. Settles when the answer, or the failure line, is in.
  QFuture<void> sendMessage(const QString& message, const QString& model, const TChatChart& chart);
  QFuture<void> loadChatList(const QString& horoscopeId);
  QFuture<void> loadHistory(const TChat& chat);
  void newConversation();
  QFuture<void> deleteConversation(const TChat& chat);
  QFuture<void> deleteAllConversations(const std::optional<QString>& horoscopeId = std::nullopt);
  void reset();

 private:
  struct SendRun;
  QFuture<void> startChat(std::shared_ptr<SendRun> run);
  QFuture<void> sendInChat(std::shared_ptr<SendRun> run);
  QFuture<void> takeAnswer(std::shared_ptr<SendRun> run, const TChatResponse& answer);
  QFuture<void> takeChartAnswer(std::shared_ptr<SendRun> run, const TChatResponse& answer);
  // Shows the assistant's answer and titles the chats.
  QFuture<void> showAnswer(std::shared_ptr<SendRun> run, const TChatResponse& answer);
  TChatStatus settledStatus() const;
  QFuture<TChatMessage> addSystemMessage(const TChat& chat, const QString& code, const std::optional<QJsonObject>& data = {});
  QFuture<void> handleError(std::shared_ptr<SendRun> run);
  QFuture<void> generateChatTitles();
  // The run's conversation as it is to be shown: the state's, when it still shows that chat, with the run's
  // messages that are not in it yet; otherwise the run's own.
  QList<TChatMessage> conversationOf(const SendRun& run) const;
  void publishRun(const SendRun& run, TChatStatus status);
  bool isCurrent(const SendRun& run) const;
  void onAuthentication();
  // A watch of the repository that the holder follows, and the id it follows (a chat's or a horoscope's).
  struct TFollowedRows {
    std::unique_ptr<TRowsWatch> watch;
    QString id;
  };
  using TRowsWatchOf = std::unique_ptr<TRowsWatch> (TChatRepository::*)(const QString& id);
  // Follows the id with a watch of the repository unless it already does; each delivery refreshes the id.
  void follow(TFollowedRows& followed, const QString& id, TRowsWatchOf watchOf,
              void (ChatNotifier::*refresh)(const QString& id));
  static void unfollow(TFollowedRows& followed);
  // The shown history follows its table: messages the sync stream delivers after it was read appear. The
  // loaded chat list follows its tables too: chats and messages delivered after it was read appear.
  void refreshConversation(const QString& chatId);
  void refreshChatList(const QString& horoscopeId);

  Dependencies m_deps;
  quint64 m_generation = 0;  // a reset or another user drops what earlier sends would still publish
  int m_sendsInFlight = 0;
  std::optional<QString> m_userId;
  TFollowedRows m_conversation;
  TFollowedRows m_chatList;
};

extern const TProvider<ChatNotifier> chatProvider;
