// The connection watch on its own, over real loopback TCP connections (it reads the kernel's
// count of received bytes), without the HTTP library: what it cuts, when, and what it answers.
#include "server/connection_watch.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/listen_socket.h"
#include "server/loopback_socket.h"

namespace server {
namespace {

using namespace std::chrono_literals;

// A client connection and the server's end of it, as the watch is given it.
struct Pair {
  int client = -1;
  WatchedConnection server;
  ~Pair() {
    if (client >= 0) ::close(client);
    if (server.fd >= 0) ::close(server.fd);
  }
};

class ConnectionWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::Result<ListenSocket> listening = listenOn("127.0.0.1", 0);
    ASSERT_TRUE(listening.ok()) << listening.reason();
    m_listen = listening.value();
  }
  void TearDown() override { ::close(m_listen.fd); }

  std::unique_ptr<Pair> connect() {
    auto pair = std::make_unique<Pair>();
    pair->client = testing::connectToLoopback(m_listen.port);
    pollfd ready{m_listen.fd, POLLIN, 0};
    EXPECT_EQ(::poll(&ready, 1, 5000), 1);
    pair->server.fd = ::accept4(m_listen.fd, nullptr, nullptr, SOCK_CLOEXEC);
    pollfd connected{pair->client, POLLOUT, 0};
    EXPECT_EQ(::poll(&connected, 1, 5000), 1);
    return pair;
  }

  // What the client reads until the server's end is shut down; waits at most `limit`.
  static std::string readUntilClosed(int client, std::chrono::milliseconds limit) {
    std::string received;
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      pollfd ready{client, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) != 1) {
        received += "<still open>";
        return received;
      }
      char buffer[512];
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return received;
      received.append(buffer, static_cast<std::size_t>(n));
    }
  }

  // Whether the client's connection is still open, without waiting.
  static bool stillOpen(int client) {
    pollfd ready{client, POLLIN, 0};
    return ::poll(&ready, 1, 0) == 0;
  }

  ListenSocket m_listen;
};

struct CutLog {
  std::mutex mutex;
  std::vector<int> statuses;
  ConnectionWatch::CutLog sink() {
    return [this](const WatchedConnection&, int status) {
      const std::lock_guard lock(mutex);
      statuses.push_back(status);
    };
  }
  std::vector<int> taken() {
    const std::lock_guard lock(mutex);
    return statuses;
  }
};

