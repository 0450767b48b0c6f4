/*
 * Runs the assistant conversation and keeps the shown state: a status, the messages, the current
 * chat and the chat list. A send is a chain of futures over one shared SendRun: it creates a chat
 * if none is open, records chart markers, asks the assistant, sends the chart in a second request
 * if the answer wants it, shows the reply and then looks for missing titles. Loading a list or a
 * history also starts a row watch, whose signals read the rows again and merge them into the
 * state. A change of account raises m_generation, and sends and reads begun before it compare
 * their own number and leave the new state alone.
 */
#include "features/chat/domain/bloc/chat.notifier.h"

#include <QPointer>
#include <QSet>
#include <algorithm>

#include "astro/timezone/timezone.h"
#include "features/horoscopes/horoscopes.h"
#include "core/errors/error.service.h"
#include "core/loading/loading.notifier.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/authentication/authentication.h"
#include "features/chart/chart.h"
#include "features/chat/data/chat.repository.h"
#include "features/chat/domain/chat.strings.h"
#include "features/settings/settings.h"

namespace {

// The same key must go to startLoading and stopLoading, so both loaders take it from here.
const QString kChatListLoading = QStringLiteral("TChatLoadChatList");
const QString kChatHistoryLoading = QStringLiteral("TChatLoadHistory");
constexpr int kChatLoadingMs = 10000;

// Without a transit the key transit_time is still present and holds JSON null.
QJsonObject chatHoroscopeReference(const TChatChart& chart) {
  return {{QStringLiteral("horoscope_id"), chart.horoscopeId},
          {QStringLiteral("horoscope_type"), chart.horoscopeType},
          {QStringLiteral("transit_time"), chart.transitTime ? QJsonValue(chatTimeText(*chart.transitTime)) : QJsonValue()}};
}

// Builds the message in memory and stores nothing. The default time is taken afresh at every call,
// and a given time is converted to UTC so that messages from different sources sort together.
TChatMessage chatNewMessage(const QString& chatId, const QString& content, TChatMessageRole role,
                            const std::optional<QJsonObject>& data = {}, const QDateTime& at = QDateTime::currentDateTimeUtc()) {
  return {newChatId(), chatId, content, role, at.toUTC(), data, std::nullopt};
}

// The top-level keys whose values differ: what the log may say of a chart.
QStringList chatChangedKeys(const QJsonObject& before, const QJsonObject& after) {
  // Before {a:1, b:2} and after {b:3, c:4} give b, c, a: the first pass finds changed and added
  // keys, because a missing key reads as undefined and differs from a stored value, even from
  // null. The second pass adds the removed ones.
  QStringList keys;
  for (auto it = after.begin(); it != after.end(); ++it) {
    if (before.value(it.key()) != it.value()) keys << it.key();
  }
  for (auto it = before.begin(); it != before.end(); ++it) {
    if (!after.contains(it.key())) keys << it.key();
  }
  return keys;
}

}  // namespace

// Copies what a send needs out of the loaded chart, so that a later change of the chart on screen
// does not reach a send already under way.
TChatChart TChatChart::fromChart(const TChartLoadedState& chart) {
  TChatChart out;
  out.horoscopeId = chart.horoscope.id();
  out.horoscopeType = chart.horoscope.horoscopeType().id();
  out.chartData = chart.mainChartData;
  out.aspectData = chart.aspectData;
  out.configuration = chart.horoscopeConfiguration;
  // Both parts are required: with the secondary data or the transit horoscope missing, the transit
  // time, data and aspects all stay empty together.
  if (chart.secondaryChartData && chart.transitHoroscope) {
    const THoroscope& transit = *chart.transitHoroscope;
    // The transit horoscope's wall clock in its own zone; the device's zone when that zone is unknown.
    try {
      out.transitTime = wallClockToUtc(transit.timeStamp(), transit.timezone(), horoscopeLongitude(transit)).toQDateTime().toUTC();
    } catch (...) {
      out.transitTime = transit.timeStamp().toQDateTime().toUTC();
    }
    out.transitChartData = chart.secondaryChartData;
    out.transitAspectData = chart.transitAspectData;
  }
  return out;
}

