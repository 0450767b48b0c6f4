/*
 * Keeps chats and messages in the SQL database with titles, contents and data sealed, and carries
 * requests to the assistant's backend functions. Reading runs from query through decryption to the
 * records' fromJson; writing runs from encryption to the statement. The steps are chained as
 * futures, most of them bound to the repository by continueWhileAlive, and their lambdas copy what
 * they need because they run after the method has returned. Most methods log a failure and pass it
 * on, while chatExists and generateChatTitle turn it into false or none. The sealed values are
 * tied to row ids, so an id must exist before anything is encrypted for it.
 */
#include "features/chat/data/chat.repository.h"

#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "data/data_providers.h"
#include "data/database/functions.data_source.h"
#include "data/database/sql.data_source.h"
#include "data/powersync/powersync.data_source.h"
#include "data/security/domain/encryption.service.h"
#include "data/supabase/backend_functions.h"
#include "features/chat/domain/chat.strings.h"

namespace {

// The INSERT in createNewChat has nine placeholders and lists its values in exactly this order, so
// a column added or moved here must be changed there too. The same list feeds the SELECTs whose
// rows go to readChat, which needs the fields that TChat::fromJson requires.
const QString kChatColumns = QStringLiteral(
    "id, user_id, initial_horoscope_id, initial_horoscope_type, title_enc, last_active_at, created_at, "
    "initial_transit_time, is_temporary");

// The chats a horoscope's list shows: those with at least one message.
const QString kChatListCondition = QStringLiteral(
    "initial_horoscope_id = ? AND EXISTS (SELECT 1 FROM messages m WHERE m.chat_id = chats.id)");

// Logs a failure of the operation with its prefix on the data channel and passes it on.
template <class T>
QFuture<T> chatLogged(QFuture<T> future, QObject* owner, const QString& prefix) {
  // The continuation takes the future itself and not its value, so that it also runs after a
  // failure. Rethrowing the same exception leaves the caller with the original error.
  return continueWhileAlive(future, owner, [prefix](QFuture<T> done) -> T {
    if (const std::exception_ptr error = errorOf(done)) {
      logger().data().e(prefix + errorText(error));
      std::rethrow_exception(error);
    }
    // A QFuture<void> has no result() to call, so this line must vanish at compile time for void.
    if constexpr (!std::is_void_v<T>) return done.result();
  });
}

// A user the chat may store rows for: signed in with an account.
bool chatHasAccount(const QString& userId) { return TEncryptionService::isRegisteredUser(userId); }

}  // namespace

TChatRepository::TChatRepository(std::shared_ptr<TSQLDataSource> db, std::shared_ptr<TAssistantDataSource> assistant,
                                 std::shared_ptr<TEncryptionService> encryption, QObject* parent)
    : QObject(parent), m_db(std::move(db)), m_assistant(std::move(assistant)), m_encryption(std::move(encryption)) {}

// The decrypted row lacks "title" when the title did not open, and that is the signal used here.
// Other bad fields still throw in TChat::fromJson and fail the returned future.
QFuture<TChat> TChatRepository::readChat(const TRow& row) {
  return continueWhileAlive(m_encryption->decryptChatRow(row), this, [](TRow plain) {
    if (!plain.contains(QStringLiteral("title"))) {
      // One title that does not open (another device's key, a damaged value) must not hide the other chats.
      logger().data().w(QStringLiteral("Chat title could not be decrypted: ") + plain.value(QStringLiteral("id")).toString());
      // Some text has to be put in, because TChat::fromJson throws on a missing title. The
      // placeholder is set in memory and not written back to the row.
      plain.insert(QStringLiteral("title"), TTranslatable(TChatStrings::title_unreadable).tr());
    }
    return TChat::fromJson(QJsonObject::fromVariantMap(plain));
  });
}

