// The assistant chat: "chat-call-agent" answers one message about the caller's open chart and
// "chat-generate-title" names a chat. The assistant first asks for the chart through the tool call
// "get_current_horoscope_data" and answers from the payload the application sends back. With a language model
// configured (an OpenAI-compatible chat-completions endpoint), the conversation and the tool exchange go
// there; without one the answer is read from the chart data (Sun, Moon, Ascendant, tightest aspects).
// Only users with assistant access (tester, admin, owner) reach it, and each only their own chats. The
// conversation kept here for the model's context is sealed at rest and goes with its chat.
#include "backend.h"
#include "crypto.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>
#include <cmath>

namespace {

const QString kAssistantTool = QStringLiteral("get_current_horoscope_data");
constexpr qsizetype kAssistantMaxIdChars = 100;
constexpr qsizetype kAssistantMaxModelChars = 200;
constexpr int kAssistantHistoryTurns = 20;
constexpr int kAssistantTimeoutMs = 80000;  // inside the application's 90 seconds
constexpr int kAssistantTitleChars = 48;

QByteArray assistantTurnContext(const QString& chatId, const QString& turnId) {
  return (QStringLiteral("assistant-turn|") + chatId + QLatin1Char('|') + turnId).toUtf8();
}

// The order turns were kept in: SQLite's row number, PostgreSQL's numbering column.
QString assistantTurnOrder(const TDatabase& db) { return db.isPostgres() ? QStringLiteral("seq") : QStringLiteral("rowid"); }

// What the assistant keeps of a chat follows the chat's row in the writer's own transaction, touching only that
// chat's rows by its id: when the row goes, its conversation goes too, with any message stored for it meanwhile
// (its owner could neither read nor delete one left behind); when the row changes its id, the conversation kept
// for the old id goes; when a claimed chat's row arrives, the claim is linked to it and the messages stored
// before it came are logged again, now with their owner. The claim goes first: an answer being stored holds it
// (assistantHoldChat), so a deletion waits for that answer and takes what it stored along. PostgreSQL's
// triggers do the same (its migrations).
QString assistantForgetSql(const QString& row) {
  return QStringLiteral("DELETE FROM assistant_chats WHERE chat_id = %1.id;\n"
                        "  DELETE FROM assistant_turns WHERE chat_id = %1.id;\n").arg(row);
}

QString assistantLinkSql() {
  return QStringLiteral("UPDATE messages SET chat_id = chat_id WHERE chat_id = NEW.id "
                        "AND EXISTS (SELECT 1 FROM assistant_chats WHERE chat_id = NEW.id AND linked = 0);\n"
                        "  UPDATE assistant_chats SET linked = 1 WHERE chat_id = NEW.id AND linked = 0;\n");
}

// PostgreSQL's tables and triggers come from its migrations.
void assistantCreateSchema(TDatabase& db) {
  if (db.isPostgres()) return;
  db.exec(QStringLiteral(R"(
    CREATE TABLE IF NOT EXISTS assistant_chats (
      chat_id TEXT PRIMARY KEY, user_id TEXT NOT NULL, linked INTEGER NOT NULL DEFAULT 0,
      pending_call TEXT, created_at TEXT NOT NULL);
    CREATE TABLE IF NOT EXISTS assistant_turns (
      id TEXT PRIMARY KEY, chat_id TEXT NOT NULL, role TEXT NOT NULL, content BLOB NOT NULL, created_at TEXT NOT NULL);
    CREATE INDEX IF NOT EXISTS assistant_turns_chat ON assistant_turns (chat_id, created_at);
    CREATE INDEX IF NOT EXISTS assistant_chats_user ON assistant_chats (user_id);
    CREATE INDEX IF NOT EXISTS messages_chat ON messages (chat_id);
  )"));
  db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS chats__assistant_gone BEFORE DELETE ON chats BEGIN\n  %1"
                         "  DELETE FROM messages WHERE chat_id = OLD.id;\nEND")
              .arg(assistantForgetSql(QStringLiteral("OLD"))));
  db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS chats__assistant_moved AFTER UPDATE OF id ON chats WHEN OLD.id IS NOT NEW.id "
                         "BEGIN\n  %1  %2END")
              .arg(assistantForgetSql(QStringLiteral("OLD")), assistantLinkSql()));
  db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS chats__assistant_arrived AFTER INSERT ON chats BEGIN\n  %1END").arg(assistantLinkSql()));
  // An account's claims on chats whose rows never came go with it.
  db.exec(QStringLiteral(R"(
    CREATE TRIGGER IF NOT EXISTS auth_users__assistant_gone BEFORE DELETE ON auth_users BEGIN
      DELETE FROM messages WHERE chat_id IN (SELECT chat_id FROM assistant_chats WHERE user_id = OLD.id);
      DELETE FROM assistant_turns WHERE chat_id IN (SELECT chat_id FROM assistant_chats WHERE user_id = OLD.id);
      DELETE FROM assistant_chats WHERE user_id = OLD.id;
    END
  )"));
}

