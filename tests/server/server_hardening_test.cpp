// The built server against hostile clients on a loopback port: path-like codes and targets,
// oversize request lines and headers, a thousand connections at once, clients that send
// nothing or send slowly. After each attack the server must still answer, and no file outside
// the quote directory may have been opened (watched with inotify).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/http_client.h"
#include "server/loopback_socket.h"
#include "server/server_files.h"
#include "server/server_process.h"
#include "server/tight_lines.h"
#include "support/child_run.h"

namespace server {
namespace {

using testing::tightLines;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::ensureDescriptorLimit;
using testing::ServerFiles;
using testing::ServerProcess;
namespace fs = std::filesystem;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// What came back on one connection.
struct Exchange {
  std::string received;
  bool closedByServer = false;  // end of stream or reset before the wait ran out
  double seconds = 0;           // from the first byte sent to the end of the stream
};

// Reads until the server ends the connection or `wait` has passed.
void readUntilClosed(int fd, Exchange& exchange, Clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return;
    char block[65536];
    const ssize_t count = ::recv(fd, block, sizeof block, 0);
    if (count > 0) {
      exchange.received.append(block, static_cast<std::size_t>(count));
    } else if (count == 0 || errno == ECONNRESET) {
      exchange.closedByServer = true;
      return;
    } else if (errno != EINTR) {
      return;
    }
  }
}

// Sends `request` (as far as the server takes it), then reads until the server closes.
Exchange exchange(int port, std::string_view request, std::chrono::milliseconds wait = 10s) {
  Exchange result;
  const int fd = testing::connectLoopback(port);
  if (fd < 0) return result;
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = start + wait;
  timeval sendTimeout{static_cast<time_t>(wait.count() / 1000), 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
  std::size_t sent = 0;
  while (sent < request.size()) {
    const ssize_t count = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (count <= 0) break;  // the server stopped reading and closed, or the wait ran out
    sent += static_cast<std::size_t>(count);
  }
  readUntilClosed(fd, result, deadline);
  result.seconds = secondsSince(start);
  ::close(fd);
  return result;
}

// The status of the first answer in `bytes`; 0 when they do not begin with one.
int statusOf(std::string_view bytes) {
  if (bytes.substr(0, 9) != "HTTP/1.1 " || bytes.size() < 12) return 0;
  return std::atoi(std::string(bytes.substr(9, 3)).c_str());
}

std::string getRequest(std::string_view target) {
  std::string request = "GET ";
  request += target;
  request += " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  return request;
}

// A normal request: its status, or -1 when no answer came.
int normalRequestStatus(int port, std::chrono::milliseconds timeout = 10s) {
  testing::HttpClient client(port, timeout);
  const auto reply = client.get("/obv.asp?dm=600000");
  return reply ? reply->status : -1;
}

// A quote file whose page would show "收盘 4242.00": the mark of a file that must stay unread.
constexpr const char* kSecretMark = "收盘 4242.00";
std::string secretQuoteText() {
  return testing::quoteText(
      5, [](int) { return 4242.0; }, [](int) { return 1; });
}

// Files outside the quote directory watched for being opened or read.
class OpenWatch {
 public:
  OpenWatch() : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~OpenWatch() { ::close(m_fd); }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  bool watch(const fs::path& path) {
    return ::inotify_add_watch(m_fd, path.c_str(), IN_OPEN | IN_ACCESS) >= 0;
  }
  // Open and read events since the last call.
  int events() const {
    int count = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
      if (got <= 0) return count;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        ++count;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  int m_fd;
};

// The server started on a free port with the fixture's directories and `extra` arguments.
class StartedServer {
 public:
  StartedServer(const ServerFiles& files, std::vector<std::string> extra)
      : m_process([&] {
          std::vector<std::string> arguments{
              "--port", "0", "--root", files.root().string(), "--quotes", files.quotes().string()};
          arguments.insert(arguments.end(), extra.begin(), extra.end());
          return arguments;
        }()),
        m_port(m_process.readListeningPort()) {}

  int port() const { return m_port; }
  ServerProcess& process() { return m_process; }

  // Stops it with SIGTERM; its access lines (those naming the loopback client), after
  // checking that it stopped cleanly.
  std::vector<std::string> stopAndTakeAccessLines() {
    int status = 0;
    const std::vector<std::string> lines = m_process.stopAndReadLines(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    std::vector<std::string> access;
    for (const std::string& line : lines) {
      if (line.find(" 127.0.0.1:") != std::string::npos) access.push_back(line);
    }
    return access;
  }

 private:
  ServerProcess m_process;
  int m_port;
};

// How many descriptors the process has open.
std::size_t openDescriptors(pid_t pid) {
  std::error_code error;
  fs::directory_iterator entries("/proc/" + std::to_string(pid) + "/fd", error);
  return error ? 0 : static_cast<std::size_t>(std::distance(entries, fs::directory_iterator()));
}

// The count of open descriptors once it has not changed for 200 ms (after an answer the
// server closes its end of the connection just after the client has seen the answer).
std::size_t settledDescriptors(pid_t pid) {
  const Clock::time_point deadline = Clock::now() + 10s;
  std::size_t count = openDescriptors(pid);
  Clock::time_point since = Clock::now();
  while (Clock::now() - since < 200ms && Clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    const std::size_t now = openDescriptors(pid);
    if (now != count) since = Clock::now();
    count = now;
  }
  return count;
}

// Waits until the process is back to `count` open descriptors (it closes a connection just
// after the client sees its end); the last count seen.
std::size_t waitForDescriptors(pid_t pid, std::size_t count) {
  const Clock::time_point deadline = Clock::now() + 10s;
  std::size_t now = openDescriptors(pid);
  while (now != count && Clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    now = openDescriptors(pid);
  }
  return now;
}

std::size_t countContaining(const std::vector<std::string>& lines, const std::string& part) {
  return static_cast<std::size_t>(std::count_if(
      lines.begin(), lines.end(),
      [&part](const std::string& line) { return line.find(part) != std::string::npos; }));
}

// --- Paths ------------------------------------------------------------------------------------

// The rule: a quote file is CODE.txt in the quote directory, CODE being six ASCII digits after
// the query is decoded once; a symbolic link there is not followed, wherever it points (404).
// Secrets lie beside the quote directory and above it; links in the quote directory point at
// them, at a directory, and at a quote file in the directory itself.
TEST(ServerHardening, PathLikeCodesAndTargetsOpenNothingOutsideTheQuoteDirectory) {
  const ServerFiles files;
  const fs::path besideQuotes = files.root() / "secret.txt";
  const fs::path aboveRoot = files.dir() / "secret.txt";
  testing::writeBytes(besideQuotes, secretQuoteText());
  testing::writeBytes(aboveRoot, secretQuoteText());
  fs::create_symlink("../secret.txt", files.quotes() / "600001.txt");
  fs::create_symlink(aboveRoot, files.quotes() / "600002.txt");
  fs::create_symlink("600000.txt", files.quotes() / "600003.txt");
  fs::create_symlink(files.dir(), files.quotes() / "600004.txt");
  fs::create_symlink(files.dir(), files.quotes() / "etc");

  StartedServer server(files, {});
  ASSERT_GT(server.port(), 0);
  ASSERT_EQ(normalRequestStatus(server.port()), 200);  // serving: its threads are up
  const std::size_t descriptors = settledDescriptors(server.process().pid());
  OpenWatch watch;
  ASSERT_TRUE(watch.watch(besideQuotes));
  ASSERT_TRUE(watch.watch(aboveRoot));

  struct Case {
    const char* target;
    int status;
  };
  const std::vector<Case> cases{
      {"/obv.asp?dm=../../etc/passwd", 400},
      {"/obv.asp?dm=../secret", 400},
      {"/obv.asp?dm=..%2F..%2Fsecret", 400},
      {"/obv.asp?dm=%2e%2e%2f%2e%2e%2fsecret", 400},
      {"/obv.asp?dm=%252e%252e%252fsecret", 400},  // encoded twice: decoded once only
      {"/obv.asp?dm=..%5C..%5Csecret", 400},
      {"/obv.asp?dm=..\\secret", 400},
      {"/obv.asp?dm=600000%00", 400},
      {"/obv.asp?dm=600000%00/../../secret", 400},
      {"/obv.asp?dm=%2Fetc%2Fpasswd", 400},
      {"/obv.asp?dm=/etc/passwd", 400},
      {"/obv.asp?dm=600000&dm=../secret", 400},
      {"/obv.asp?dm=600001", 404},  // link to the secret beside the quote directory
      {"/obv.asp?dm=600002", 404},  // absolute link to the secret above the root
      {"/obv.asp?dm=600003", 404},  // link to a quote file in the directory itself
      {"/obv.asp?dm=600004", 404},  // link to a directory
      {"/../secret.txt", 404},
      {"/%2e%2e/secret.txt", 404},
      {"/..%2Fsecret.txt", 404},
      {"/quotes/../secret.txt", 404},
      {"/secret.txt", 404},
      {"//etc/passwd", 404},
      {"/etc/secret.txt", 404},
      {"/dm.txt%00.html", 404},
      {"/obv.asp%3Fdm=600000", 404},
  };
  for (const Case& c : cases) {
    const Exchange answer = exchange(server.port(), getRequest(c.target));
    EXPECT_EQ(statusOf(answer.received), c.status) << c.target;
    EXPECT_EQ(answer.received.find(kSecretMark), std::string::npos) << c.target;
  }

  // Still serving, and the links were never followed: the secrets were not even opened.
  EXPECT_EQ(normalRequestStatus(server.port()), 200);
  EXPECT_EQ(waitForDescriptors(server.process().pid(), descriptors), descriptors);
  EXPECT_EQ(watch.events(), 0);
  // The watch does see an open of the secret.
  std::ifstream(besideQuotes).get();
  EXPECT_GT(watch.events(), 0);

  const std::vector<std::string> lines = server.stopAndTakeAccessLines();
  for (const Case& c : cases) {
    std::string logged;  // the access line writes a backslash as \x5C
    for (const char* at = c.target; *at != '\0'; ++at) {
      logged += *at == '\\' ? std::string("\\x5C") : std::string(1, *at);
    }
    EXPECT_EQ(countContaining(lines, " GET " + logged + " " + std::to_string(c.status) + " "), 1u)
        << c.target;
  }
}

// --- Oversize requests ------------------------------------------------------------------------

struct OversizeCase {
  const char* name;
  std::string request;
  int status;  // the answer, which is followed by the server closing the connection
};

std::string headers(std::size_t count, std::string_view line) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += line;
  return text;
}

// The server's read timeout is long here: each connection must be ended by the answer, at
// once, not by the timeout.
TEST(ServerHardening, OversizeRequestsGetABoundedAnswerAndTheConnectionClosed) {
  const ServerFiles files;
  StartedServer server(files, {"--read-timeout", "60"});
  ASSERT_GT(server.port(), 0);
  const std::string host = "Host: 127.0.0.1\r\n";
  const std::vector<OversizeCase> cases{
      {"RequestLineOver8KiB", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n" + host + "\r\n",
       414},
      {"RequestLineOver32KiB",
       "GET /obv.asp?dm=" + std::string(200000, '6') + " HTTP/1.1\r\n" + host + "\r\n", 414},
      {"EndlessRequestLine", "GET /" + std::string(8 << 20, 'a'), 414},
      {"HeaderLineOver8KiB",
       "GET /dm.txt HTTP/1.1\r\n" + host + "X-Long: " + std::string(10000, 'x') + "\r\n\r\n", 431},
      {"HeadsOver32KiB",
       "GET /dm.txt HTTP/1.1\r\n" + host + headers(2000, "X-Filler: 0123456789\r\n") + "\r\n", 431},
      {"EndlessHeaders",
       "GET /dm.txt HTTP/1.1\r\n" + host + headers(400000, "X-Filler: 0123456789\r\n"), 431},
      // A body is never read or waited for: the answer comes at once and the connection ends.
      {"DeclaredHugeBody",
       "POST /dm.txt HTTP/1.1\r\n" + host + "Content-Length: 1073741824\r\n\r\n", 405},
      {"GetWithHugeBody",
       "GET /dm.txt HTTP/1.1\r\n" + host + "Content-Length: 1073741824\r\n\r\n" +
           std::string(1 << 20, 'b'),
       200},
      {"ChunkedBody",
       "GET /dm.txt HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\nFFFFFFFF\r\n", 200},
  };
  for (const OversizeCase& c : cases) {
    const Exchange answer = exchange(server.port(), c.request);
    EXPECT_TRUE(answer.closedByServer) << c.name;
    // A client that sent more than the server reads (32 KiB of head) may lose the answer to
    // the reset that closing with unread bytes causes; the access line below still shows it.
    if (!answer.received.empty() || c.request.size() <= 32 * 1024) {
      EXPECT_EQ(statusOf(answer.received), c.status) << c.name;
    }
    EXPECT_TRUE(server.process().running()) << c.name;
  }
  EXPECT_EQ(normalRequestStatus(server.port()), 200);
  const std::vector<std::string> lines = server.stopAndTakeAccessLines();
  // The server's own refusals, and the library's answers to heads too large for a
  // connection's memory once the request line has come. A request line longer than that
  // memory is answered 414 by the library before it is read, and leaves no line.
  EXPECT_EQ(countContaining(lines, " - /" + std::string(9000, 'a') + " 414 0"), 1u);
  EXPECT_EQ(countContaining(lines, " - /dm.txt 431 0"), 2u);
  EXPECT_EQ(countContaining(lines, " GET /dm.txt 431 "), 1u);
  EXPECT_EQ(countContaining(lines, " POST /dm.txt 405 "), 1u);
  EXPECT_EQ(countContaining(lines, " GET /dm.txt 200 "), 2u);
}

// --- Malformed and ambiguous requests --------------------------------------------------------

// A field of /proc/PID/status in KiB ("VmHWM:"), -1 when missing.
long processStatusKiB(pid_t pid, std::string_view key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  }
  return -1;
}

// The status of every answer head in `bytes` (a head begins a line with "HTTP/1.").
std::vector<int> answerStatuses(std::string_view bytes) {
  std::vector<int> statuses;
  for (std::size_t at = 0; (at = bytes.find("HTTP/1.", at)) != std::string_view::npos; ++at) {
    if (at == 0 || bytes[at - 1] == '\n') statuses.push_back(statusOf(bytes.substr(at)));
  }
  return statuses;
}

struct HostileCase {
  const char* name;
  std::string request;
  int status;  // of the answer; 0 when the connection is closed without one
  // Answered by the library itself, which (version 0.9.75) writes the head of such an answer
  // twice, the second time as the start of the body that it announced.
  bool libraryAnswer = false;
};

// The bytes of `answer` past the body its head announces (Content-Length); -1 when it has no
// complete head or no length. `headBytes` is set to the size of the head.
long bytesPastTheBody(std::string_view answer, std::size_t& headBytes) {
  const std::size_t end = answer.find("\r\n\r\n");
  if (end == std::string_view::npos) return -1;
  headBytes = end + 4;
  const std::string_view head = answer.substr(0, headBytes);
  const std::size_t field = head.find("\r\nContent-Length: ");
  if (field == std::string_view::npos) return -1;
  const long length = std::atol(std::string(head.substr(field + 18)).c_str());
  return static_cast<long>(answer.size()) - static_cast<long>(headBytes) - length;
}

// A TLS 1.3 ClientHello for "localhost". Its supported_groups extension (type 0x000A), which
// every current client sends, holds a line feed, so the bytes before it read as a request line.
const std::string kTlsHello = [] {
  constexpr std::string_view kHex =
      "1603010058010000540303202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f"
      "00000a130113021303c02bc02f010000210000000e000c0000096c6f63616c686f7374002b000302030400"
      "0a00040002001d";
  std::string bytes;
  for (std::size_t i = 0; i + 1 < kHex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(std::string(kHex.substr(i, 2)), nullptr, 16));
  }
  return bytes;
}();

// Requests that are malformed, hide bytes from the parser, frame a body two ways, or aim at
// files: each gets a 4xx answer (505 from the library for an HTTP/2 preface) or its
// connection closed at once, never more than one answer, and nothing outside the served
// directories is opened. Range is not read: with any number of ranges the answer is the whole
// file once, or 431 when the field is too long. The server's peak memory stays small.
TEST(ServerHardening, MalformedAndAmbiguousRequestsAreRefusedAtOnce) {
  using namespace std::string_literals;
  const ServerFiles files;
  const fs::path besideQuotes = files.root() / "secret.txt";
  const fs::path aboveRoot = files.dir() / "secret.txt";
  testing::writeBytes(besideQuotes, secretQuoteText());
  testing::writeBytes(aboveRoot, secretQuoteText());
  // A code table of the size of the real one (909 KB).
  std::string table;
  while (table.size() < 909 * 1024) table += testing::codeTableFixture();
  testing::writeBytes(files.root() / "dm.txt", table);
  // The read timeout is long: a connection left waiting for it would show.
  StartedServer server(files, {"--read-timeout", "30"});
  ASSERT_GT(server.port(), 0);
  ASSERT_EQ(normalRequestStatus(server.port()), 200);
  OpenWatch watch;
  ASSERT_TRUE(watch.watch(besideQuotes));
  ASSERT_TRUE(watch.watch(aboveRoot));

  const std::string host = "Host: 127.0.0.1\r\n";
  const std::string close = "Connection: close\r\n";
  const auto get = [&](std::string_view target, std::string_view fields = {}) {
    return "GET "s + std::string(target) + " HTTP/1.1\r\n" + host + close + std::string(fields) +
           "\r\n";
  };
  // Requests hidden in a body that the library does not see announced: each would be answered
  // as a request of its own.
  const std::string hidden =
      headers(2, "GET /obv.asp?dm=600000&smuggled=1 HTTP/1.1\r\n" + host + "\r\n") +
      "GET /obv.asp?dm=600000&smuggled=2 HTTP/1.1\r\n" + host + close + "\r\n";
  // A request for `target` begun with tight lines.
  const auto tight = [](std::string_view target) {
    return "GET " + std::string(target) + " HTTP/1.1\nHost:127.0.0.1\n" + tightLines(12);
  };
  const std::string port = std::to_string(server.port());
  std::string manyItems = "/obv.asp?dm=600000";  // over 8 KiB
  for (int i = 0; i < 1500; ++i) manyItems += "&p" + std::to_string(i) + "=1";
  const std::vector<HostileCase> cases{
      {"NulInPath", "GET /dm.txt\0.html HTTP/1.1\r\n"s + host + close + "\r\n", 400},
      {"NulInQuery", "GET /obv.asp?dm=600000\0/../../secret HTTP/1.1\r\n"s + host + close + "\r\n",
       400},
      {"NulInField", get("/dm.txt", "X-Note: a\0b\r\n"s), 400},
      {"Http09", "GET /dm.txt\r\n\r\n", 400},
      {"Http09ToSecret", "GET /../secret.txt\r\n\r\n", 400},
      {"AbsoluteForm", get("http://127.0.0.1/../secret.txt"), 404},
      {"FileTarget", get("file:///etc/passwd"), 404},
      {"FileTargetToSecret", get("file://" + aboveRoot.string()), 404},
      {"EncodedDotDotSlash", get("/%2e%2e%2fsecret.txt"), 404},
      {"EncodedDotDotSlashInCode", get("/obv.asp?dm=%2e%2e%2f%2e%2e%2fsecret"), 400},
      {"OverlongSlash", get("/%c0%af..%c0%af..%c0%afsecret.txt"), 404},
      {"OverlongSlashInCode", get("/obv.asp?dm=..%c0%af..%c0%afsecret"), 400},
      {"Backslashes", get("/..\\..\\secret.txt"), 404},
      {"BackslashesInCode", get("/obv.asp?dm=..\\..\\secret"), 400},
      {"QueryOf1500Items", get(manyItems), 414},
      {"QueryOf1500ShortItems", get("/obv.asp?dm=600000" + headers(1500, "&x")), 400},
      {"LengthWithChunked",
       get("/dm.txt", "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n") + "0\r\n\r\n", 400},
      {"TwoLengths", get("/dm.txt", "Content-Length: 0\r\nContent-Length: 5\r\n") + "hello", 400},
      {"OtherCoding", get("/dm.txt", "Transfer-Encoding: gzip, chunked\r\n") + "0\r\n\r\n", 400},
      {"NegativeLength", get("/dm.txt", "Content-Length: -1\r\n"), 400, true},
      {"HugeLength", get("/dm.txt", "Content-Length: 99999999999999999999999\r\n"), 413, true},
      {"Http2Preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", 505},
      {"TlsHello", kTlsHello, 400},
      {"MissingHost", "GET /dm.txt HTTP/1.1\r\n" + close + "\r\n", 400, true},
      {"TwoHosts", get("/dm.txt", "Host: 127.0.0.2\r\n"), 400},
      {"BlankBeforeColon", "GET /dm.txt HTTP/1.1\r\nHost : 127.0.0.1\r\n" + close + "\r\n", 400,
       true},
      {"FoldedField", get("/dm.txt", "X-Note: one\r\n two\r\n"), 400},
      {"FoldedFieldWithTab", get("/dm.txt", "X-Note: one\r\n\ttwo\r\n"), 400},
      {"FoldedHost", "GET /dm.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n .evil\r\n" + close + "\r\n", 400,
       true},
      {"FoldedLengthHidesRequests",
       tight("/dm.txt?c=FoldedLength") + "Content-Length:\n " + std::to_string(hidden.size()) +
           "\n\n" + hidden,
       400},
      {"NulLineHidesRequests",
       tight("/dm.txt?c=NulLine") + "\0Content-Length: "s + std::to_string(hidden.size()) + "\n\n" +
           hidden,
       400},
      {"FoldedFieldBehindTightLines",
       tight("/dm.txt?c=FoldedField") + "X-Note:one\n two\n" + close + "\n", 400},
      {"NulInFieldBehindTightLines",
       tight("/dm.txt?c=NulInField") + "X-Note:a\0b\n"s + close + "\n", 400},
      {"HostOfTwoWords", "GET /dm.txt?c=HostOfTwoWords HTTP/1.1\r\nHost: a b\r\n" + close + "\r\n",
       400},
      {"HostWithPath", "GET /dm.txt?c=HostWithPath HTTP/1.1\r\nHost: a/b\r\n" + close + "\r\n",
       400},
      {"BareCrInField", get("/dm.txt?c=BareCrInField", "X-Note: a\rb\r\n"), 400},
      {"BareCrInHost",
       "GET /dm.txt?c=BareCrInHost HTTP/1.1\r\nHost: 127.0.0.1\r.evil\r\n" + close + "\r\n", 400},
      {"AbsoluteFormIsServed", get("http://127.0.0.1:" + port + "/dm.txt?c=Absolute"), 200},
      {"AbsoluteFormWithUser", get("http://user@127.0.0.1:" + port + "/dm.txt?c=User"), 400},
      {"BlankInTarget", get("/dm .txt"), 0},
      {"LowerCaseVersion", "GET /dm.txt http/1.1\r\n" + host + close + "\r\n", 400},
  };
  double slowest = 0;
  for (const HostileCase& c : cases) {
    const Exchange answer = exchange(server.port(), c.request);
    EXPECT_TRUE(answer.closedByServer) << c.name;
    EXPECT_LT(answer.seconds, 2.0) << c.name << ": not closed at once";
    slowest = std::max(slowest, answer.seconds);
    EXPECT_EQ(statusOf(answer.received), c.status)
        << c.name << ": " << answer.received.substr(0, 80);
    const std::vector<int> statuses = answerStatuses(answer.received);
    EXPECT_EQ(statuses.size(), c.status == 0 ? 0u : c.libraryAnswer ? 2u : 1u) << c.name;
    for (const int status : statuses) EXPECT_EQ(status, c.status) << c.name << ": another answer";
    // Exactly the announced body; the library's own answers carry their head once more, as the
    // start of their body, so a client reading by length sees that many bytes too many.
    std::size_t headBytes = 0;
    const long past = bytesPastTheBody(answer.received, headBytes);
    if (c.status == 0) {
      EXPECT_TRUE(answer.received.empty()) << c.name;
    } else if (c.libraryAnswer) {
      EXPECT_EQ(past, static_cast<long>(headBytes)) << c.name;
      EXPECT_EQ(answer.received.substr(headBytes, headBytes), answer.received.substr(0, headBytes))
          << c.name;
      if (std::string_view(c.name) == "MissingHost") {
        std::printf("the library's answer to a missing Host: %ld bytes past its body\n", past);
      }
    } else {
      EXPECT_EQ(past, 0) << c.name;
    }
    EXPECT_EQ(answer.received.find(kSecretMark), std::string::npos) << c.name;
    EXPECT_TRUE(server.process().running()) << c.name;
  }
  std::printf("%zu malformed requests: the slowest was closed after %.2f ms\n", cases.size(),
              slowest * 1000);

  // A body framed as chunked is answered at once without being read, and the connection is
  // closed, so a request hidden after its end is never answered.
  const Exchange smuggled =
      exchange(server.port(), "GET /dm.txt HTTP/1.1\r\n" + host +
                                  "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n"
                                  "GET /obv.asp?dm=600001 HTTP/1.1\r\n" +
                                  host + "\r\n");
  EXPECT_TRUE(smuggled.closedByServer);
  EXPECT_LT(smuggled.seconds, 2.0);
  EXPECT_EQ(statusOf(smuggled.received), 200);
  EXPECT_EQ(answerStatuses(smuggled.received), std::vector<int>{200});

  // Ranges, from one to five thousand: never more than the file and its head.
  for (const int items : {1, 2, 10, 100, 700, 1000, 2700, 5000}) {
    std::string ranges = "Range: bytes=";
    for (int i = 0; i < items; ++i) {
      if (i > 0) ranges += ',';
      ranges += std::to_string(2 * i);
      ranges += '-';
      ranges += std::to_string(2 * i);
    }
    const Exchange answer = exchange(server.port(), get("/dm.txt", ranges + "\r\n"));
    EXPECT_TRUE(answer.closedByServer) << items << " ranges";
    EXPECT_LT(answer.seconds, 2.0) << items << " ranges";
    EXPECT_LE(answer.received.size(), table.size() + 1024) << items << " ranges";
    const int status = statusOf(answer.received);
    if (items <= 700) {
      ASSERT_EQ(status, 200) << items << " ranges";
      const std::size_t bodyAt = answer.received.find("\r\n\r\n") + 4;
      EXPECT_EQ(answer.received.substr(bodyAt), table) << items << " ranges: the whole file";
    } else {
      EXPECT_EQ(status, 431) << items << " ranges: a field over 8 KiB";
    }
  }

  EXPECT_EQ(normalRequestStatus(server.port()), 200);
  EXPECT_EQ(watch.events(), 0) << "a file outside the served directories was opened";
  const long peakKiB = processStatusKiB(server.process().pid(), "VmHWM:");
  std::printf("server peak memory over the malformed requests: %.1f MB\n",
              static_cast<double>(peakKiB) / 1024.0);
  if (testing_support::kPeakMemoryMeaningful) {
    EXPECT_LE(peakKiB, 64 * 1024);
  }

  const std::vector<std::string> lines = server.stopAndTakeAccessLines();
  EXPECT_EQ(countContaining(lines, "dm=600001"), 0u) << "the hidden request was answered";
  EXPECT_EQ(countContaining(lines, "smuggled"), 0u) << "a request hidden in a body was answered";
  // The requests that name their case ("?c=NAME") were each answered and logged once.
  for (const HostileCase& c : cases) {
    const std::size_t at = c.request.find("?c=");
    if (at == std::string::npos) continue;
    const std::size_t begin = c.request.find(' ') + 1;
    const std::string target = c.request.substr(begin, c.request.find(' ', begin) - begin);
    EXPECT_EQ(countContaining(lines, " GET " + target + " " + std::to_string(c.status) + " "), 1u)
        << c.name;
  }
}

// --- Many and idle connections ----------------------------------------------------------------

// A thousand connections opened at once and left silent: the server accepts them all, answers
// normal requests meanwhile, and closes every one of them after its read timeout without a
// word. Then a thousand connections each send a request at once, and all are answered.
TEST(ServerHardening, ThousandConnectionsAtOnce) {
  constexpr int kConnections = 1000;
  // The test holds the client ends; the server raises its own limit to its hard limit.
  ASSERT_TRUE(ensureDescriptorLimit(kConnections + 200))
      << "the test needs " << kConnections + 200 << " open descriptors (ulimit -n)";
  const ServerFiles files;
  StartedServer server(files, {"--read-timeout", "4"});
  ASSERT_GT(server.port(), 0);
  ASSERT_EQ(normalRequestStatus(server.port()), 200);  // serving: its threads are up
  const std::size_t descriptors = settledDescriptors(server.process().pid());
  ASSERT_GT(descriptors, 0u);

  std::vector<int> idle;
  for (int i = 0; i < kConnections; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ASSERT_TRUE(result == 0 || errno == EINPROGRESS);
    idle.push_back(fd);
  }
  const Clock::time_point opened = Clock::now();

  // The server holds all of them.
  const Clock::time_point acceptDeadline = Clock::now() + 10s;
  while (openDescriptors(server.process().pid()) < descriptors + kConnections &&
         Clock::now() < acceptDeadline) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_GE(openDescriptors(server.process().pid()), descriptors + kConnections);

  // Normal requests while all of them wait: answered at once, none of them waits for the idle
  // connections. (The median within 100 ms, so that one hiccup of a loaded machine does not
  // count; every one well within the read timeout.)
  std::vector<double> seconds;
  for (int i = 0; i < 5; ++i) {
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(normalRequestStatus(server.port(), 4s), 200) << "request " << i;
    seconds.push_back(secondsSince(start));
  }
  std::sort(seconds.begin(), seconds.end());
  EXPECT_LE(seconds[2], 0.1) << "median of 5";
  EXPECT_LT(seconds.back(), 1.0) << "slowest of 5";
  std::printf("normal request among %d idle connections: median of 5 %.4f s, slowest %.4f s\n",
              kConnections, seconds[2], seconds.back());

  // Every idle connection ends: closed by the server after the read timeout, nothing sent.
  std::vector<pollfd> polled;
  polled.reserve(idle.size());
  for (const int fd : idle) polled.push_back(pollfd{fd, POLLIN, 0});
  std::size_t closed = 0, answered = 0;
  const Clock::time_point deadline = opened + 4s + 20s;
  while (closed < polled.size() && Clock::now() < deadline) {
    if (::poll(polled.data(), polled.size(), 200) <= 0) continue;
    for (pollfd& entry : polled) {
      if (entry.fd < 0 || entry.revents == 0) continue;
      char byte;
      const ssize_t count = ::recv(entry.fd, &byte, 1, 0);
      if (count > 0) ++answered;
      if (count >= 0 || errno == ECONNRESET) {
        ::close(entry.fd);
        entry.fd = -1;
        ++closed;
      }
    }
  }
  const double allClosed = secondsSince(opened);
  for (const pollfd& entry : polled) {
    if (entry.fd >= 0) ::close(entry.fd);
  }
  EXPECT_EQ(closed, polled.size());
  EXPECT_EQ(answered, 0u);
  EXPECT_GE(allClosed, 3.9) << "closed before the read timeout";
  std::printf("%zu idle connections closed by the server %.3f s after opening\n", closed,
              allClosed);

  // A thousand requests at once.
  const std::string request = getRequest("/dm.txt");
  std::vector<int> busy;
  for (int i = 0; i < kConnections; ++i) {
    const int fd = testing::connectLoopback(server.port());
    ASSERT_GE(fd, 0) << "connection " << i;
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    busy.push_back(fd);
  }
  const Clock::time_point sent = Clock::now();
  int ok = 0;
  for (const int fd : busy) {
    Exchange answer;
    readUntilClosed(fd, answer, sent + 20s);
    if (answer.closedByServer && statusOf(answer.received) == 200) ++ok;
    ::close(fd);
  }
  EXPECT_EQ(ok, kConnections);
  std::printf("%d simultaneous requests answered in %.3f s\n", ok, secondsSince(sent));

  EXPECT_EQ(normalRequestStatus(server.port()), 200);
  EXPECT_EQ(waitForDescriptors(server.process().pid(), descriptors), descriptors)
      << "descriptors left open";
  const std::vector<std::string> lines = server.stopAndTakeAccessLines();
  EXPECT_EQ(countContaining(lines, " GET /dm.txt 200 "), static_cast<std::size_t>(kConnections));
}

// Clients that send nothing, half a request, only empty lines (which may come before a request
// line and are skipped), or a request one byte at a time (a byte every 100 ms, which no
// per-read timeout would ever end) are cut off at the read timeout, which counts from the
// connection being made; thirty silent ones do not keep others waiting.
TEST(ServerHardening, SilentAndSlowClientsAreCutOffAtTheReadTimeout) {
  const ServerFiles files;
  StartedServer server(files, {"--read-timeout", "1"});
  ASSERT_GT(server.port(), 0);

  std::vector<int> silent;
  silent.reserve(30);
  for (int i = 0; i < 30; ++i) silent.push_back(testing::connectLoopback(server.port()));
  const Clock::time_point start = Clock::now();

  Exchange half, emptyLines, drip;
  std::thread halfClient([&] { half = exchange(server.port(), "GET /dm.txt HTTP/1.1\r\nHost"); });
  std::thread emptyLinesClient([&] { emptyLines = exchange(server.port(), "\r\n\r\n"); });
  std::thread dripClient([&] {
    const int fd = testing::connectLoopback(server.port());
    const std::string request = getRequest("/obv.asp?dm=600000&padding=" + std::string(100, 'p'));
    const Clock::time_point begun = Clock::now();
    for (const char byte : request) {
      if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) break;
      readUntilClosed(fd, drip, Clock::now() + 100ms);
      if (drip.closedByServer) break;
    }
    if (!drip.closedByServer) readUntilClosed(fd, drip, Clock::now() + 10s);
    drip.seconds = secondsSince(begun);
    ::close(fd);
  });

