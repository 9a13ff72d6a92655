#include "server/companion_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/http_client.h"
#include "server/running_server.h"
#include "server/server_files.h"
#include "server/server_process.h"
#include "support/unprivileged.h"

namespace server {
namespace {

using namespace std::chrono_literals;
using testing::HttpClient;
using testing::RunningServer;
using testing::ServerFiles;
using testing::ServerProcess;

// The server's client on a kept connection, with a 5 s timeout.
HttpClient clientOf(const RunningServer& server) { return HttpClient(server.port(), 5s); }

TEST(CompanionServer, AnswersOverHttp) {
  const ServerFiles files;
  RunningServer server(files.config());
  HttpClient client = clientOf(server);

  auto reply = client.get("/dm.txt");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, testing::codeTableFixture());
  EXPECT_EQ(reply->header("Content-Type"), "text/plain");

  reply = client.get("/obv.asp?dm=600000");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(reply->body.find("<title>600000 能量K线</title>"), std::string::npos);
  EXPECT_NE(reply->body.find("<svg"), std::string::npos);

  // The query is decoded before the check: encoded digits are a code, encoded dots are not.
  reply = client.get("/obv.asp?dm=%36%30%30%30%30%30");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  for (const char* target :
       {"/obv.asp?dm=..%2Fetc", "/obv.asp?dm=%2E%2E%2Fetc", "/obv.asp?dm=60000",
        "/obv.asp?dm=600000&dm=600000", "/obv.asp?dm=%EF%BC%96%EF%BC%90%EF%BC%90%EF%BC%90%EF%BC%90",
        "/obv.asp"}) {
    reply = client.get(target);
    ASSERT_TRUE(reply) << target;
    EXPECT_EQ(reply->status, 400) << target;
    EXPECT_EQ(reply->header("Content-Type"), "text/html; charset=utf-8") << target;
  }

  reply = client.get("/obv.asp?dm=600001");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 404);
  reply = client.get("/quotes/600000.txt");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 404);

  reply = client.post("/dm.txt", "x");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 405);
  EXPECT_EQ(reply->header("Allow"), "GET, HEAD");

  reply = client.head("/dm.txt");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_TRUE(reply->body.empty());
  EXPECT_EQ(reply->header("Content-Length"), std::to_string(testing::codeTableFixture().size()));

  EXPECT_TRUE(server.stop());
  // Workers log after they answer, so lines of consecutive requests may come in either order.
  const std::vector<std::string> lines = server.lines();
  ASSERT_EQ(lines.size(), 13u);
  const auto logged = [&lines](const std::string& part) {
    return std::count_if(lines.begin(), lines.end(), [&part](const std::string& line) {
      return line.find(part) != std::string::npos;
    });
  };
  EXPECT_EQ(logged(" 127.0.0.1:"), 13);
  EXPECT_EQ(logged(" GET /dm.txt 200 " + std::to_string(testing::codeTableFixture().size())), 1);
  EXPECT_EQ(logged(" GET /obv.asp?dm=%36%30%30%30%30%30 200 "), 1);
  EXPECT_EQ(logged(" POST /dm.txt 405 "), 1);
}