// At start, before any request: conversations whose chat row is gone (after it once existed) or whose user is
// gone, as older versions may have left them.
void assistantForgetOrphans(TDatabase& db) {
  db.transaction([&] {
    db.query(QStringLiteral("UPDATE assistant_chats SET linked = 1 WHERE linked = 0 AND chat_id IN (SELECT id FROM chats)"));
    const QString orphan = QStringLiteral(
        "SELECT chat_id FROM assistant_chats WHERE (linked = 1 AND chat_id NOT IN (SELECT id FROM chats)) "
        "OR user_id NOT IN (SELECT id FROM auth_users)");
    db.query(QStringLiteral("DELETE FROM assistant_turns WHERE chat_id IN (%1)").arg(orphan));
    db.query(QStringLiteral("DELETE FROM assistant_chats WHERE chat_id IN (%1)").arg(orphan));
  });
}

bool assistantAccess(TDatabase& db, const QString& userId) {
  return db.scalar(QStringLiteral("SELECT 1 FROM user_roles WHERE user_id = ? AND role IN ('tester', 'admin', 'owner') LIMIT 1"),
                   {userId}).isValid();
}

// The chat must be the caller's: by its row, or by the conversation kept here. An unknown chat is claimed for
// the caller when `claim` (its row may still be on its way from the device); otherwise it is not found. A claim
// holds the chat's row until it is committed, so that a deletion of the chat takes the claim along, and takes
// turns with a row arriving for the chat (PostgreSQL's trigger takes the same lock), which then links the claim.
void assistantCheckChat(TDatabase& db, const QString& chatId, const QString& userId, bool claim) {
  const auto notFound = [] { throw TReplyError{functionError(404, QStringLiteral("Chat not found"))}; };
  const bool hold = claim && db.isPostgres();
  if (hold) db.query(QStringLiteral("SELECT count(*) FROM pg_advisory_xact_lock(hashtext('assistant_chats'), hashtext(?))"), {chatId});
  // Whose it is, among every user's chats: the caller's own rights would see only their own.
  const auto [rowOwner, keptOwner] = db.asServer([&] {
    const QString held = hold ? QStringLiteral(" FOR KEY SHARE") : QString();
    return std::pair{db.scalar(QStringLiteral("SELECT user_id FROM chats WHERE id = ?%1").arg(held), {chatId}),
                     db.scalar(QStringLiteral("SELECT user_id FROM assistant_chats WHERE chat_id = ?"), {chatId})};
  });
  if (rowOwner.isValid() && rowOwner.toString() != userId) notFound();
  if (keptOwner.isValid() && keptOwner.toString() != userId) notFound();
  if (keptOwner.isValid()) return;
  if (!claim && !rowOwner.isValid()) notFound();
  db.query(QStringLiteral("INSERT INTO assistant_chats (chat_id, user_id, linked, created_at) VALUES (?, ?, ?, ?)"),
           {chatId, userId, rowOwner.isValid() ? 1 : 0, nowIso()});
}

// Before an answer is stored: the caller's claim on the chat, held until the answer is committed. A deletion of
// the chat that came first took the claim with it: the chat is not found, and nothing is stored.
void assistantHoldChat(TDatabase& db, const QString& chatId, const QString& userId) {
  const QString held = db.isPostgres() ? QStringLiteral(" FOR UPDATE") : QString();
  if (!db.scalar(QStringLiteral("SELECT 1 FROM assistant_chats WHERE chat_id = ? AND user_id = ?%1").arg(held), {chatId, userId}).isValid()) {
    throw TReplyError{functionError(404, QStringLiteral("Chat not found"))};
  }
}

struct TAssistantTurn {
  QString role;
  QString content;
};

