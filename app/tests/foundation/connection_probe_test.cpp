// The connectivity probe: a probe still running when its connection goes ends with it, so no socket of it
// outlives the application (a crash report's probe at the end of a failed start-up did).
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "data/connection/connection.h"
#include "support/test_support.h"

namespace {

// A loopback port whose accept queue is full: a further connection attempt waits for an answer.
class TFullListener {
 public:
  TFullListener() {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length);
    ::listen(m_listener, 0);
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_filler.connectToHost(QStringLiteral("127.0.0.1"), m_port);
    m_filler.waitForConnected(testDeadlineMs());
  }
  ~TFullListener() { ::close(m_listener); }
  quint16 port() const { return m_port; }

 private:
  int m_listener = -1;
  quint16 m_port = 0;
  QTcpSocket m_filler;
};

TEST(ConnectionProbe, AProbeStillRunningEndsCancelledWithItsConnection) {
  TFullListener listener;
  auto connection = std::make_unique<TConnection>(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(listener.port())),
                                                  testDeadlineMs() * 4);
  QFuture<bool> probe = connection->hasInternetAccess();
  drainEvents();
  ASSERT_FALSE(probe.isFinished()) << "the probe was answered before the connection went";
  connection.reset();
  EXPECT_TRUE(probe.isFinished());
  EXPECT_TRUE(probe.isCanceled());
}

TEST(ConnectionProbe, AListenerOfTheAnswerMayDropTheConnection) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  auto connection = std::make_shared<TConnection>(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort())));
  QFuture<bool> probe = connection->hasInternetAccess().then([&connection](bool reachable) {
    connection.reset();
    return reachable;
  });
  EXPECT_TRUE(await(probe));
  EXPECT_EQ(connection, nullptr);
}

}  // namespace