// A client that sent half a request holds one worker; others are still answered meanwhile.
TEST(CompanionServer, ServesOthersWhileAClientStalls) {
  const ServerFiles files;
  RunningServer server(files.config());

  const int stalled = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(stalled, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(stalled, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const std::string half = "GET /dm.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  ASSERT_EQ(::send(stalled, half.data(), half.size(), 0), static_cast<ssize_t>(half.size()));

  std::vector<std::thread> clients;
  std::vector<int> statuses(4, 0);
  clients.reserve(statuses.size());
  for (int& status : statuses) {
    clients.emplace_back([&server, &status] {
      HttpClient client = clientOf(server);
      client.setTimeout(2s);
      const auto reply = client.get("/obv.asp?dm=600000");
      status = reply ? reply->status : -1;
    });
  }
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(statuses, std::vector<int>(4, 200));
  ::close(stalled);
  EXPECT_TRUE(server.stop());
}

// Everything the server sends until it closes the connection (or 10 s pass).
std::string readToEnd(int fd) {
  std::string bytes;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
    char block[4096];
    const ssize_t count = ::recv(fd, block, sizeof block, 0);
    if (count <= 0) break;
    bytes.append(block, static_cast<std::size_t>(count));
  }
  return bytes;
}

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Requests sent back to back in one piece are answered in order on the same connection, and
// a connection is kept for the next request until the client closes it.
TEST(CompanionServer, AnswersPipelinedRequestsInOrderAndKeepsTheConnection) {
  const ServerFiles files;
  RunningServer server(files.config());
  const int fd = testing::connectLoopback(server.port());
  ASSERT_GE(fd, 0);
  const std::string requests =
      "GET /obv.asp?dm=600000 HTTP/1.1\r\nHost: x\r\n\r\n"
      "GET /dm.txt HTTP/1.1\r\nHost: x\r\n\r\n"
      "GET /nothing HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(::send(fd, requests.data(), requests.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(requests.size()));
  const std::string answers = readToEnd(fd);
  ::close(fd);
  const std::size_t page = answers.find("HTTP/1.1 200 OK");
  const std::size_t table = answers.find("HTTP/1.1 200 OK", page + 1);
  const std::size_t missing = answers.find("HTTP/1.1 404 ");
  ASSERT_NE(table, std::string::npos) << answers.substr(0, 300);
  EXPECT_LT(page, answers.find("<svg"));
  EXPECT_LT(answers.find("<svg"), table);
  EXPECT_NE(answers.find(testing::codeTableFixture(), table), std::string::npos);
  EXPECT_LT(table, missing);
  EXPECT_NE(missing, std::string::npos);
  EXPECT_EQ(countOf(answers, "HTTP/1.1 "), 3u);

  // A client that keeps its connection: three requests, one client port in the log.
  HttpClient client = clientOf(server);
  for (int i = 0; i < 3; ++i) {
    const auto reply = client.get("/dm.txt");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
  }
  client.close();
  EXPECT_TRUE(server.stop());
  std::vector<std::string> ports;
  for (const std::string& line : server.lines()) {
    if (line.find(" GET /dm.txt 200 ") == std::string::npos) continue;
    const std::size_t colon = line.find("127.0.0.1:");
    ports.push_back(line.substr(colon, line.find(' ', colon) - colon));
  }
  ASSERT_EQ(ports.size(), 4u);
  EXPECT_EQ(std::count(ports.begin(), ports.end(), ports.back()), 3);
}

// stop() does not wait for connections that have sent nothing, or only part of a request:
// they are closed at once, long before their read timeout.
TEST(CompanionServer, StopClosesWaitingConnectionsAtOnce) {
  const ServerFiles files;
  ConnectionLimits limits;
  limits.readTimeout = std::chrono::minutes(10);
  RunningServer server(files.config(), limits);
  std::vector<int> waiting;
  waiting.reserve(20);
  for (int i = 0; i < 20; ++i) waiting.push_back(testing::connectLoopback(server.port()));
  const std::string half = "GET /dm.txt HTTP/1.1\r\nHost: x\r\n";
  ::send(waiting.back(), half.data(), half.size(), MSG_NOSIGNAL);
  const auto reply = clientOf(server).get("/dm.txt");  // all of them are accepted by now
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);

  EXPECT_TRUE(server.stop());
  for (const int fd : waiting) {
    ASSERT_GE(fd, 0);
    pollfd ready{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&ready, 1, 0), 1) << "a waiting connection is still open after stop()";
    char byte;
    EXPECT_EQ(::recv(fd, &byte, 1, MSG_DONTWAIT), 0);
    ::close(fd);
  }
  // The listening socket is closed too: nothing answers at the port any more.
  const int late = testing::connectLoopback(server.port());
  EXPECT_LT(late, 0) << "a connection was accepted after stop()";
  if (late >= 0) ::close(late);
}

// How many descriptors this process has open (the in-process server's sockets among them).
std::size_t openDescriptors() {
  std::error_code error;
  std::filesystem::directory_iterator entries("/proc/self/fd", error);
  return error ? 0
               : static_cast<std::size_t>(
                     std::distance(entries, std::filesystem::directory_iterator()));
}

// The count once it has not changed for 200 ms.
std::size_t settledDescriptors() {
  std::size_t count = openDescriptors();
  for (auto since = std::chrono::steady_clock::now();
       std::chrono::steady_clock::now() - since < 200ms;) {
    std::this_thread::sleep_for(20ms);
    if (const std::size_t now = openDescriptors(); now != count) {
      count = now;
      since = std::chrono::steady_clock::now();
    }
  }
  return count;
}

