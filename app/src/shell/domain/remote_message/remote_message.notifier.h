// Picks the first announcement meant for this build and user that has not been seen, and presents it: a
// user message, or a dialog that the listener at the root shows and reports closed.
#pragma once

#include <QDateTime>
#include <QFuture>
#include <QJsonObject>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

#include "core/message/message.model.h"
#include "core/providers/service_container.h"
#include "core/utils/notifier.h"
#include "shell/data/remote_message/remote_message.repository.h"

class TSharedPrefsDataSource;
class VersionOkNotifier;

// Sign of a against b over the first three dot-separated numbers (missing or non-numeric parts count 0).
int compareVersions(const QString& a, const QString& b);

// Who the user is, as far as an audience rule asks.
struct TAudienceEvaluator {
  bool isAdmin = false;   // holds admin or owner
  bool isTester = false;
  std::optional<QString> userId;

  bool matches(const std::optional<QJsonObject>& audience) const;
};

// What eligibility is decided on, fixed for one start.
struct TRemoteMessageFacts {
  QString version;
  std::optional<qint64> build;
  TAudienceEvaluator audience;
};

// What has been shown: ids of messages without dedup key, and the highest revision per dedup key.
struct TShownRemoteMessages {
  QStringList ids;
  QJsonObject revisions;
};

QList<TRemoteMessage> eligibleRemoteMessages(const QList<TRemoteMessage>& messages, const TRemoteMessageFacts& facts,
                                             const TShownRemoteMessages& shown, const QDateTime& nowUtc);

struct TRemoteMessageState {
  enum class Kind { initial, idle, showDialog };
  Kind kind = Kind::initial;
  std::optional<TRemoteMessage> message;
  std::optional<QString> title;
  QString body;
  std::optional<QString> callToActionLabel, callToActionUrl;
  bool blocking = false;
  quint64 serial = 0;  // tells two presentations of the same message apart

  bool operator==(const TRemoteMessageState&) const = default;
};

class RemoteMessageNotifier : public TNotifier<TRemoteMessageState> {
  Q_OBJECT
 public:
  struct Dependencies {
    std::shared_ptr<TRemoteMessageRepository> repository;
    std::shared_ptr<TSharedPrefsDataSource> preferences;
    std::shared_ptr<VersionOkNotifier> versionOk;
    std::function<QFuture<TRemoteMessageFacts>()> facts;
    std::function<QString()> languageCode;
    std::function<void(const TMessage&)> sendMessage;
    std::function<QDateTime()> now;
  };

  explicit RemoteMessageNotifier(Dependencies dependencies, QObject* parent = nullptr);
  ~RemoteMessageNotifier() override;

  // Runs the first selection and watches the table; started by itself once the update gate lets it.
  QFuture<void> initialize();
  // Starts the selection again with fresh facts (another user signed in).
  void restart();
  // The dialog of this message has closed: it counts as seen.
  void dialogCompleted(const TRemoteMessage& message);

  TShownRemoteMessages shown() const;

 private:
  using TMessageKey = std::pair<QString, qint64>;  // id and revision: another revision is another message
  static TMessageKey keyOf(const TRemoteMessage& message) { return {message.id, message.revision}; }

  void startWhenAllowed();
  void onRows(const QList<TRow>& rows);
  // Presents the message unless it is still on screen, which would only show it a second time.
  void presentUnlessShown(const TRemoteMessage& message);
  void present(const TRemoteMessage& message);
  void markAsShown(const TRemoteMessage& message);

  Dependencies m_deps;
  bool m_started = false;
  TRemoteMessageFacts m_facts;
  std::unique_ptr<TRowsWatch> m_watch;
  quint64 m_serial = 0;
  TShownRemoteMessages m_marked;
  // Dialogs presented and not closed yet; they stay open through a new start.
  QSet<TMessageKey> m_openDialogs;
  // The user message this start's first selection sent: the watch's first rows are the rows it came from.
  std::optional<TMessageKey> m_sentAtStart;
  bool m_firstRows = false;
};

extern const TProvider<RemoteMessageNotifier> remoteMessageProvider;
