#include "shell/data/app_link/app_link.service.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QUrl>

#include "core/utils/app_paths.h"
#include "core/utils/async.h"

namespace {

// A link is one line; anything longer is not a link of ours.
constexpr qint64 kAppLinkMaxBytes = 64 * 1024;
constexpr int kAppLinkHandOverMs = 2000;

}  // namespace

TLocalAppLinkService::TLocalAppLinkService(QStringList arguments, QString serverName, QObject* parent)
    : TAppLinkService(parent), m_arguments(std::move(arguments)), m_serverName(std::move(serverName)) {}

TLocalAppLinkService::~TLocalAppLinkService() {
  if (m_server) m_server->close();
}

std::optional<QString> TLocalAppLinkService::linkFromArguments(const QStringList& arguments) {
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QUrl url(arguments[i], QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("meridova") || scheme == QLatin1String("http") ||
                          scheme == QLatin1String("https") || scheme == QLatin1String("file")))
      return arguments[i];
    // A file handed over by the file association arrives as a plain path.
    const QFileInfo file(arguments[i]);
    if (url.scheme().size() <= 1 && file.isFile()) return QUrl::fromLocalFile(file.absoluteFilePath()).toString();
  }
  return std::nullopt;
}

QString TLocalAppLinkService::defaultServerName() {
  // One running program per user and data folder; the name stays short for the socket path.
  const QByteArray folder = QDir(TAppPaths::supportDir()).canonicalPath().toUtf8();
  return QStringLiteral("meridova-links-") +
         QString::fromLatin1(QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16));
}

bool TLocalAppLinkService::handOver(const QString& link, const QString& serverName) {
  QLocalSocket socket;
  socket.connectToServer(serverName);
  if (!socket.waitForConnected(kAppLinkHandOverMs)) return false;
  socket.write(link.toUtf8() + '\n');
  if (!socket.waitForBytesWritten(kAppLinkHandOverMs)) return false;
  socket.disconnectFromServer();
  return true;
}

void TLocalAppLinkService::start() {
  if (m_server) return;
  m_server = new QLocalServer(this);
  // Only this user may hand links to the program.
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!m_server->listen(m_serverName)) {
    // The host program asked for a running one first, so a name in use is a socket left by a crash.
    QLocalServer::removeServer(m_serverName);
    if (!m_server->listen(m_serverName)) {
      const QString error = m_server->errorString();
      delete m_server;
      m_server = nullptr;
      throw std::runtime_error(error.toStdString());
    }
  }
  connect(m_server, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      const auto readLinks = [this, socket] {
        if (socket->bytesAvailable() > kAppLinkMaxBytes && !socket->canReadLine()) {
          socket->abort();
          return;
        }
        while (socket->canReadLine()) {
          const QString link = QString::fromUtf8(socket->readLine(kAppLinkMaxBytes)).trimmed();
          if (!link.isEmpty()) emit linkReceived(link);
        }
      };
      connect(socket, &QLocalSocket::readyRead, this, readLinks);
      // The sender writes and leaves at once: its link may already be buffered, and then no readyRead follows.
      if (socket->bytesAvailable() > 0) readLinks();
    }
  });
}

QFuture<std::optional<QString>> TLocalAppLinkService::initialLink() {
  return readyFuture(linkFromArguments(m_arguments));
}

const TProvider<TAppLinkService> appLinkServiceProvider{
    "appLinkServiceProvider", [](TServiceContainer&) -> std::shared_ptr<TAppLinkService> {
      return std::make_shared<TLocalAppLinkService>(QCoreApplication::arguments());
    }};