// What one send carries from step to step. The continuations share it through a shared_ptr, so it
// lives until the last of them is gone, and steps read it instead of the state, which other sends,
// loads and refreshes may change in between.
struct ChatNotifier::SendRun {
  // The value of m_generation when the send began; isCurrent compares the two.
  quint64 generation = 0;
  QString text;
  QString model;
  TChatChart chart;
  // Empty until startChat has created the chat. The steps from sendInChat on dereference it
  // without a check.
  std::optional<TChat> chat;
  QList<TChatMessage> messages;  // the conversation as this send sees it
  QList<TChat> chats;
  // Built once in sendInChat, so the comparison with the last tool message, the second request and
  // the new tool message all use identical data.
  QJsonObject payload;
  TChatRequest request;
};

ChatNotifier::ChatNotifier(Dependencies dependencies, QObject* parent)
    : TNotifier(TChatState{}, parent), m_deps(std::move(dependencies)) {
  if (m_deps.authentication) {
    // Taken before connecting, so that a first signal for the same account does not count as a
    // change and reset the state.
    m_userId = m_deps.authentication->state().user.id;
    connect(m_deps.authentication.get(), &TNotifierBase::changed, this, &ChatNotifier::onAuthentication);
  }
}

ChatNotifier::~ChatNotifier() = default;

// The signal may come while the account stays the same; just a different user id clears the
// conversation.
void ChatNotifier::onAuthentication() {
  const QString userId = m_deps.authentication->state().user.id;
  if (m_userId == userId) return;
  m_userId = userId;
  reset();
}

// Raising the generation cuts off sends and reads still under way. The counter can go to zero
// because such a send no longer lowers it: a send begun in generation 3 finds 4 when it ends and
// leaves the count of the new account's sends untouched.
void ChatNotifier::reset() {
  unfollow(m_conversation);
  unfollow(m_chatList);
  ++m_generation;
  m_sendsInFlight = 0;
  setState(TChatState{});
}

bool ChatNotifier::isCurrent(const SendRun& run) const { return run.generation == m_generation; }

// Gives the messages to show for this send. If the state shows another chat or none, as with a
// chat just created, these are the run's own.
QList<TChatMessage> ChatNotifier::conversationOf(const SendRun& run) const {
  if (!state().currentChat || !run.chat || state().currentChat->id != run.chat->id) return run.messages;
  // Another send of the same chat may have added its own messages meanwhile: none of them is lost.
  QList<TChatMessage> shown = state().messages;
  // The shown messages keep their places and the run's missing ones go to the end: shown 1, 2, 5
  // and run 1, 2, 3 give 1, 2, 5, 3. The ids prevent duplicates; sorting by time is left to
  // refreshConversation.
  QSet<QString> ids;
  for (const TChatMessage& message : shown) ids.insert(message.id);
  for (const TChatMessage& message : run.messages) {
    if (!ids.contains(message.id)) shown << message;
  }
  return shown;
}

// Takes the chat list from the state and not from the run, whose copy dates from the start of the
// send and would undo later refreshes or new titles.
void ChatNotifier::publishRun(const SendRun& run, TChatStatus status) {
  setState({status, conversationOf(run), run.chat, state().chats});
}

// Chat, messages and list are copied before anything asynchronous starts, so the send builds on
// the conversation the user saw when sending.
QFuture<void> ChatNotifier::sendMessage(const QString& message, const QString& model, const TChatChart& chart) {
  auto run = std::make_shared<SendRun>();
  run->generation = m_generation;
  run->text = message;
  run->model = model;
  run->chart = chart;
  run->chat = state().currentChat;
  run->messages = state().messages;
  run->chats = state().chats;
  // Counts this send until its whole chain has ended, titles included. While a send is settling
  // its own entry is therefore still in the count, which is why the checks compare with 1 and not
  // with 0.
  ++m_sendsInFlight;
  QFuture<bool> sent = m_deps.errors->tryCallAsync(
      [this, run] { return run->chat ? sendInChat(run) : startChat(run); },
      // The error service's continuation outlives the holder: it must not call one that went.
      {.onError = [self = QPointer<ChatNotifier>(this), run](const std::exception_ptr&, const QString&) {
         if (!self) return;
         ChatNotifier& holder = *self;
         // A failed send does not stay "thinking".
         if (holder.isCurrent(*run) && holder.state().status == TChatStatus::sending && holder.m_sendsInFlight <= 1)
           holder.setState({TChatStatus::loaded, holder.state().messages, holder.state().currentChat, holder.state().chats});
       },
       .reportToSentry = true});
  // Takes the future rather than its value, so the count also goes down after a failure. The
  // generation check keeps a send from before a reset from lowering the new count.
  return continueWhileAlive(sent, this, [this, run](QFuture<bool>) {
    if (isCurrent(*run) && m_sendsInFlight > 0) --m_sendsInFlight;
  });
}