// Runs as a chain: seal an empty title, insert the row, read it back, decrypt it. Each unwrap
// flattens a future of a future, so an error in one step skips the later ones and ends up in the
// log line at the end.
QFuture<TChat> TChatRepository::createNewChat(const QString& horoscopeId, const QString& horoscopeType,
                                              const std::optional<QDateTime>& transitTime, bool isTemporary) {
  const QString userId = m_db->getUserId();
  QFuture<TChat> created = guarded<TChat>([&] {
    // Tested before anything is encrypted or written, so a refused call leaves no row behind.
    if (!chatHasAccount(userId)) throw std::runtime_error("User must be authenticated to create a chat");
    const QString chatId = newChatId();
    // One reading of the clock serves both last_active_at and created_at, so a new chat starts
    // with the two equal.
    const QString now = chatTimeText(QDateTime::currentDateTimeUtc());
    const QVariant transit = transitTime ? QVariant(chatTimeText(*transitTime)) : QVariant();
    // The title column gets the sealed form of an empty text, so readChat can decrypt a new chat
    // in the same way as a titled one.
    auto inserted = continueWhileAlive(m_encryption->encryptChatTitle(chatId, QString(), userId), this, [=, this](const QString& title) {
      return m_db->execute(QStringLiteral("INSERT INTO chats (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(kChatColumns),
                           {chatId, userId, horoscopeId, horoscopeType, title, now, now, transit, isTemporary ? 1 : 0});
    }).unwrap();
    // The view of the synced table takes no RETURNING: the row is read back by its id.
    auto stored = continueWhileAlive(inserted, this, [this, chatId](const QList<TRow>&) {
      return m_db->execute(QStringLiteral("SELECT %1 FROM chats WHERE id = ?").arg(kChatColumns), {chatId});
    }).unwrap();
    return continueWhileAlive(stored, this, [this](const QList<TRow>& rows) {
             // Must come before rows.first(), which is not allowed on an empty list.
             if (rows.isEmpty()) throw std::runtime_error("Failed to create new chat");
             return readChat(rows.first());
           }).unwrap();
  });
  return chatLogged(created, this, QStringLiteral("Error creating new chat: "));
}

// Gives the most recently active chats first, up to chatListLimit. A chat that createNewChat has
// just made does not appear until it has a message, because of the EXISTS condition.
QFuture<QList<TChat>> TChatRepository::getChatList(const QString& horoscopeId) {
  QFuture<QList<TChat>> list = guarded<QList<TChat>>([&] {
    const QString sql = QStringLiteral("SELECT %1 FROM chats WHERE %2 ORDER BY last_active_at DESC LIMIT ?")
                            .arg(kChatColumns, kChatListCondition);
    // The parameters follow the placeholders in the text: the one inside the list condition comes
    // first, the LIMIT last.
    return continueWhileAlive(m_db->execute(sql, {horoscopeId, chatListLimit}), this, [this](const QList<TRow>& rows) {
             QList<QFuture<TChat>> reads;
             for (const TRow& row : rows) reads << readChat(row);
             // whenAll keeps the order of its input, so the chats stay sorted as queried even if
             // decryptions finish in another order. An empty result gives an empty list at once.
             return QtFuture::whenAll(reads.begin(), reads.end()).then([](const QList<QFuture<TChat>>& done) {
               QList<TChat> chats;
               // result() rethrows the error of a failed read, so one row that fails in readChat
               // fails the whole list.
               for (QFuture<TChat> read : done) chats << read.result();
               return chats;
             });
           }).unwrap();
  });
  return chatLogged(list, this, QStringLiteral("Error getting chat list: "));
}

// The inner query cuts off the old messages and the outer one turns the rest round. With a limit
// of 3 and messages 1 to 5 the inner query gives 5, 4, 3 and the caller gets 3, 4, 5.
QFuture<QList<TChatMessage>> TChatRepository::getConversationHistory(const QString& chatId) {
  QFuture<QList<TChatMessage>> history = guarded<QList<TChatMessage>>([&] {
    // The newest messages, shown oldest first: a long chat reopens where it left off.
    const QString sql = QStringLiteral(
        "SELECT * FROM (SELECT id, chat_id, role, content_enc, data, data_enc, feedback, created_at FROM messages "
        "WHERE chat_id = ? ORDER BY created_at DESC LIMIT ?) ORDER BY created_at ASC");
    // Read once before the query, so the rows are all decrypted for the same user even if the
    // account changes meanwhile.
    const QString userId = m_db->getUserId();
    return continueWhileAlive(m_db->execute(sql, {chatId, historyLimit}), this, [this, userId](const QList<TRow>& rows) {
             QList<QFuture<TRow>> reads;
             for (const TRow& row : rows) reads << m_encryption->decryptMessageRow(row, userId);
             return QtFuture::whenAll(reads.begin(), reads.end()).then([](const QList<QFuture<TRow>>& done) {
               QList<TChatMessage> messages;
               // A message row that TChatMessage::fromJson refuses, for instance one with an
               // unknown role, fails the whole history.
               for (QFuture<TRow> read : done) messages << TChatMessage::fromJson(QJsonObject::fromVariantMap(read.result()));
               return messages;
             });
           }).unwrap();
  });
  return chatLogged(history, this, QStringLiteral("Error getting conversation history: "));
}

// Shares its condition with getChatList so that both cover the same chats, though the watch has no
// limit. Its rows carry three columns and a sealed title, too little for TChat::fromJson, so full
// records have to come from getChatList. The caller owns the watch.
std::unique_ptr<TRowsWatch> TChatRepository::watchChatList(const QString& horoscopeId) {
  return m_db->watchTable(QStringLiteral("chats"), {.where = kChatListCondition,
                                                    .parameters = {horoscopeId},
                                                    .columns = QStringLiteral("id, last_active_at, title_enc")});
}

std::unique_ptr<TRowsWatch> TChatRepository::watchConversation(const QString& chatId) {
  return m_db->watchTable(QStringLiteral("messages"), {.where = QStringLiteral("chat_id = ?"), .parameters = {chatId}});
}

// The message must already have its id, since both encryptions use it. The data is sealed first,
// then the content, and the row is written last, so a failed encryption leaves nothing stored.
QFuture<void> TChatRepository::addMessage(const TChatMessage& message) {
  QFuture<void> added = guarded<void>([&] {
    const QString userId = m_db->getUserId();
    // The data (a chart's reference) is sealed like the text.
    QFuture<QVariant> data = message.data ? m_encryption->encryptMessageData(*message.dataText(), message.id, userId)
                                                .then([](const QString& sealed) { return QVariant(sealed); })
                                          : readyFuture(QVariant());
    // Without data the sealed value is a null QVariant, which toJson writes as null into
    // "data_enc".
    return continueWhileAlive(data, this, [this, message, userId](const QVariant& sealedData) {
             return continueWhileAlive(m_encryption->encryptMessageContent(message.content, message.id, userId), this,
                                       [this, message, sealedData](const QString& sealed) {
                                         return m_db->createRow(QStringLiteral("messages"), message.toJson(sealed, sealedData))
                                             .then([](const TRow&) {});
                                       })
                 .unwrap();
           })
        .unwrap();
  });
  return chatLogged(added, this, QStringLiteral("Error adding message: "));
}

// The title is sealed with the chat's id, as at creation. For an unknown id the UPDATE matches no
// row and the future still finishes without an error. last_active_at is left alone, so a new title
// does not move the chat in the list.
QFuture<void> TChatRepository::updateChatTitle(const QString& chatId, const QString& title) {
  QFuture<void> updated = guarded<void>([&] {
    return continueWhileAlive(m_encryption->encryptChatTitle(chatId, title, m_db->getUserId()), this,
                              [this, chatId](const QString& sealed) {
                                return m_db->execute(QStringLiteral("UPDATE chats SET title_enc = ? WHERE id = ?"), {sealed, chatId})
                                    .then([](const QList<TRow>&) {});
                              })
        .unwrap();
  });
  return chatLogged(updated, this, QStringLiteral("Error updating chat title: "));
}

// False means either that there is no such chat or that the query failed. chatLogged is not used
// because it would pass the error on to the caller.
QFuture<bool> TChatRepository::chatExists(const QString& chatId) {
  QFuture<QList<TRow>> rows = guarded<QList<TRow>>([&] {
    return m_db->execute(QStringLiteral("SELECT id FROM chats WHERE id = ? LIMIT 1"), {chatId});
  });
  return continueWhileAlive(rows, this, [](QFuture<QList<TRow>> done) {
    if (const std::exception_ptr error = errorOf(done)) {
      logger().data().e(QStringLiteral("Error checking if chat exists: ") + errorText(error));
      return false;
    }
    return !done.result().isEmpty();
  });
}

QFuture<void> TChatRepository::deleteChat(const QString& chatId) {
  QFuture<void> deleted = guarded<void>([&] {
    // Messages and chat go together: a failure leaves both.
    return m_db->writeBatch({TRowWrite::removeWhere(QStringLiteral("messages"), {{QStringLiteral("chat_id"), chatId}}),
                             TRowWrite::removeWhere(QStringLiteral("chats"), {{QStringLiteral("id"), chatId}})});
  });
  return chatLogged(deleted, this, QStringLiteral("Error deleting chat: "));
}

// With a horoscope id just the user's chats begun on that horoscope go, without one all chats of
// the user.
QFuture<void> TChatRepository::deleteAllUserChats(const std::optional<QString>& horoscopeId) {
  QFuture<void> deleted = guarded<void>([&] {
    // The same condition drives the SELECT below and the final removal, so the messages and the
    // chats deleted belong together.
    TCondition chats{{QStringLiteral("user_id"), m_db->getUserId()}};
    if (horoscopeId) chats.append({QStringLiteral("initial_horoscope_id"), *horoscopeId});
    QVariantList parameters;
    QStringList conditions;
    for (const auto& [column, value] : chats) {
      // With a horoscope id this gives "user_id = ? AND initial_horoscope_id = ?". Names and
      // values are appended in the same pass, which keeps the placeholders and parameters aligned.
      conditions << column + QStringLiteral(" = ?");
      parameters << value;
    }
    const QString selection = QStringLiteral("SELECT id FROM chats WHERE ") + conditions.join(QStringLiteral(" AND "));
    // Messages are found through their chat's id, hence one removal per chat. Three chats make
    // four writes in one batch, the chats last; no chats leave just the last one.
    return continueWhileAlive(m_db->execute(selection, parameters), this, [this, chats](const QList<TRow>& rows) {
             QList<TRowWrite> writes;
             for (const TRow& row : rows)
               writes << TRowWrite::removeWhere(QStringLiteral("messages"), {{QStringLiteral("chat_id"), row.value(QStringLiteral("id"))}});
             writes << TRowWrite::removeWhere(QStringLiteral("chats"), chats);
             return m_db->writeBatch(writes);
           }).unwrap();
  });
  return chatLogged(deleted, this, QStringLiteral("Error deleting all user chats: "));
}

QFuture<TChatResponse> TChatRepository::callAgent(const TChatRequest& request, const QString& failurePrefix) {
  QFuture<TChatResponse> answer = guarded<TChatResponse>([&] {
    // The reply is parsed inside the chain, so an unreadable one is logged and passed on like a
    // failed call. A readable reply with success false is no failure here: the caller has to look
    // at the field.
    return m_assistant->callChatAgent(request.toJson()).then([](const QJsonObject& data) { return TChatResponse::fromJson(data); });
  });
  return chatLogged(answer, this, failurePrefix);
}

// When the answer's asksForChartData is true, the exchange continues with sendMessageWithToolData.
// The log gets the chat id, not the message.
QFuture<TChatResponse> TChatRepository::sendMessage(const TChatRequest& request) {
  logger().data().d(QStringLiteral("Sending a message of chat ") + request.chatId);
  return callAgent(request, QStringLiteral("Error sending AI chat message: "));
}

QFuture<TChatResponse> TChatRepository::sendMessageWithToolData(const TChatRequest& request, const QJsonObject& chartPayload) {
  logger().data().d(QStringLiteral("Sending the chart data of chat ") + request.chatId);
  return callAgent(request.copyWith(chartPayload), QStringLiteral("Error sending chart data to AI: "));
}

// Returns the title without storing it; updateChatTitle does that. A failed call, a refusal and a
// title that is not a text all come back as none, so the caller needs no error handling.
QFuture<std::optional<QString>> TChatRepository::generateChatTitle(const QString& chatId) {
  QFuture<QJsonObject> reply = guarded<QJsonObject>([&] { return m_assistant->generateChatTitle(chatId); });
  return continueWhileAlive(reply, this, [](QFuture<QJsonObject> done) -> std::optional<QString> {
    if (const std::exception_ptr error = errorOf(done)) {
      logger().data().e(QStringLiteral("Error generating chat title: ") + errorText(error));
      return std::nullopt;
    }
    const QJsonObject answer = done.result();
    // Comparing with a JSON true is strict: a missing key, 1 or "true" does not count as success.
    // An empty title text does pass.
    if (answer.value(QStringLiteral("success")) == QJsonValue(true) && answer.value(QStringLiteral("title")).isString())
      return answer.value(QStringLiteral("title")).toString();
    logger().data().w(QStringLiteral("Title generation failed: ") + answer.value(QStringLiteral("error")).toString());
    return std::nullopt;
  });
}

const TProvider<TChatRepository> chatRepositoryProvider{"chatRepositoryProvider", [](TServiceContainer& c) {
  // Made without a QObject parent because the shared pointer owns it; a parent would delete it a
  // second time.
  return std::make_shared<TChatRepository>(c.readShared(powerSyncDataSourceProvider), c.readShared(backendFunctionsProvider),
                                           c.readShared(encryptionServiceProvider));
}};
