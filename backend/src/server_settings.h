// The server's settings, kept in settings.json of its data folder. The secrets are made on first start
// (never built in) and the file is readable by its owner only.
#pragma once

#include <QByteArray>
#include <QString>

struct TServerSettings {
  QByteArray jwtSecret;       // signs access tokens and the anonymous key
  QByteArray keyWrappingKey;  // seals the users' encryption keys at rest
  QString anonKey;            // the public key every client sends as "apikey"
  qint64 accessTokenSeconds = 3600;
  // A refresh token used again within this many seconds of its first use gets another token of its session (two
  // refreshes of one client crossed); later its session ends, as it was copied.
  qint64 refreshTokenReuseSeconds = 10;
  qint64 linkTokenSeconds = 24 * 3600;
  bool confirmEmail = true;   // sign-up waits for the confirmation link
  QString linkBase;           // start of the links in e-mails, e.g. "meridova://"
  QString feedbackAddress;    // where feedback mails go
  // Connections: an idle keep-alive connection closes, a request head must arrive in time, a sync stream
  // must name its session in time, and one client address holds a limited number of connections.
  qint64 idleSeconds = 60;
  qint64 requestHeadSeconds = 10;
  qint64 streamSessionSeconds = 5;
  qint64 connectionsPerClient = 128;
  // One account's (else one client address's) table requests queued for or running on the database threads,
  // one account's open change-notice sockets, and its open sync streams (one a device).
  qint64 requestsInFlightPerAccount = 32;
  qint64 noticeSocketsPerAccount = 64;
  qint64 syncStreamsPerAccount = 16;
  // Request bodies: the whole body within its deadline (this many seconds, plus a second for every 32 KiB). The
  // memory budget holds all bodies in flight, unsent answers and stream buffers together (TClientBuffers).
  qint64 requestBodySeconds = 30;
  qint64 bodyMemoryBytes = 64 * 1024 * 1024;
  // In an hour: sign-ups and chart shares from one client address, mails to one address, and the server function
  // calls of one client (a signed-in user, else an address) whose answers are kept for retries.
  qint64 signUpsPerClientHour = 10;
  qint64 sharesPerClientHour = 60;
  qint64 mailsPerAddressHour = 5;
  qint64 functionRepliesPerClientHour = 300;
  // What one account may store in the tables' rows (characters of their texts, a few for each number and row; see
  // the README): room for some 100,000 horoscopes with notes. A write that would pass it answers 413.
  qint64 accountStorageBytes = 256 * 1024 * 1024;
  // The assistant's language model: an OpenAI-compatible chat-completions endpoint and a model name
  // ("assistant_url", "assistant_model", or --assistant-url and --assistant-model). Without both the
  // assistant answers from the chart data alone. The endpoint's key comes only from the environment
  // (MERIDOVA_ASSISTANT_API_KEY) and is never written or logged.
  QString assistantUrl;
  QString assistantModel;
  QByteArray assistantApiKey;

  // Reads the settings of the folder, completing and writing back what is missing.
  static TServerSettings loadOrCreate(const QString& dataDir);
};