QList<TAssistantTurn> assistantTurns(TDatabase& db, const QByteArray& key, const QString& chatId, int newest) {
  const auto rows = db.query(QStringLiteral("SELECT * FROM (SELECT id, role, content, created_at FROM assistant_turns WHERE chat_id = ? "
                                            "ORDER BY created_at DESC, %1 DESC LIMIT ?) AS recent ORDER BY created_at ASC")
                                 .arg(assistantTurnOrder(db)),
                             {chatId, newest});
  QList<TAssistantTurn> turns;
  for (const auto& row : rows) {
    const auto plain = TCrypto::open(row.value(QStringLiteral("content")).toByteArray(), key,
                                     assistantTurnContext(chatId, row.value(QStringLiteral("id")).toString()));
    if (plain) turns.append({row.value(QStringLiteral("role")).toString(), QString::fromUtf8(*plain)});
  }
  return turns;
}

void assistantKeepTurn(TDatabase& db, const QByteArray& key, const QString& chatId, const QString& role, const QString& content) {
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  db.query(QStringLiteral("INSERT INTO assistant_turns (id, chat_id, role, content, created_at) VALUES (?, ?, ?, ?, ?)"),
           {id, chatId, role, TCrypto::seal(content.toUtf8(), key, assistantTurnContext(chatId, id)), nowIso()});
}

struct TAssistantMessage {
  QString role;
  QString content;
  QJsonValue data;  // JSON or null
};

// The conversation as the application reads it back: rows of the synced "messages" table, each content and data
// (the chart the assistant read) sealed under the user's current key the way the application seals its own.
// Without a key nothing is stored.
void assistantStoreMessages(TBackend& b, const QString& userId, const QString& chatId, const QList<TAssistantMessage>& messages) {
  TDatabase& db = b.db();
  const auto keys = db.query(QStringLiteral("SELECT version, sealed_key FROM user_keys WHERE user_id = ? ORDER BY version DESC LIMIT 1"), {userId});
  const auto key = keys.isEmpty() ? std::nullopt
                                  : TCrypto::open(keys.first().value(QStringLiteral("sealed_key")).toByteArray(), b.settings().keyWrappingKey,
                                                  TCrypto::userKeyContext(userId, keys.first().value(QStringLiteral("version")).toLongLong()));
  if (!key) {
    qWarning("assistant: no user key; the conversation is not stored");
    return;
  }
  // A millisecond apart, so that they read back in the order they were said.
  const QDateTime at = QDateTime::currentDateTimeUtc();
  db.transaction([&] {
    for (qsizetype i = 0; i < messages.size(); ++i) {
      const TAssistantMessage& message = messages.at(i);
      const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
      const auto associated = [&](const char* column) { return userId + QStringLiteral(":messages:") + QLatin1String(column) + QLatin1Char(':') + id; };
      const QVariant data = message.data.isNull()
                                ? QVariant()
                                : QVariant(TCrypto::sealField(QString::fromUtf8(QJsonDocument(message.data.toObject()).toJson(QJsonDocument::Compact)),
                                                              *key, associated("data")));
      db.query(QStringLiteral("INSERT INTO messages (id, chat_id, role, content_enc, data_enc, created_at) VALUES (?, ?, ?, ?, ?, ?)"),
               {id, chatId, message.role, TCrypto::sealField(message.content, *key, associated("content")), data,
                at.addMSecs(i).toString(Qt::ISODateWithMs)});
    }
  });
  b.announce(QStringLiteral("messages"), {userId});
}

// ---- reading the chart payload

const QStringList& assistantSigns() {
  static const QStringList signs{"Aries", "Taurus", "Gemini", "Cancer", "Leo", "Virgo",
                                 "Libra", "Scorpio", "Sagittarius", "Capricorn", "Aquarius", "Pisces"};
  return signs;
}

// German names of the English ones the payload carries; others stay as they are.
QString assistantGerman(const QString& english) {
  static const QHash<QString, QString> names{
      {"Aries", "Widder"}, {"Taurus", "Stier"}, {"Gemini", "Zwillinge"}, {"Cancer", "Krebs"}, {"Leo", "Löwe"},
      {"Virgo", "Jungfrau"}, {"Libra", "Waage"}, {"Scorpio", "Skorpion"}, {"Sagittarius", "Schütze"},
      {"Capricorn", "Steinbock"}, {"Aquarius", "Wassermann"}, {"Pisces", "Fische"}, {"Sun", "Sonne"}, {"Moon", "Mond"},
      {"Mercury", "Merkur"}, {"Venus", "Venus"}, {"Mars", "Mars"}, {"Jupiter", "Jupiter"}, {"Saturn", "Saturn"},
      {"Uranus", "Uranus"}, {"Neptune", "Neptun"}, {"Pluto", "Pluto"}, {"Conjunction", "Konjunktion"},
      {"Opposition", "Opposition"}, {"Square", "Quadrat"}, {"Trine", "Trigon"}, {"Sextile", "Sextil"},
      {"Semi Sextile", "Halb-Sextil"}, {"Quincunx", "Quinkunx"}, {"Semi Square", "Halb-Quadrat"},
      {"Sesqui Square", "Anderthalb-Quadrat"}, {"Quintile", "Quintil"}, {"Bi Quintile", "Bi-Quintil"}};
  return names.value(english, english);
}