// Waits until this process has `count` descriptors open, at most 10 s; true when it has.
bool waitForDescriptors(std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (openDescriptors() != count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Clients that ask for the code table and never read the answer hold no thread: others are
// answered meanwhile. Each is dropped once it has taken none of its answer for the write
// timeout (which the library counts in whole seconds: 500 ms becomes 1 s).
TEST(CompanionServer, ClientsThatDoNotReadAreDroppedAfterTheWriteTimeout) {
  const ServerFiles files;
  // Larger than what the socket buffers of a connection take.
  const std::string table(6 << 20, 'x');
  testing::writeBytes(files.root() / "dm.txt", table);
  ConnectionLimits limits;
  limits.workerThreads = 2;
  limits.writeTimeout = std::chrono::milliseconds(500);
  RunningServer server(files.config(), limits);
  {
    HttpClient warmUp = clientOf(server);
    const auto reply = warmUp.get("/obv.asp?dm=600000");  // serving: its threads are up
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200);
  }
  const std::size_t descriptors = settledDescriptors();

  std::vector<int> stuck;
  const std::string request = "GET /dm.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  for (std::size_t i = 0; i < limits.workerThreads + 1; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    stuck.push_back(fd);
  }
  const auto sent = std::chrono::steady_clock::now();
  // Both ends of each stuck connection are open: the server has accepted them all.
  ASSERT_TRUE(waitForDescriptors(descriptors + 2 * stuck.size()));

  {
    HttpClient client = clientOf(server);
    const auto reply = client.get("/obv.asp?dm=600000");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 1s) << "answered before any was dropped";
  }

  // The server closes its ends of the stuck connections (and of the one just used).
  ASSERT_TRUE(waitForDescriptors(descriptors + stuck.size()));
  const double dropped =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
  EXPECT_GE(dropped, 0.9) << "dropped before the write timeout";
  std::printf("clients that do not read dropped %.3f s after their requests\n", dropped);
  for (const int fd : stuck) {
    const std::string received = readToEnd(fd);
    EXPECT_GT(received.size(), 0u);
    EXPECT_LT(received.size(), table.size());
    ::close(fd);
  }
  EXPECT_TRUE(server.stop());
}

TEST(CompanionServer, StopBeforeRunEndsRunAtOnce) {
  const ServerFiles files;
  CompanionServer server(files.config(), nullptr);
  ASSERT_TRUE(server.bind("127.0.0.1", 0).ok());
  server.stop();
  EXPECT_TRUE(server.run().ok());
}

TEST(CompanionServer, RunWithoutBindingFailsSayingSo) {
  const ServerFiles files;
  CompanionServer server(files.config(), nullptr);
  const base::Outcome ran = server.run();
  EXPECT_FALSE(ran.ok());
  EXPECT_EQ(ran.reason(), "not bound");
}

TEST(CompanionServer, SecondServerOnTheSamePortFailsToBind) {
  const ServerFiles files;
  RunningServer first(files.config());
  CompanionServer second(files.config(), nullptr);
  const base::Outcome bound = second.bind("127.0.0.1", first.port());
  EXPECT_FALSE(bound.ok());
  EXPECT_FALSE(bound.reason().empty());
  // The first one is unharmed.
  const auto reply = clientOf(first).get("/dm.txt");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
}

// --- The executable --------------------------------------------------------------------------

class ServerExecutable : public ::testing::TestWithParam<int> {};

TEST_P(ServerExecutable, ServesLogsAndStopsCleanlyOnSignal) {
  const ServerFiles files;
  ServerProcess process(
      {"--port", "0", "--root", files.root().string(), "--quotes", files.quotes().string()});
  const int port = process.readListeningPort();
  ASSERT_GT(port, 0);

  HttpClient client(port, 5s);

  auto reply = client.get("/dm.txt");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, testing::codeTableFixture());
  reply = client.get("/obv.asp?dm=../x");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 400);

  process.signal(GetParam());
  std::vector<std::string> lines;
  while (const std::optional<std::string> line = process.readLine()) lines.push_back(*line);
  const int status = process.waitForExit();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);

  std::vector<std::string> requestLines;
  for (const std::string& line : lines) {
    if (line.find(" 127.0.0.1:") != std::string::npos) requestLines.push_back(line);
  }
  ASSERT_EQ(requestLines.size(), 2u);
  // Workers log after they answer: the two lines may come in either order.
  std::sort(
      requestLines.begin(), requestLines.end(), [](const std::string& a, const std::string& b) {
        return a.find("/dm.txt") != std::string::npos && b.find("/dm.txt") == std::string::npos;
      });
  EXPECT_NE(requestLines[0].find(" GET /dm.txt 200 "), std::string::npos) << requestLines[0];
  EXPECT_NE(requestLines[1].find(" GET /obv.asp?dm=../x 400 "), std::string::npos)
      << requestLines[1];
}

INSTANTIATE_TEST_SUITE_P(Signals, ServerExecutable, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& testCase) {
                           return testCase.param == SIGTERM ? "Sigterm" : "Sigint";
                         });