// The order matters: the settings decide whether the chat is temporary, the chat must exist before
// a message can refer to its id, and the opening marker is written before the user's first
// question. A failure here does not pass through handleError, which needs a chat to write to; it
// reaches the onError of sendMessage.
QFuture<void> ChatNotifier::startChat(std::shared_ptr<SendRun> run) {
  // Without a settings repository the chat is not temporary.
  QFuture<bool> temporary = readyFuture(false);
  if (m_deps.userSettings) {
    temporary = continueWhileAlive(guarded<TUserSettings>([&] { return m_deps.userSettings->getOrCreateForCurrentUser(); }), this,
                                   [](QFuture<TUserSettings> done) {
                                     if (errorOf(done)) return false;  // unknown settings keep the chat
                                     // History switched off means a temporary chat:
                                     // aiChatHistoryEnabled false gives isTemporary true.
                                     return !done.result().aiChatHistoryEnabled;
                                   });
  }
  auto created = continueWhileAlive(temporary, this, [this, run](bool isTemporary) {
                   return m_deps.repository->createNewChat(run->chart.horoscopeId, run->chart.horoscopeType,
                                                           run->chart.transitTime, isTemporary);
                 }).unwrap();
  auto marked = continueWhileAlive(created, this, [this, run](const TChat& chat) {
                  // From here on the run has a chat. It is added to the run's list as well,
                  // because the state does not know it yet; sendInChat publishes both.
                  run->chat = chat;
                  run->chats << chat;
                  return addSystemMessage(chat, QLatin1String(kChartOpenedCode), chatHoroscopeReference(run->chart));
                }).unwrap();
  return continueWhileAlive(marked, this, [this, run](const TChatMessage& opened) {
           run->messages << opened;
           return sendInChat(run);
         }).unwrap();
}

QFuture<void> ChatNotifier::sendInChat(std::shared_ptr<SendRun> run) {
  // The account may have changed while the chat was being created. Stopping here means no question
  // goes out for the earlier account.
  if (!isCurrent(*run)) return readyFuture();
  // Uses the run's list, since it holds a chat just created by startChat; later steps use the list
  // in the state.
  setState({TChatStatus::sending, conversationOf(*run), run->chat, run->chats});
  run->payload = buildChartPayload(run->chart.configuration, run->chart.chartData, run->chart.aspectData,
                                   run->chart.transitChartData, run->chart.transitAspectData);
  QFuture<void> marked = readyFuture();
  // Points into run->messages, so it must not be used after something is appended there. The loop
  // runs to the end to keep the newest tool message. If there is none, the assistant has not been
  // given a chart in this conversation and no change marker is needed.
  const TChatMessage* lastTool = nullptr;
  for (const TChatMessage& message : run->messages) {
    if (message.role == TChatMessageRole::tool && message.content == QLatin1String(kChartDataToolName)) lastTool = &message;
  }
  // The assistant is told when the chart differs from what it last received (or from what nobody can tell
  // any more, for a tool message read back without its data).
  if (lastTool && lastTool->data != run->payload) {
    // A tool message without data differs from the payload too; it is compared as an empty object,
    // so the log names all keys of the payload.
    logger().domain().d(QStringLiteral("Chart data changed in: ") +
                        chatChangedKeys(lastTool->data.value_or(QJsonObject()), run->payload).join(QStringLiteral(", ")));
    // The marker is stored and appended before the question, so the conversation reads in the
    // order chart changed, then question.
    marked = continueWhileAlive(addSystemMessage(*run->chat, QLatin1String(kChartChangedCode), chatHoroscopeReference(run->chart)), this,
                                [run](const TChatMessage& changed) { run->messages << changed; });
  }
  // Waits for the marker, or goes on from a finished future when the chart is unchanged.
  auto asked = continueWhileAlive(marked, this, [this, run] {
                 // The question is shown before the request goes out, so the user sees it while
                 // waiting. It is not passed to addMessage here; just system messages are.
                 run->messages << chatNewMessage(run->chat->id, run->text, TChatMessageRole::user);
                 if (isCurrent(*run)) setState({TChatStatus::sending, conversationOf(*run), run->chat, state().chats});
                 // Kept in the run because takeAnswer sends the same request again together with
                 // the chart.
                 run->request = TChatRequest{run->text, run->chat->id, run->model, std::nullopt};
                 return m_deps.repository->sendMessage(run->request);
               }).unwrap();
  // Receives the future itself, so that a failed request can be turned into a system message by
  // handleError instead of ending the chain as an error.
  return continueWhileAlive(asked, this, [this, run](QFuture<TChatResponse> done) -> QFuture<void> {
           if (errorOf(done)) return handleError(run);
           return takeAnswer(run, done.result());
         }).unwrap();
}