std::optional<double> assistantAspectAngle(const QString& aspect) {
  static const QHash<QString, double> angles{{"Conjunction", 0},   {"Opposition", 180},   {"Square", 90},
                                             {"Trine", 120},       {"Sextile", 60},       {"Semi Sextile", 30},
                                             {"Quincunx", 150},    {"Semi Square", 45},   {"Sesqui Square", 135},
                                             {"Quintile", 72},     {"Bi Quintile", 144}};
  const auto it = angles.constFind(aspect);
  if (it == angles.cend()) return std::nullopt;
  return *it;
}

// [sign, "12° 34'", ...] as a longitude. Degrees and minutes outside a sign's (0..29, 0..59) are refused before
// any arithmetic: a degree of hundreds of digits would make the orb no number.
std::optional<double> assistantLongitude(const QJsonValue& entry) {
  const QJsonArray parts = entry.toArray();
  const qsizetype sign = assistantSigns().indexOf(parts.at(0).toString());
  static const QRegularExpression position(QStringLiteral("^(\\d+)°\\s*(\\d+)'"));
  const auto match = position.match(parts.at(1).toString());
  if (sign < 0 || !match.hasMatch()) return std::nullopt;
  bool degreesRead = false, minutesRead = false;
  const int degrees = match.captured(1).toInt(&degreesRead);
  const int minutes = match.captured(2).toInt(&minutesRead);
  if (!degreesRead || !minutesRead || degrees > 29 || minutes > 59) {
    throw TReplyError{functionError(400, QStringLiteral("A position of the chart is no degree and minute within a sign: %1")
                                             .arg(parts.at(1).toString().left(40)))};
  }
  return sign * 30.0 + degrees + minutes / 60.0;
}

struct TAssistantAspect {
  QString text;
  double orb = 1e9;  // unknown orbs go last
};

QList<TAssistantAspect> assistantAspects(const QJsonArray& aspects, const QJsonObject& planets1, const QJsonObject& planets2,
                                         bool german) {
  QList<TAssistantAspect> out;
  for (const QJsonValue& value : aspects) {
    const QJsonArray aspect = value.toArray();
    const QString a = aspect.at(0).toString(), b = aspect.at(1).toString(), kind = aspect.at(2).toString();
    if (a.isEmpty() || b.isEmpty() || kind.isEmpty()) continue;
    const auto name = [german](const QString& n) { return german ? assistantGerman(n) : n; };
    TAssistantAspect item{name(a) + QLatin1Char(' ') + name(kind) + QLatin1Char(' ') + name(b)};
    const auto l1 = assistantLongitude(planets1.value(a));
    const auto l2 = assistantLongitude(planets2.value(b));
    const auto angle = assistantAspectAngle(kind);
    if (l1 && l2 && angle) {
      double distance = std::fmod(std::fabs(*l1 - *l2), 360.0);
      if (distance > 180) distance = 360 - distance;
      item.orb = std::fabs(distance - *angle);
      item.text += QStringLiteral(" (orb %1° %2')").arg(int(item.orb)).arg(int(std::round((item.orb - int(item.orb)) * 60)), 2, 10, QLatin1Char('0'));
    }
    out.append(item);
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.orb < y.orb; });
  return out;
}