TEST(ServerExecutableStart, PortInUseIsReportedWithExitStatus1) {
  const ServerFiles files;
  RunningServer other(files.config());
  ServerProcess process({"--port", std::to_string(other.port()), "--root", files.root().string()});
  const std::optional<std::string> line = process.readLine();
  ASSERT_TRUE(line);
  EXPECT_NE(line->find("cannot listen on 127.0.0.1:" + std::to_string(other.port())),
            std::string::npos)
      << *line;
  const int status = process.waitForExit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(ServerExecutableStart, BadArgumentIsReported) {
  ServerProcess process({"--port", "http"});
  const std::optional<std::string> line = process.readLine();
  ASSERT_TRUE(line);
  EXPECT_NE(line->find("--port"), std::string::npos) << *line;
  const int status = process.waitForExit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

// The start-up line and exit status of a server whose directories cannot be served.
struct RefusedStart {
  std::string line;
  int status = -1;
};

RefusedStart startRefused(const std::vector<std::string>& arguments,
                          const std::string& executable = QUORVEL_SERVER_EXECUTABLE) {
  ServerProcess process(arguments, executable);
  RefusedStart start;
  start.line = process.readLine().value_or("");
  start.status = process.waitForExit();
  return start;
}

// A root or quote directory that is missing, is a file, or cannot be read stops the server at
// its start with exit status 1 and a line naming the option, the path and the reason, before
// it listens: a server that would answer 404 to everything does not start.
TEST(ServerExecutableStart, DirectoriesThatCannotBeServedStopTheStart) {
  const ServerFiles files;
  const std::string missing = (files.dir() / "no-such-directory").string();
  const std::string file = (files.root() / "dm.txt").string();
  struct Case {
    std::vector<std::string> arguments;
    std::string expected;
  };
  const std::vector<Case> cases{
      {{"--port", "0", "--root", missing},
       "cannot serve --root " + missing + ": " + std::strerror(ENOENT)},
      {{"--port", "0", "--root", files.root().string(), "--quotes", missing},
       "cannot serve --quotes " + missing + ": " + std::strerror(ENOENT)},
      {{"--port", "0", "--root", file},
       "cannot serve --root " + file + ": " + std::strerror(ENOTDIR)},
  };
  for (const Case& c : cases) {
    const RefusedStart start = startRefused(c.arguments);
    EXPECT_NE(start.line.find(c.expected), std::string::npos) << start.line;
    ASSERT_TRUE(WIFEXITED(start.status)) << c.expected;
    EXPECT_EQ(WEXITSTATUS(start.status), 1) << c.expected;
  }

  // Unreadable directories, as a user whom the permission bits bind. That user runs a copy of
  // the server in the directory it is given: the build may lie in a folder private to the user
  // running the tests.
  const std::filesystem::path locked = files.dir() / "locked";
  std::filesystem::create_directory(locked);
  const std::string server =
      testing_support::copyProgramInto(QUORVEL_SERVER_EXECUTABLE, files.dir()).string();
  if (const std::string why = testing_support::handToUnprivilegedUser(files.dir()); !why.empty())
    GTEST_SKIP() << why;
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  const std::string problems = testing_support::runUnprivileged([&]() -> std::string {
    std::string failures;
    for (const char* option : {"--root", "--quotes"}) {
      std::vector<std::string> arguments{"--port", "0", "--root", files.root().string()};
      arguments.emplace_back(option);
      arguments.push_back(locked.string());
      const RefusedStart start = startRefused(arguments, server);
      const std::string expected = std::string("cannot serve ") + option + " " + locked.string() +
                                   ": " + std::strerror(EACCES);
      if (start.line.find(expected) == std::string::npos) failures += "line: " + start.line + "\n";
      if (!WIFEXITED(start.status) || WEXITSTATUS(start.status) != 1) failures += "not exit 1\n";
    }
    return failures;
  });
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  EXPECT_EQ(problems, "");
}

// An IPv6 address is shown in brackets, and the server answers on it.
TEST(ServerExecutableStart, AnIpv6HostIsShownInBracketsAndServed) {
  const ServerFiles files;
  ServerProcess process({"--host", "::1", "--port", "0", "--root", files.root().string(),
                         "--quotes", files.quotes().string()});
  const std::string line = process.readLine().value_or("");
  const std::string prefix = "listening on http://[::1]:";
  const std::size_t at = line.find(prefix);
  ASSERT_NE(at, std::string::npos) << line;
  const int port = std::atoi(line.c_str() + at + prefix.size());
  EXPECT_NE(line.find(std::to_string(port) + "/ (root "), std::string::npos) << line;
  HttpClient client(port, 5s, true);
  const auto reply = client.get("/dm.txt");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, testing::codeTableFixture());
}

}  // namespace
}  // namespace server