// The user can delete the chat while the assistant is working. Deleting does not raise
// m_generation, so the existence check is what keeps a late answer from bringing a deleted chat
// back on screen.
QFuture<void> ChatNotifier::takeAnswer(std::shared_ptr<SendRun> run, const TChatResponse& answer) {
  const QString chatId = run->chat->id;
  return continueWhileAlive(m_deps.repository->chatExists(chatId), this, [this, run, answer, chatId](bool exists) -> QFuture<void> {
           if (!exists) {
             logger().domain().w(QStringLiteral("Chat was deleted while waiting for AI response. Ignoring response for chat: ") + chatId);
             return readyFuture();
           }
           // The assistant has asked for the chart instead of answering. The request is repeated
           // once with the payload; takeChartAnswer shows whatever comes back and does not look at
           // asksForChartData again.
           if (answer.asksForChartData()) {
             auto second = m_deps.repository->sendMessageWithToolData(run->request, run->payload);
             return continueWhileAlive(second, this, [this, run](QFuture<TChatResponse> done) -> QFuture<void> {
                      if (errorOf(done)) return handleError(run);
                      return takeChartAnswer(run, done.result());
                    }).unwrap();
           }
           return continueWhileAlive(m_deps.repository->chatExists(chatId), this, [this, run, answer, chatId](bool stillThere) {
                    if (!stillThere) {
                      logger().domain().w(QStringLiteral("Chat was deleted before creating assistant message. Ignoring for chat: ") + chatId);
                      return readyFuture();
                    }
                    return showAnswer(run, answer);
                  }).unwrap();
         }).unwrap();
}

QFuture<void> ChatNotifier::takeChartAnswer(std::shared_ptr<SendRun> run, const TChatResponse& answer) {
  const QString chatId = run->chat->id;
  return continueWhileAlive(m_deps.repository->chatExists(chatId), this, [this, run, answer, chatId](bool exists) {
           if (!exists) {
             logger().domain().w(QStringLiteral("Chat was deleted before processing final AI response. Ignoring for chat: ") + chatId);
             return readyFuture();
           }
           // Placed before the answer and carrying the payload as its data: the next send looks
           // for this message to tell whether the chart has changed. It is added after the second
           // request succeeded, so a failed one does not count as a chart received.
           run->messages << chatNewMessage(answer.chatId, QLatin1String(kChartDataToolName), TChatMessageRole::tool, run->payload);
           return showAnswer(run, answer);
         }).unwrap();
}

// The answer keeps its own timestamp rather than the local time. Missing usage is written as JSON
// null.
QFuture<void> ChatNotifier::showAnswer(std::shared_ptr<SendRun> run, const TChatResponse& answer) {
  run->messages << chatNewMessage(answer.chatId, answer.message, TChatMessageRole::assistant,
                                  QJsonObject{{QStringLiteral("usage"), answer.usage ? QJsonValue(answer.usage->toJson()) : QJsonValue()},
                                              {QStringLiteral("provider"), answer.provider}},
                                  answer.timestamp);
  if (!isCurrent(*run)) return readyFuture();
  // Publishing comes first: the answer is visible while titles are being made, and
  // generateChatTitles counts the messages in the state, which must already include it.
  publishRun(*run, settledStatus());
  return generateChatTitles();
}

TChatStatus ChatNotifier::settledStatus() const {
  // Another send still waits for its answer: the conversation goes on "thinking".
  return m_sendsInFlight > 1 ? TChatStatus::sending : TChatStatus::loaded;
}