  // Answered while all of those wait.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(normalRequestStatus(server.port(), 5s), 200);

  std::size_t silentClosed = 0;
  for (const int fd : silent) {
    Exchange answer;
    readUntilClosed(fd, answer, start + 15s);
    if (answer.closedByServer && answer.received.empty()) ++silentClosed;
    ::close(fd);
  }
  const double silentSeconds = secondsSince(start);
  halfClient.join();
  emptyLinesClient.join();
  dripClient.join();

  EXPECT_EQ(silentClosed, silent.size());
  EXPECT_GE(silentSeconds, 0.9);
  EXPECT_TRUE(half.closedByServer);
  EXPECT_EQ(statusOf(half.received), 408);
  EXPECT_GE(half.seconds, 0.9);
  EXPECT_TRUE(emptyLines.closedByServer);
  EXPECT_EQ(statusOf(emptyLines.received), 408);
  EXPECT_GE(emptyLines.seconds, 0.9);
  EXPECT_TRUE(drip.closedByServer);
  EXPECT_EQ(statusOf(drip.received), 408);
  EXPECT_GE(drip.seconds, 0.9);
  EXPECT_LT(drip.seconds, 10.0) << "the slow client was not cut off";
  std::printf("read timeout 1 s: silent closed after %.3f s, half request %.3f s, drip %.3f s\n",
              silentSeconds, half.seconds, drip.seconds);

