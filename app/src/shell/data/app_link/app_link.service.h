// Where links reach the application: the link it was started with, and links handed to it while it runs.
// The desktop has no deep-link service of its own, so the local form takes the first argument of the
// command line that is a link, and listens on a local socket of the user's data folder: a second start
// with a link hands it to the running program there and ends (see the host program).
#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "core/providers/service_container.h"

class QLocalServer;

class TAppLinkService : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // Starts the delivery of later links; throws when links cannot be received here.
  virtual void start() = 0;
  // The link the program was started with, if any.
  virtual QFuture<std::optional<QString>> initialLink() = 0;

 signals:
  void linkReceived(const QString& link);
};

class TLocalAppLinkService : public TAppLinkService {
  Q_OBJECT
 public:
  // `arguments` as the program got them (the first is the program).
  explicit TLocalAppLinkService(QStringList arguments, QString serverName = defaultServerName(),
                                QObject* parent = nullptr);
  ~TLocalAppLinkService() override;

  void start() override;
  QFuture<std::optional<QString>> initialLink() override;

  // The first argument after the program with the scheme meridova, http, https or file, or that names an
  // existing file (as a file link).
  static std::optional<QString> linkFromArguments(const QStringList& arguments);
  // The socket of the running program of this user and data folder.
  static QString defaultServerName();
  // Hands the link to a running program; false when none answers.
  static bool handOver(const QString& link, const QString& serverName = defaultServerName());

 private:
  QStringList m_arguments;
  QString m_serverName;
  QLocalServer* m_server = nullptr;
};

extern const TProvider<TAppLinkService> appLinkServiceProvider;