TEST_F(ConnectionWatchTest, AtTheDeadlineASilentConnectionIsClosedAndAPartHeadAnswered408) {
  CutLog log;
  ConnectionWatch watch(200ms, log.sink());
  watch.start();
  const auto silent = connect();
  const auto partHead = connect();
  ASSERT_EQ(::send(partHead->client, "GET / HT", 8, MSG_NOSIGNAL), 8);
  watch.add(silent->server);
  watch.add(partHead->server);

  EXPECT_EQ(readUntilClosed(silent->client, 5s), "");
  EXPECT_EQ(readUntilClosed(partHead->client, 5s),
            "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(silent->server.phase, ConnectionPhase::Cut);
  EXPECT_EQ(partHead->server.phase, ConnectionPhase::Cut);
  EXPECT_EQ(log.taken(), std::vector<int>{408});
  // Cut first: the head coming now is too late.
  EXPECT_FALSE(watch.beginAnswer(partHead->server));
  watch.remove(silent->server);
  watch.remove(partHead->server);
  watch.finish();
}

TEST_F(ConnectionWatchTest, AnAnsweredConnectionIsLeftAloneUntilItWaitsAgain) {
  CutLog log;
  ConnectionWatch watch(200ms, log.sink());
  watch.start();
  const auto answered = connect();
  const auto waiting = connect();
  watch.add(answered->server);
  watch.add(waiting->server);
  ASSERT_TRUE(watch.beginAnswer(answered->server));

  // The same deadline passed for both: only the waiting one is cut.
  EXPECT_EQ(readUntilClosed(waiting->client, 5s), "");
  EXPECT_TRUE(stillOpen(answered->client));
  EXPECT_EQ(answered->server.phase, ConnectionPhase::Answering);

  // Its answer done, it waits for the next head, with a deadline of its own.
  watch.awaitNext(answered->server);
  EXPECT_EQ(answered->server.phase, ConnectionPhase::Waiting);
  EXPECT_EQ(readUntilClosed(answered->client, 5s), "");
  EXPECT_TRUE(log.taken().empty());
  watch.remove(answered->server);
  watch.remove(waiting->server);
  watch.finish();
}

TEST_F(ConnectionWatchTest, PastItsCapacityTheLongestWaitingAreClosedButNoneBeingAnswered) {
  CutLog log;
  ConnectionWatch watch(1h, log.sink());
  // Four kept; making room leaves three (a thirty-second below, at least one).
  watch.setCapacity(4);
  watch.start();
  std::vector<std::unique_ptr<Pair>> pairs;
  pairs.reserve(5);
  for (int i = 0; i < 5; ++i) pairs.push_back(connect());
  watch.add(pairs[0]->server);
  ASSERT_TRUE(watch.beginAnswer(pairs[0]->server));  // the oldest, but being answered
  for (int i = 1; i < 5; ++i) watch.add(pairs[i]->server);

  // Five open, three kept: the two that have waited longest go.
  EXPECT_EQ(readUntilClosed(pairs[1]->client, 5s), "");
  EXPECT_EQ(readUntilClosed(pairs[2]->client, 5s), "");
  for (const int i : {0, 3, 4}) EXPECT_TRUE(stillOpen(pairs[i]->client)) << i;
  EXPECT_EQ(pairs[0]->server.phase, ConnectionPhase::Answering);
  for (auto& pair : pairs) watch.remove(pair->server);
  watch.finish();
}

// Connections are added by the thread that serves each, which may come to a connection a while
// after it was accepted: the order of their acceptance decides which have waited longest.
TEST_F(ConnectionWatchTest, PastItsCapacityTheEarliestAcceptedGoWhateverOrderTheyWereAddedIn) {
  CutLog log;
  ConnectionWatch watch(1h, log.sink());
  watch.setCapacity(4);
  watch.start();
  std::vector<std::unique_ptr<Pair>> pairs;
  pairs.reserve(5);
  for (int i = 0; i < 5; ++i) pairs.push_back(connect());
  const ConnectionWatch::Clock::time_point first = ConnectionWatch::Clock::now() - 1s;
  // Added newest first: pair i was accepted i milliseconds after the first.
  for (int i = 4; i >= 0; --i) watch.add(pairs[i]->server, first + std::chrono::milliseconds(i));

  EXPECT_EQ(readUntilClosed(pairs[0]->client, 5s), "");
  EXPECT_EQ(readUntilClosed(pairs[1]->client, 5s), "");
  for (const int i : {2, 3, 4}) EXPECT_TRUE(stillOpen(pairs[i]->client)) << i;
  for (auto& pair : pairs) watch.remove(pair->server);
  watch.finish();
}

TEST_F(ConnectionWatchTest, PastItsCapacityIdleConnectionsGoBeforeOneSendingItsRequest) {
  CutLog log;
  ConnectionWatch watch(1h, log.sink());
  watch.setCapacity(4);
  watch.start();
  std::vector<std::unique_ptr<Pair>> pairs;
  pairs.reserve(5);
  for (int i = 0; i < 5; ++i) pairs.push_back(connect());
  // The oldest has its request on the way: its bytes have come, not yet read by the server.
  ASSERT_EQ(::send(pairs[0]->client, "GET /dm.txt HT", 14, MSG_NOSIGNAL), 14);
  pollfd arrived{pairs[0]->server.fd, POLLIN, 0};
  ASSERT_EQ(::poll(&arrived, 1, 5000), 1);
  for (int i = 0; i < 5; ++i) watch.add(pairs[i]->server);

  // Five open, three kept: the two idle ones that have waited longest go, not the one sending.
  EXPECT_EQ(readUntilClosed(pairs[1]->client, 5s), "");
  EXPECT_EQ(readUntilClosed(pairs[2]->client, 5s), "");
  for (const int i : {0, 3, 4}) EXPECT_TRUE(stillOpen(pairs[i]->client)) << i;
  EXPECT_EQ(pairs[0]->server.phase, ConnectionPhase::Waiting);
  EXPECT_TRUE(log.taken().empty()) << "no 408 for a request on its way";
  for (auto& pair : pairs) watch.remove(pair->server);
  watch.finish();
}

TEST_F(ConnectionWatchTest, StoppingClosesTheWaitingAtOnceAndTheAnsweredWhenTheirAnswerIsDone) {
  ConnectionWatch watch(1h, [](const WatchedConnection&, int) {});
  watch.start();
  const auto answered = connect();
  const auto waiting = connect();
  watch.add(answered->server);
  watch.add(waiting->server);
  ASSERT_TRUE(watch.beginAnswer(answered->server));

  watch.closeWaiting();
  EXPECT_EQ(readUntilClosed(waiting->client, 5s), "");
  EXPECT_TRUE(stillOpen(answered->client));
  watch.awaitNext(answered->server);
  EXPECT_EQ(readUntilClosed(answered->client, 5s), "");
  watch.waitForAnswers(5s);
  // A connection accepted while stopping is closed as it comes.
  const auto late = connect();
  watch.add(late->server);
  EXPECT_EQ(readUntilClosed(late->client, 5s), "");
  for (Pair* pair : {answered.get(), waiting.get(), late.get()}) watch.remove(pair->server);
  watch.finish();
}

}  // namespace
}  // namespace server