QString assistantFromChart(const QJsonObject& payload, const QString& language) {
  const bool german = language == QLatin1String("de");
  const bool transit = payload.contains(QStringLiteral("natal_chart"));
  const QJsonObject natal = payload.value(transit ? QStringLiteral("natal_chart") : QStringLiteral("chart")).toObject();
  const QJsonObject planets = natal.value(QStringLiteral("planets")).toObject();
  const auto sign = [&](const QJsonValue& entry) {
    const QString s = entry.toArray().at(0).toString();
    return german ? assistantGerman(s) : s;
  };
  QStringList lines;
  lines << (german ? QStringLiteral("Auf diesem Server ist kein Sprachmodell eingerichtet; diese Antwort ist aus den Daten des Horoskops gelesen.")
                   : QStringLiteral("No language model is configured on this server; this answer is read from the chart data."));
  for (const QString& body : {QStringLiteral("Sun"), QStringLiteral("Moon")}) {
    if (!planets.contains(body)) continue;
    const QJsonArray entry = planets.value(body).toArray();
    lines << (german ? QStringLiteral("%1 im Zeichen %2 (%3)") : QStringLiteral("%1 in %2 (%3)"))
                 .arg(german ? assistantGerman(body) : body, sign(entry), entry.at(1).toString());
  }
  const QJsonObject houses = natal.value(QStringLiteral("houses")).toObject();
  if (houses.contains(QStringLiteral("1"))) {
    lines << (german ? QStringLiteral("Aszendent im Zeichen %1 (%2)") : QStringLiteral("Ascendant in %1 (%2)"))
                 .arg(sign(houses.value(QStringLiteral("1"))), houses.value(QStringLiteral("1")).toArray().at(1).toString());
  } else {
    lines << (german ? QStringLiteral("Ohne Geburtszeit und -ort ist der Aszendent unbekannt.")
                     : QStringLiteral("Without a known time and place the Ascendant is unknown."));
  }
  QList<TAssistantAspect> aspects;
  if (transit) {
    aspects = assistantAspects(payload.value(QStringLiteral("natal_transit_aspects")).toArray(), planets,
                               payload.value(QStringLiteral("transit_chart")).toObject().value(QStringLiteral("planets")).toObject(), german);
  } else {
    aspects = assistantAspects(payload.value(QStringLiteral("aspects")).toObject().value(QStringLiteral("aspects")).toArray(), planets,
                               planets, german);
  }
  if (aspects.isEmpty()) {
    lines << (german ? QStringLiteral("Keine Aspekte gefunden.") : QStringLiteral("No aspects found."));
  } else {
    QStringList tightest;
    for (qsizetype i = 0; i < std::min<qsizetype>(3, aspects.size()); ++i) tightest << aspects.at(i).text;
    lines << (transit ? (german ? QStringLiteral("Engste Transitaspekte: ") : QStringLiteral("Tightest transit aspects: "))
                      : (german ? QStringLiteral("Engste Aspekte: ") : QStringLiteral("Tightest aspects: "))) +
                 tightest.join(QStringLiteral("; "));
  }
  return lines.join(QLatin1Char('\n'));
}

// ---- answers

QJsonObject assistantAnswer(const QString& chatId, const QString& message, const QString& provider,
                            const QJsonValue& toolCalls = QJsonValue(), const QJsonValue& usage = QJsonValue()) {
  return {{QStringLiteral("success"), true},      {QStringLiteral("message"), message},
          {QStringLiteral("chat_id"), chatId},    {QStringLiteral("app_actions"), QJsonArray()},
          {QStringLiteral("tool_calls"), toolCalls}, {QStringLiteral("tool_results"), QJsonValue()},
          {QStringLiteral("usage"), usage},       {QStringLiteral("provider"), provider},
          {QStringLiteral("timestamp"), nowIso()}, {QStringLiteral("error"), QJsonValue()}};
}

QJsonObject assistantToolCall(const QString& id) {
  return {{QStringLiteral("id"), id},
          {QStringLiteral("type"), QStringLiteral("function")},
          {QStringLiteral("function"), QJsonObject{{QStringLiteral("name"), kAssistantTool}, {QStringLiteral("arguments"), QStringLiteral("{}")}}}};
}

QString assistantSystemPrompt(const QString& language) {
  return QStringLiteral(
             "You are the astrology assistant of Meridova, a desktop astrology application. The user asks about the chart "
             "that is open in the application. Call the tool %1 to read that chart (positions, houses and aspects) "
             "before you answer a question about it, and answer from its data. Answer in %2.")
      .arg(kAssistantTool, language == QLatin1String("de") ? QStringLiteral("German") : QStringLiteral("English"));
}

QJsonArray assistantTools() {
  return {QJsonObject{{QStringLiteral("type"), QStringLiteral("function")},
                      {QStringLiteral("function"),
                       QJsonObject{{QStringLiteral("name"), kAssistantTool},
                                   {QStringLiteral("description"), QStringLiteral("The chart open in the application: planets with sign, "
                                                                                  "position, movement and house; house cusps; aspects.")},
                                   {QStringLiteral("parameters"), QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                                                                              {QStringLiteral("properties"), QJsonObject()}}}}}}};
}