// Gives back the very message it passed to addMessage, id and time included, once that call is
// done. Callers append this object, so the id shown is the id handed to the repository and later
// merges can match the two.
QFuture<TChatMessage> ChatNotifier::addSystemMessage(const TChat& chat, const QString& code, const std::optional<QJsonObject>& data) {
  const TChatMessage message = chatNewMessage(chat.id, code, TChatMessageRole::system, data);
  return continueWhileAlive(m_deps.repository->addMessage(message), this, [message] { return message; });
}

// Turns a failed request into a system message in the conversation. The chain then ends normally,
// so the onError of sendMessage does not run for it. In a chat that was deleted meanwhile nothing
// is written.
QFuture<void> ChatNotifier::handleError(std::shared_ptr<SendRun> run) {
  const QString chatId = run->chat->id;
  return continueWhileAlive(m_deps.repository->chatExists(chatId), this, [this, run, chatId](bool exists) {
           if (!exists) {
             logger().domain().w(QStringLiteral("Chat was deleted before handling error. Skipping error message for chat: ") + chatId);
             return readyFuture();
           }
           return continueWhileAlive(addSystemMessage(*run->chat, QLatin1String(kChatFailureCode)), this, [this, run](const TChatMessage& failure) {
             run->messages << failure;
             // The failure is stored even after an account change but is then not shown.
             if (isCurrent(*run)) publishRun(*run, settledStatus());
           });
         }).unwrap();
}

// Goes through the chats one after another and collects new titles, then puts them into the state
// in one step. In the step function true means go on with the next index and false, returned past
// the end, means stop.
QFuture<void> ChatNotifier::generateChatTitles() {
  struct Titling {
    quint64 generation;
    QList<TChat> chats;
    QHash<QString, TChat> retitled;
  };
  // A copy of the list, so that the index keeps pointing at the same chats when the state changes
  // between two steps.
  auto titling = std::make_shared<Titling>(Titling{m_generation, state().chats, {}});
  const std::optional<QString> currentId = state().currentChat ? std::optional(state().currentChat->id) : std::nullopt;
  const qsizetype shownMessages = state().messages.size();
  auto done = repeatWhileAlive(this, [this, titling, currentId, shownMessages](int index) -> QFuture<bool> {
    if (index >= titling->chats.size()) return readyFuture(false);
    const TChat chat = titling->chats.at(index);
    // Applies to the open chat. A new chat whose first answer needed no chart has 3 messages, the
    // opening marker, the question and the answer, and waits. With the chart the tool message
    // makes 4 and a title is asked for.
    if (chat.id == currentId && shownMessages < 4) {
      logger().domain().d(QStringLiteral("Skipping chat title generation for chat: ") + chat.id +
                          QStringLiteral(" because it has less than 4 messages"));
      return readyFuture(true);
    }
    if (!chat.title.isEmpty()) return readyFuture(true);
    return continueWhileAlive(m_deps.repository->generateChatTitle(chat.id), this,
                              [this, titling, chat](const std::optional<QString>& title) -> QFuture<bool> {
                                // No title is not an error: the chat stays untitled and is tried
                                // again after a later answer.
                                if (!title) return readyFuture(true);
                                // The title is stored first and recorded for the state afterwards,
                                // so the screen does not show a title that failed to be saved.
                                return continueWhileAlive(m_deps.repository->updateChatTitle(chat.id, *title), this,
                                                          [titling, chat, title] {
                                                            titling->retitled.insert(chat.id, chat.copyWithTitle(*title));
                                                            return true;
                                                          });
                              })
        .unwrap();
  });
  // Takes the future so that a failure here is just logged. Otherwise a missing title would make a
  // send fail whose answer is already on screen.
  return continueWhileAlive(done, this, [this, titling](QFuture<void> finished) {
    if (const std::exception_ptr error = errorOf(finished)) {
      logger().domain().w(QStringLiteral("Failed to generate chat title: ") + errorText(error));
      return;
    }
    if (titling->generation != m_generation || titling->retitled.isEmpty()) return;
    // Starts from the list as it is now, not from the copy, because chats may have been added or
    // removed during the calls. Chats without a new title are returned unchanged by the default
    // value.
    QList<TChat> chats = state().chats;
    for (TChat& chat : chats) chat = titling->retitled.value(chat.id, chat);
    TChatState next = state().copyWithChats(chats);
    // The current chat is a separate copy of its list entry and needs the new title too.
    if (next.currentChat && titling->retitled.contains(next.currentChat->id)) next.currentChat = titling->retitled.value(next.currentChat->id);
    setState(next);
  });
}