  EXPECT_EQ(normalRequestStatus(server.port()), 200);
  const std::vector<std::string> lines = server.stopAndTakeAccessLines();
  EXPECT_EQ(countContaining(lines, " - - 408 0"), 3u);
}

// --- Listening address ------------------------------------------------------------------------

// The local address of the listening TCP socket on `port`, as /proc/net/tcp writes it
// ("0100007F" is 127.0.0.1); empty when there is none.
std::string listeningAddress(int port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  char portText[8];
  std::snprintf(portText, sizeof portText, "%04X", port);
  while (std::getline(table, line)) {
    // "  sl  local_address rem_address   st ..." -> "0: 0100007F:1F8A 00000000:0000 0A ..."
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (state == "0A" && local.size() > 5 && local.substr(local.size() - 4) == portText) {
      return local.substr(0, local.size() - 5);
    }
  }
  return {};
}

TEST(ServerHardening, ListensOnLoopbackUnlessToldOtherwise) {
  const ServerFiles files;
  {
    StartedServer server(files, {});
    ASSERT_GT(server.port(), 0);
    EXPECT_EQ(listeningAddress(server.port()), "0100007F");
  }
  ServerProcess process({"--host", "0.0.0.0", "--port", "0", "--root", files.root().string()});
  const std::optional<std::string> line = process.readLine();
  ASSERT_TRUE(line);
  const std::size_t at = line->find("http://0.0.0.0:");
  ASSERT_NE(at, std::string::npos) << *line;
  const int port = std::atoi(line->c_str() + at + std::string_view("http://0.0.0.0:").size());
  EXPECT_EQ(listeningAddress(port), "00000000");
}

}  // namespace
}  // namespace server