QUrl assistantEndpoint(const QString& configured) {
  QString url = configured.trimmed();
  while (url.endsWith(QLatin1Char('/'))) url.chop(1);
  if (!url.endsWith(QLatin1String("/chat/completions"))) url += QStringLiteral("/chat/completions");
  return QUrl(url);
}

struct TAssistantCall {
  QString chatId;
  QString userId;
  QString message;
  QString model;
  std::optional<QJsonObject> data;
  QString language;
  bool checksOwner = true;  // off only through a test build's switch
  std::shared_ptr<bool> reached;  // the call's, set once the model is asked
  std::shared_ptr<TFunctionRun> run;  // the call's: its last step keeps its answer
};

void assistantRequireAccess(TDatabase& db, const QString& userId) {
  if (!assistantAccess(db, userId)) throw TReplyError{functionError(403, QStringLiteral("No access to the assistant"))};
}

// What the language model's endpoint answered, handed from the event loop to a database thread.
struct TModelReply {
  bool received = false;
  int status = 0;
  QByteArray body;
};

class TAssistant : public QObject {
 public:
  explicit TAssistant(TBackend& backend) : QObject(&backend), m_backend(backend) {}

  // Each step's database work runs beside the event loop, on a database thread under the caller's share, as one
  // transaction with the caller's rights; the model is asked between them, from the event loop. The last step's
  // transaction keeps the call's answer with its work.
  void answer(const TAssistantCall& call, const TReplyDone& done) {
    const TServerSettings& settings = m_backend.settings();
    if (settings.assistantUrl.isEmpty() || settings.assistantModel.isEmpty()) {
      return beside(call, done, [this, call] {
        admit(call);
        return answerFromChart(call);
      }, true);
    }
    auto request = std::make_shared<QByteArray>();  // for the model, made on the database thread
    beside(call, [this, call, request, done](TReply reply) {
      if (reply.status != kAsking) return done(std::move(reply));
      askModel(call, *request, done);
    }, [this, call, request] {
      admit(call);
      *request = modelRequest(call);
      return TReply{kAsking, {}, {}, {}};
    }, false);
  }

 private:
  // Not an answer: the first step is done, and the model is asked next.
  static constexpr int kAsking = 0;

  TDatabase& db() { return m_backend.db(); }
  const QByteArray& key() { return m_backend.settings().keyWrappingKey; }

  void beside(const TAssistantCall& call, const TReplyDone& done, std::function<TReply()> step, bool last) {
    m_backend.answerBeside(call.userId, QStringLiteral("POST /functions/v1/chat-call-agent"), done,
                           [this, userId = call.userId, run = last ? call.run : nullptr, step = std::move(step)] {
                             return m_backend.lastStep(db(), run, [&] {
                               db().actAs(userId, QString());
                               return step();
                             });
                           },
                           functionError(429, QStringLiteral("Too many requests under way; try again shortly")).retryAfter(1), true);
  }

  // The caller may use the assistant, and the chat is theirs (an unknown one claimed for them).
  void admit(const TAssistantCall& call) {
    assistantRequireAccess(db(), call.userId);
    if (call.checksOwner) assistantCheckChat(db(), call.chatId, call.userId, true);
  }

  TReply answerFromChart(const TAssistantCall& call) {
    if (!call.data) {
      // The chart first: the answer comes once the application sent it.
      const QString callId = QStringLiteral("call_") + TCrypto::randomToken(12);
      db().query(QStringLiteral("UPDATE assistant_chats SET pending_call = ? WHERE chat_id = ?"), {callId, call.chatId});
      storeMessages(call, {{QStringLiteral("user"), call.message, QJsonValue()}});
      return TReply::json(assistantAnswer(call.chatId, QString(), QStringLiteral("meridova-local"), QJsonArray{assistantToolCall(callId)}));
    }
    const QString text = assistantFromChart(*call.data, call.language);
    keepExchange(call, text);
    storeAnswer(call, text, QStringLiteral("meridova-local"), QJsonValue());
    return TReply::json(assistantAnswer(call.chatId, text, QStringLiteral("meridova-local")));
  }

  void storeMessages(const TAssistantCall& call, const QList<TAssistantMessage>& messages) {
    assistantStoreMessages(m_backend, call.userId, call.chatId, messages);
  }