QFuture<void> ChatNotifier::loadChatList(const QString& horoscopeId) {
  if (m_deps.loading) m_deps.loading->startLoading(kChatListLoading, kChatLoadingMs);
  const quint64 generation = m_generation;
  QFuture<bool> loaded = m_deps.errors->tryCallAsync([this, horoscopeId, generation] {
    return continueWhileAlive(m_deps.repository->getChatList(horoscopeId), this,
                              [this, generation, horoscopeId](const QList<TChat>& chats) {
                                // A read that ends after an account change neither fills the list
                                // nor starts a watch for the earlier account.
                                if (generation != m_generation) return;
                                setState(state().copyWithChats(chats));
                                logger().domain().d(
                                    QStringLiteral("AI chat list loaded: %1 chats (history access: true)").arg(chats.size()));
                                // Started after a successful read, so a list that failed to load
                                // is not followed.
                                follow(m_chatList, horoscopeId, &TChatRepository::watchChatList, &ChatNotifier::refreshChatList);
                              });
  });
  // Takes the future, so the loading indicator is also stopped after a failed read.
  return continueWhileAlive(loaded, this, [this](QFuture<bool>) {
    if (m_deps.loading) m_deps.loading->stopLoading(kChatListLoading);
  });
}

QFuture<void> ChatNotifier::loadHistory(const TChat& chat) {
  if (m_deps.loading) m_deps.loading->startLoading(kChatHistoryLoading, kChatLoadingMs);
  const quint64 generation = m_generation;
  QFuture<bool> loaded = m_deps.errors->tryCallAsync([this, chat, generation] {
    return continueWhileAlive(m_deps.repository->getConversationHistory(chat.id), this,
                              [this, chat, generation](const QList<TChatMessage>& messages) {
                                if (generation != m_generation) return;
                                // Chat and messages change in one step once the read is done;
                                // until then the previous conversation stays on screen, and after
                                // a failure it remains.
                                setState({TChatStatus::loaded, messages, chat, state().chats});
                                logger().domain().d(QStringLiteral("AI chat history loaded: %1 messages").arg(messages.size()));
                                follow(m_conversation, chat.id, &TChatRepository::watchConversation,
                                       &ChatNotifier::refreshConversation);
                              });
  });
  return continueWhileAlive(loaded, this, [this](QFuture<bool>) {
    if (m_deps.loading) m_deps.loading->stopLoading(kChatHistoryLoading);
  });
}

// Creates no chat. With no current chat in the state, the next sendMessage takes the startChat
// path. The watch ends first, since its chat is no longer shown.
void ChatNotifier::newConversation() {
  unfollow(m_conversation);
  setState({TChatStatus::loaded, {}, std::nullopt, state().chats});
}

// Shared by the chat list and the conversation; the member pointers choose which rows to watch and
// which method reads them again.
void ChatNotifier::follow(TFollowedRows& followed, const QString& id, TRowsWatchOf watchOf,
                          void (ChatNotifier::*refresh)(const QString& id)) {
  // Reloading the same list or chat keeps the running watch.
  if (followed.watch && followed.id == id) return;
  // Must come before the new id is set, because unfollow clears it.
  unfollow(followed);
  followed.id = id;
  followed.watch = (m_deps.repository.get()->*watchOf)(id);
  // The lambda has its own copy of the id: the refresh may call unfollow, which clears followed.id
  // while the call is still running.
  connect(followed.watch.get(), &TRowsWatch::rowsChanged, this, [this, refresh, id] { (this->*refresh)(id); });
}

void ChatNotifier::unfollow(TFollowedRows& followed) {
  // The watch may be the sender of the signal being handled.
  if (followed.watch) followed.watch.release()->deleteLater();
  // With the id cleared, a list read already under way fails the comparison in refreshChatList and
  // is dropped.
  followed.id.clear();
}

// Compares generation and followed id after the read, because the user may have changed account or
// moved to another horoscope's list in the meantime.
void ChatNotifier::refreshChatList(const QString& horoscopeId) {
  const quint64 generation = m_generation;
  continueWhileAlive(m_deps.repository->getChatList(horoscopeId), this,
                     [this, generation, horoscopeId](QFuture<QList<TChat>> read) {
                       // A failed read is logged by the repository; the list shown stays.
                       if (errorOf(read) || generation != m_generation || m_chatList.id != horoscopeId) return;
                       setState(state().copyWithChats(read.result()));
                     });
}

