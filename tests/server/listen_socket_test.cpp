/*
 * Checks how a socket address is turned into numeric text and a port, and what state a newly
 * opened listening socket is in. The address test passes one text and port pair through successive
 * calls, so each result must replace the one before. The socket test asks for port 0, then uses
 * the port it was given to try a second listener.
 */
#include "server/listen_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

namespace server {
namespace {

TEST(SocketAddress, NumericTextAndPortOfIpv4AndIpv6Only) {
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(50312);
  ::inet_pton(AF_INET, "192.168.1.20", &v4.sin_addr);
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(8080);
  ::inet_pton(AF_INET6, "::ffff:10.0.0.1", &v6.sin6_addr);
  sockaddr_un local{};
  local.sun_family = AF_UNIX;

  std::string text = "old";
  int port = 7;
  describeAddress(reinterpret_cast<const sockaddr*>(&v4), text, port);
  EXPECT_EQ(text, "192.168.1.20");
  EXPECT_EQ(port, 50312);
  describeAddress(reinterpret_cast<const sockaddr*>(&v6), text, port);
  EXPECT_EQ(text, "::ffff:10.0.0.1");
  EXPECT_EQ(port, 8080);
  describeAddress(reinterpret_cast<const sockaddr*>(&local), text, port);
  EXPECT_EQ(text, "");
  EXPECT_EQ(port, -1);
  // The AF_UNIX call already left an empty text and -1, so stale values are set again to show that
  // a null address overwrites both.
  text = "old";
  port = 7;
  describeAddress(nullptr, text, port);
  EXPECT_EQ(text, "");
  EXPECT_EQ(port, -1);
}

TEST(ListenSocket, AnyFreePortNonBlockingClosedOnExecAndNeverShared) {
  const base::Result<ListenSocket> first = listenOn("127.0.0.1", 0);
  ASSERT_TRUE(first.ok()) << first.reason();
  const ListenSocket socket = first.value();
  EXPECT_GT(socket.port, 0);
  EXPECT_NE(::fcntl(socket.fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(socket.fd, F_GETFD) & FD_CLOEXEC, 0);
  // SO_ACCEPTCONN reads 1 only after listen(), so a socket that was merely bound would fail here.
  int listening = 0;
  socklen_t length = sizeof listening;
  ASSERT_EQ(::getsockopt(socket.fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length), 0);
  EXPECT_EQ(listening, 1);

  // The first socket is still open, so its port is taken; the failed result still holds a value,
  // with fd -1.
  const base::Result<ListenSocket> second = listenOn("127.0.0.1", socket.port);
  EXPECT_FALSE(second.ok());
  EXPECT_EQ(second.value().fd, -1);
  EXPECT_FALSE(second.reason().empty());
  ::close(socket.fd);
}

}  // namespace
}  // namespace server