  // The answer with what led to it: the chart it was read from, or the question when it came at once.
  void storeAnswer(const TAssistantCall& call, const QString& text, const QString& provider, const QJsonValue& usage) {
    QList<TAssistantMessage> messages;
    if (call.data) {
      messages.append({QStringLiteral("tool"), kAssistantTool, *call.data});
    } else {
      messages.append({QStringLiteral("user"), call.message, QJsonValue()});
    }
    messages.append({QStringLiteral("assistant"), text,
                     QJsonObject{{QStringLiteral("usage"), usage}, {QStringLiteral("provider"), provider}}});
    storeMessages(call, messages);
  }

  void keepExchange(const TAssistantCall& call, const QString& answer) {
    assistantKeepTurn(db(), key(), call.chatId, QStringLiteral("user"), call.message);
    assistantKeepTurn(db(), key(), call.chatId, QStringLiteral("assistant"), answer);
    db().query(QStringLiteral("UPDATE assistant_chats SET pending_call = NULL WHERE chat_id = ?"), {call.chatId});
  }

  // The body of the request to the model: the conversation kept so far and the question, with the chart when the
  // application sent it.
  QByteArray modelRequest(const TAssistantCall& call) {
    QJsonArray messages{QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), assistantSystemPrompt(call.language)}}};
    for (const TAssistantTurn& turn : assistantTurns(db(), key(), call.chatId, kAssistantHistoryTurns)) {
      messages.append(QJsonObject{{QStringLiteral("role"), turn.role}, {QStringLiteral("content"), turn.content}});
    }
    messages.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), call.message}});
    if (call.data) {
      // The model's request for the chart and the chart, as one tool exchange.
      QString callId = db().scalar(QStringLiteral("SELECT pending_call FROM assistant_chats WHERE chat_id = ?"), {call.chatId}).toString();
      if (callId.isEmpty()) callId = QStringLiteral("call_chart");
      messages.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                  {QStringLiteral("content"), QJsonValue()},
                                  {QStringLiteral("tool_calls"), QJsonArray{assistantToolCall(callId)}}});
      messages.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("tool")},
                                  {QStringLiteral("tool_call_id"), callId},
                                  {QStringLiteral("content"), QString::fromUtf8(QJsonDocument(*call.data).toJson(QJsonDocument::Compact))}});
    }
    QJsonObject body{{QStringLiteral("model"), m_backend.settings().assistantModel}, {QStringLiteral("messages"), messages}};
    if (!call.data) body.insert(QStringLiteral("tools"), assistantTools());
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
  }

  void askModel(const TAssistantCall& call, const QByteArray& body, const TReplyDone& done) {
    const TServerSettings& settings = m_backend.settings();
    QNetworkRequest request(assistantEndpoint(settings.assistantUrl));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!settings.assistantApiKey.isEmpty()) request.setRawHeader("Authorization", "Bearer " + settings.assistantApiKey);
    request.setTransferTimeout(kAssistantTimeoutMs);
    if (call.reached) *call.reached = true;
    QNetworkReply* reply = m_network.post(request, body);
    connect(reply, &QNetworkReply::finished, this, [this, reply, call, done] {
      reply->deleteLater();
      const TModelReply answered{reply->error() == QNetworkReply::NoError,
                                 reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
      beside(call, done, [this, call, answered] { return modelAnswered(answered, call); }, true);
    });
  }

  // The model's answer is stored in one transaction, while the chat is still the caller's.
  TReply modelAnswered(const TModelReply& reply, const TAssistantCall& call) {
    const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
    const QJsonObject message = answer.value(QStringLiteral("choices")).toArray().at(0).toObject().value(QStringLiteral("message")).toObject();
    if (!reply.received || reply.status != 200 || message.isEmpty()) {
      // The reason stays here: the endpoint's own texts are not the caller's business.
      qWarning("assistant: the language model did not answer (status %d)", reply.status);
      return functionError(502, QStringLiteral("The language model did not answer"));
    }
    if (call.checksOwner) assistantHoldChat(db(), call.chatId, call.userId);
    const QJsonValue usage = answer.value(QStringLiteral("usage")).isObject() ? answer.value(QStringLiteral("usage")) : QJsonValue();
    const QString provider = QStringLiteral("openai-compatible:") + m_backend.settings().assistantModel;
    for (const QJsonValue& toolCall : message.value(QStringLiteral("tool_calls")).toArray()) {
      const QJsonObject function = toolCall.toObject().value(QStringLiteral("function")).toObject();
      if (!call.data && function.value(QStringLiteral("name")).toString() == kAssistantTool) {
        const QString callId = toolCall.toObject().value(QStringLiteral("id")).toString(QStringLiteral("call_chart"));
        db().query(QStringLiteral("UPDATE assistant_chats SET pending_call = ? WHERE chat_id = ?"), {callId, call.chatId});
        storeMessages(call, {{QStringLiteral("user"), call.message, QJsonValue()}});
        return TReply::json(assistantAnswer(call.chatId, message.value(QStringLiteral("content")).toString(), provider,
                                             QJsonArray{assistantToolCall(callId)}, usage));
      }
    }
    const QString text = message.value(QStringLiteral("content")).toString();
    keepExchange(call, text);
    storeAnswer(call, text, provider, usage);
    return TReply::json(assistantAnswer(call.chatId, text, provider, QJsonValue(), usage));
  }

  TBackend& m_backend;
  QNetworkAccessManager m_network;
};