void ChatNotifier::refreshConversation(const QString& chatId) {
  // Asked twice, before the read and after it, because the user can open another chat while the
  // read runs.
  const auto shows = [this, chatId] { return state().currentChat && state().currentChat->id == chatId; };
  if (!shows()) {
    // The watch of a chat no longer on screen ends here, at its next signal.
    unfollow(m_conversation);
    return;
  }
  const quint64 generation = m_generation;
  continueWhileAlive(m_deps.repository->getConversationHistory(chatId), this,
                     [this, generation, shows](const QList<TChatMessage>& stored) {
                       if (generation != m_generation || !shows()) return;
                       // Starts from the stored rows and adds shown messages they lack. With
                       // stored rows from 10:01 to 10:05, an unstored one of 10:06 stays, while
                       // one of 10:00 goes, as it is older than the limited read reaches. This
                       // relies on the rows arriving oldest first. With no stored rows, everything
                       // shown stays.
                       QList<TChatMessage> messages = stored;
                       // What a send shows before its rows are stored stays, in time order.
                       QSet<QString> ids;
                       for (const TChatMessage& message : stored) ids.insert(message.id);
                       for (const TChatMessage& message : state().messages) {
                         if (!ids.contains(message.id) && (stored.isEmpty() || message.createdAt >= stored.first().createdAt))
                           messages << message;
                       }
                       // Stable, so messages with the same time keep their order, stored ones
                       // before the added ones.
                       std::stable_sort(messages.begin(), messages.end(),
                                        [](const TChatMessage& a, const TChatMessage& b) { return a.createdAt < b.createdAt; });
                       // Leaves the state alone when nothing differs, and keeps the status, so a
                       // refresh during a send does not end "thinking".
                       if (messages != state().messages) setState({state().status, messages, state().currentChat, state().chats});
                     });
}

// The state changes after the repository has deleted the chat, so a failed deletion leaves it on
// screen. Sends still waiting for this chat notice through chatExists.
QFuture<void> ChatNotifier::deleteConversation(const TChat& chat) {
  QFuture<bool> deleted = m_deps.errors->tryCallAsync(
      [this, chat] {
        return continueWhileAlive(m_deps.repository->deleteChat(chat.id), this, [this, chat] {
          m_deps.errors->sendInfo(TChatStrings::chat_deleted, TMessageType::toast);
          QList<TChat> chats = state().chats;
          chats.removeIf([&](const TChat& c) { return c.id == chat.id; });
          // If the deleted chat is open, the conversation is emptied as well; otherwise the open
          // one stays and just the list shrinks.
          if (state().currentChat && state().currentChat->id == chat.id)
            setState({TChatStatus::loaded, {}, std::nullopt, chats});
          else
            setState(state().copyWithChats(chats));
        });
      },
      {.reportToSentry = true});
  // Drops the success flag: callers learn when the attempt is over, not how it ended.
  return deleted.then([](bool) {});
}

QFuture<void> ChatNotifier::deleteAllConversations(const std::optional<QString>& horoscopeId) {
  QFuture<bool> deleted = m_deps.errors->tryCallAsync(
      [this, horoscopeId] {
        return continueWhileAlive(m_deps.repository->deleteAllUserChats(horoscopeId), this, [this] {
          m_deps.errors->sendInfo(TChatStrings::chats_deleted, TMessageType::toast);
          // Empties the list and the open conversation together, without comparing ids.
          setState({TChatStatus::loaded, {}, std::nullopt, {}});
        });
      },
      {.reportToSentry = true});
  return deleted.then([](bool) {});
}

// The dependencies are filled in by position, so their order must match the struct. Settings,
// loading and authentication are checked for null before use; the repository and the error service
// are used unchecked and must be present.
const TProvider<ChatNotifier> chatProvider{"chatProvider", [](TServiceContainer& c) {
  return std::make_shared<ChatNotifier>(ChatNotifier::Dependencies{
      c.readShared(chatRepositoryProvider), c.readShared(errorServiceProvider), c.readShared(userSettingsRepositoryProvider),
      c.readShared(loadingProvider), c.readShared(authenticationProvider)});
}};
