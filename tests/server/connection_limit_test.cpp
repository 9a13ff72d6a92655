// The server at its connection limit: one client holding every connection it can, idle, must
// not lock others out. The limit is set low here; the read timeout long, so that no connection
// is freed by it while the test runs.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/companion_server.h"
#include "server/connection_watch.h"
#include "server/http_client.h"
#include "server/loopback_socket.h"
#include "server/running_server.h"
#include "server/server_files.h"

namespace server {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::connectToLoopback;
using testing::ensureDescriptorLimit;
using testing::HttpClient;
using testing::RunningServer;
using testing::ServerFiles;

constexpr std::size_t kLimit = 64;

ConnectionLimits lowLimits() {
  ConnectionLimits limits;
  limits.maxConnections = kLimit;
  limits.readTimeout = std::chrono::minutes(10);
  return limits;
}

// Whether the server has ended the connection (end of stream or reset) without sending
// anything; `answered` is set when bytes came.
bool closedByServer(int fd, bool& answered) {
  pollfd ready{fd, POLLIN, 0};
  if (::poll(&ready, 1, 0) <= 0) return false;
  char byte;
  const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
  if (got > 0) answered = true;
  return got == 0 || (got < 0 && errno == ECONNRESET);
}

// A real request on a new connection: the status, or -1 when no answer came within `wait`.
int freshRequest(int port, std::chrono::milliseconds wait) {
  HttpClient client(port, wait);
  const auto reply = client.get("/obv.asp?dm=600000");
  return reply ? reply->status : -1;
}

// Keep-alive connections that made one request each and now wait, then three times the limit
// of connections that never send anything: a new request is answered long before the read
// timeout would free anything, and the connections closed to make room are the ones that had
// waited longest, closed without a word.
TEST(ConnectionLimit, IdleConnectionsAreClosedOldestFirstToAnswerANewRequest) {
  ASSERT_TRUE(ensureDescriptorLimit(2048));
  const ServerFiles files;
  RunningServer server(files.config(), lowLimits());

  std::vector<std::unique_ptr<HttpClient>> kept;
  for (int i = 0; i < 16; ++i) {
    kept.push_back(std::make_unique<HttpClient>(server.port(), 5s));
    const auto reply = kept.back()->get("/dm.txt");
    ASSERT_TRUE(reply) << "kept connection " << i;
    ASSERT_EQ(reply->status, 200);
  }
  std::vector<int> silent;
  for (std::size_t i = 0; i < 3 * kLimit; ++i) {
    const int fd = connectToLoopback(server.port());
    ASSERT_GE(fd, 0);
    silent.push_back(fd);
  }

  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(freshRequest(server.port(), 5s), 200) << "request " << i << " at the limit";
  }

  // The keep-alive connections had waited longest: each has been closed, with nothing sent.
  for (std::size_t i = 0; i < kept.size(); ++i) {
    HttpClient& client = *kept[i];
    // The client sees the close before its next request and opens a new connection: the
    // closed one is recognised by the local port changing.
    const int before = client.localPort();
    const auto reply = client.get("/dm.txt");
    ASSERT_TRUE(reply) << "kept connection " << i << " got no answer after its close";
    EXPECT_NE(client.localPort(), before) << "kept connection " << i << " is still open";
  }
  // The newest silent connections are still open; every closed one was closed silently.
  std::size_t closedSilent = 0;
  bool answered = false;
  for (const int fd : silent) closedSilent += closedByServer(fd, answered) ? 1 : 0;
  EXPECT_FALSE(answered) << "a connection that sent nothing got bytes";
  EXPECT_GT(closedSilent, 0u);
  for (std::size_t i = silent.size() - kLimit / 2; i < silent.size(); ++i) {
    bool ignored = false;
    EXPECT_FALSE(closedByServer(silent[i], ignored)) << "one of the newest, " << i << ", closed";
  }
  for (const int fd : silent) ::close(fd);
  EXPECT_TRUE(server.stop());
}

// A client that opens a new connection for every one the server closes, keeping three times the
// limit open or opening, cannot starve others: every real request made meanwhile is answered.
TEST(ConnectionLimit, AClientReopeningWhatTheServerClosesDoesNotStarveOthers) {
  ASSERT_TRUE(ensureDescriptorLimit(2048));
  const ServerFiles files;
  RunningServer server(files.config(), lowLimits());

  std::atomic<bool> done = false;
  std::atomic<std::size_t> reopened = 0;
  std::thread holder([&] {
    std::vector<pollfd> held;
    for (std::size_t i = 0; i < 3 * kLimit; ++i) {
      held.push_back(pollfd{connectToLoopback(server.port()), POLLIN, 0});
    }
    while (!done) {
      if (::poll(held.data(), held.size(), 20) <= 0) continue;
      for (pollfd& entry : held) {
        if (entry.revents == 0) continue;
        ::close(entry.fd);
        entry.fd = connectToLoopback(server.port());
        entry.revents = 0;
        ++reopened;
      }
    }
    for (const pollfd& entry : held) ::close(entry.fd);
  });

  // Only once the holder has had connections closed is the server at its limit.
  const Clock::time_point deadline = Clock::now() + 10s;
  while (reopened < kLimit && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
  const std::size_t reopenedBefore = reopened;
  int answered = 0;
  constexpr int kRequests = 40;
  for (int i = 0; i < kRequests && i - answered < 3; ++i) {
    answered += freshRequest(server.port(), 5s) == 200 ? 1 : 0;
  }
  const std::size_t reopenedDuring = reopened - reopenedBefore;
  done = true;
  holder.join();

  EXPECT_GE(reopenedBefore, kLimit) << "the holder never reached the limit";
  EXPECT_GT(reopenedDuring, 0u) << "nothing was closed to make room for the requests";
  EXPECT_EQ(answered, kRequests);
  std::printf("%d of %d requests answered while a client re-opened %zu connections\n", answered,
              kRequests, reopenedDuring);
  EXPECT_TRUE(server.stop());
}

// The connections kept, and the library's limit above them, fit the descriptors the process
// may open, with a reserve for the listening socket, the library's own and files being read.
TEST(ConnectionLimit, KeptConnectionsFitTheDescriptorLimit) {
  struct Case {
    std::size_t maxConnections;
    std::uint64_t descriptors;
    std::size_t kept;
    std::size_t library;
  };
  for (const Case& c : std::vector<Case>{{4096, 20000, 4096, 4608},
                                         {4096, 4096 + 512 + 96, 4096, 4608},
                                         {4096, 1024, 825, 928},
                                         {64, 20000, 64, 80},
                                         {1, 20000, 8, 24},
                                         {4096, 10, 15, 16}}) {
    const ConnectionCapacity capacity = connectionCapacity(c.maxConnections, 8, c.descriptors);
    EXPECT_EQ(capacity.kept, c.kept) << c.maxConnections << " in " << c.descriptors;
    EXPECT_EQ(capacity.library, c.library) << c.maxConnections << " in " << c.descriptors;
  }
}

}  // namespace
}  // namespace server