// The first question, on one line and cut at a word.
QString assistantTitle(const QString& question) {
  QString title = question.simplified();
  if (title.size() <= kAssistantTitleChars) return title;
  title.truncate(kAssistantTitleChars);
  const qsizetype space = title.lastIndexOf(QLatin1Char(' '));
  if (space > kAssistantTitleChars / 2) title.truncate(space);
  return title + QChar(0x2026);
}

QString assistantChatId(const QJsonObject& body) {
  const QJsonValue id = body.value(QStringLiteral("chat_id"));
  if (!id.isString() || id.toString().trimmed().isEmpty() || id.toString().size() > kAssistantMaxIdChars) {
    throw TReplyError{functionError(400, QStringLiteral("chat_id must be a chat's id"))};
  }
  return id.toString();
}

}  // namespace

void registerChatFunctions(TBackend& backend, std::map<QString, TFunctionDef>& functions) {
  TBackend* b = &backend;
  assistantCreateSchema(b->db());
  assistantForgetOrphans(b->db());
  auto* assistant = new TAssistant(backend);

  functions[QStringLiteral("chat-call-agent")] = {true, {}, [b, assistant](TFunctionCall& call, TReplyDone done) {
    const QJsonObject& body = call.body;
    const QJsonValue message = body.value(QStringLiteral("message"));
    const QJsonValue model = body.value(QStringLiteral("model"));
    const QJsonValue data = body.value(QStringLiteral("data"));
    if (!message.isString() || message.toString().trimmed().isEmpty() || message.toString().size() > TBackend::maxTextChars) {
      return done(functionError(400, QStringLiteral("message must be a text")));
    }
    if (!model.isString() || model.toString().size() > kAssistantMaxModelChars) return done(functionError(400, QStringLiteral("model must be a text")));
    if (!data.isUndefined() && !data.isNull() && !data.isObject()) return done(functionError(400, QStringLiteral("data must be an object")));
    assistant->answer({assistantChatId(body), call.caller.userId, message.toString().trimmed(), model.toString(),
                       data.isObject() ? std::optional(data.toObject()) : std::nullopt, call.language, !b->skipsOwnerCheck(),
                       call.reached, call.run},
                      done);
  }};

  // A read under the caller's rights, on a database thread.
  functions[QStringLiteral("chat-generate-title")] = {.requiresUser = true, .run = [b](TFunctionCall& call) {
    TDatabase& db = b->db();
    assistantRequireAccess(db, call.caller.userId);
    const QString chatId = assistantChatId(call.body);
    if (!b->skipsOwnerCheck()) assistantCheckChat(db, chatId, call.caller.userId, false);
    const auto first = db.query(QStringLiteral("SELECT id, content FROM assistant_turns WHERE chat_id = ? AND role = 'user' "
                                               "ORDER BY created_at ASC, %1 ASC LIMIT 1").arg(assistantTurnOrder(db)),
                                {chatId});
    const auto question = first.isEmpty() ? std::nullopt
                                          : TCrypto::open(first.first().value(QStringLiteral("content")).toByteArray(),
                                                          b->settings().keyWrappingKey,
                                                          assistantTurnContext(chatId, first.first().value(QStringLiteral("id")).toString()));
    if (!question) {
      return TReply::json(QJsonObject{{QStringLiteral("success"), false}, {QStringLiteral("error"), QStringLiteral("The chat has no question yet")}});
    }
    return TReply::json(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("title"), assistantTitle(QString::fromUtf8(*question))}});
  }, .beside = true};
}
