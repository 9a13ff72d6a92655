#include "server/companion_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/tcp.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "server/obv_page.h"
#include "server/receive_tap.h"
#include "server/request_head.h"

namespace server {
namespace {

using Clock = std::chrono::steady_clock;

// The local time of an access line, worked out once a second on each thread (localtime_r
// takes a lock of the C library that every answering thread would wait for).
std::string localTimeNow() {
  thread_local std::time_t second = -1;
  thread_local std::string text;
  const std::time_t now = std::time(nullptr);
  if (now != second) {
    std::tm parts{};
    localtime_r(&now, &parts);
    char buffer[32];
    text.assign(buffer, std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &parts));
    second = now;
  }
  return text;
}

// The library's timeouts are whole seconds, and 0 means none.
unsigned int wholeSeconds(std::chrono::milliseconds duration) {
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(duration).count();
  return static_cast<unsigned int>(std::clamp<long long>(seconds, 1, 24 * 3600));
}

const char* reasonPhrase(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 408:
      return "Request Timeout";
    case 414:
      return "URI Too Long";
    default:
      return "Error";
  }
}

// A fixed answer without a body, written straight to a connection on which nothing has been
// written yet (its head is incomplete), without waiting: the socket's empty buffer takes it.
void sendFixedAnswer(int fd, int status) {
  const std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) +
                           "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
  [[maybe_unused]] const ssize_t sent =
      ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Bytes the kernel has received on a TCP socket since it was opened.
std::uint64_t bytesReceived(int fd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return 0;
  return info.tcpi_bytes_received;
}

void describeAddress(const sockaddr* address, std::string& text, int& port) {
  char buffer[INET6_ADDRSTRLEN] = {};
  text.clear();
  port = -1;
  if (address == nullptr) return;
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    ::inet_ntop(AF_INET, &v4->sin_addr, buffer, sizeof buffer);
    port = ntohs(v4->sin_port);
  } else if (address->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    ::inet_ntop(AF_INET6, &v6->sin6_addr, buffer, sizeof buffer);
    port = ntohs(v6->sin6_port);
  }
  text = buffer;
}

// Where a connection stands for the watch.
enum class Phase {
  Waiting,    // for a request head, with a deadline
  Answering,  // its head has come; the library's inactivity timeout (the write timeout) holds
  Cut,        // closed by the server: the library ends it at its next turn
};

constexpr std::uint64_t kBytesUnknown = ~std::uint64_t(0);

// One connection the library has accepted. Created when it is accepted and deleted when the
// library closes it; the library's threads and the watch thread both reach it.
struct Connection {
  int fd = -1;
  std::string address;
  int port = -1;

  // Shared with the watch. A change of phase is made by whoever wins it (compare and swap):
  // the head arriving on the library's thread, or the deadline passing on the watch thread.
  std::atomic<Phase> phase = Phase::Waiting;
  std::atomic<Clock::rep> deadline{0};
  // Received when the head it waits for was begun; filled in by the watch when unknown.
  std::atomic<std::uint64_t> bytesBeforeHead{0};
  std::size_t slot = 0;  // in the watch's list, under its mutex

  // The request under way, only ever touched by the connection's library thread.
  std::string target;     // as sent
  bool headRead = false;  // the access handler has seen the complete head
  bool answered = false;  // an answer is queued
  // What the connection has received, cut into heads and checked as they were sent.
  HeadStream heads{kMaxHeadBytes};

  bool changePhase(Phase from, Phase to) { return phase.compare_exchange_strong(from, to); }
};

// Cuts connections whose request head has not come by its deadline: the read timeout from
// the connection being accepted or from its previous answer, however slowly bytes trickle
// in (the library's own timeout only counts silence). A request costs the watch two atomic
// changes; its thread looks over the connections only when the earliest deadline may have
// come. A connection is cut by shutting its socket down, which the library sees as the client
// leaving, so it closes the connection on its own thread. The library tells of every
// connection closed before it closes its descriptor, and that waits for the look-over, so the
// watch never touches a reused descriptor.
class ConnectionWatch {
 public:
  // Told of each connection answered 408, from the watch thread (the connection's target may
  // be changing on its own thread meanwhile, and is not to be read).
  using CutLog = std::function<void(const Connection&, int status)>;

  ConnectionWatch(std::chrono::milliseconds readTimeout, CutLog log)
      : m_readTimeout(readTimeout), m_log(std::move(log)) {}
  ~ConnectionWatch() { finish(); }
  ConnectionWatch(const ConnectionWatch&) = delete;
  ConnectionWatch& operator=(const ConnectionWatch&) = delete;

  void start() {
    const std::lock_guard lock(m_mutex);
    m_finished = false;
    m_stopping = false;
    m_thread = std::thread([this] { watch(); });
  }

  void finish() {
    {
      const std::lock_guard lock(m_mutex);
      m_finished = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
  }

  // A new connection, waiting for its first head.
  void add(Connection& connection) {
    const std::lock_guard lock(m_mutex);
    connection.slot = m_connections.size();
    m_connections.push_back(&connection);
    if (m_stopping) {
      cut(connection, Phase::Waiting, false);
      return;
    }
    connection.bytesBeforeHead = 0;
    connection.deadline = deadlineFromNow();
    if (m_sleepingIndefinitely) m_changed.notify_all();
  }

  // The head has come: the connection leaves the watch while it is answered. False when the
  // watch cut it first.
  bool beginAnswer(Connection& connection) {
    if (!connection.changePhase(Phase::Waiting, Phase::Answering)) return false;
    ++m_answering;
    return true;
  }

  // A request has ended (answered, or refused by the library): the connection waits for its
  // next head, or is closed when the server is stopping.
  void awaitNext(Connection& connection) {
    const bool answering = connection.phase == Phase::Answering;
    if (m_stopping) {
      if (answering) cut(connection, Phase::Answering, false);
    } else if (answering) {
      connection.bytesBeforeHead = kBytesUnknown;
      connection.deadline = deadlineFromNow();
      connection.phase = Phase::Waiting;
      if (m_sleepingIndefinitely) {
        const std::lock_guard lock(m_mutex);
        m_changed.notify_all();
      }
    } else if (connection.phase == Phase::Waiting) {
      connection.deadline = deadlineFromNow();
    }
    if (answering) leaveAnswering();
  }

  // The library is closing the connection.
  void remove(Connection& connection) {
    const std::lock_guard lock(m_mutex);
    Connection* last = m_connections.back();
    m_connections[connection.slot] = last;
    last->slot = connection.slot;
    m_connections.pop_back();
    if (connection.changePhase(Phase::Answering, Phase::Cut)) leaveAnswering();
  }

  // Answers a connection whose head is still coming with `status` and closes it; false when it
  // was cut already.
  bool refuse(Connection& connection, int status) {
    if (!connection.changePhase(Phase::Waiting, Phase::Cut)) return false;
    sendFixedAnswer(connection.fd, status);
    ::shutdown(connection.fd, SHUT_RDWR);
    return true;
  }

  // Stopping: every connection that waits for a head is closed now, and every other one as
  // soon as its answer is done.
  void closeWaiting() {
    const std::lock_guard lock(m_mutex);
    m_stopping = true;
    for (Connection* connection : m_connections) cut(*connection, Phase::Waiting, false);
  }

  // Waits until no answer is under way, at most `limit`.
  void waitForAnswers(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    m_idle.wait_for(lock, limit, [this] { return m_answering == 0; });
  }

 private:
  Clock::rep deadlineFromNow() const {
    return (Clock::now() + m_readTimeout).time_since_epoch().count();
  }

  void leaveAnswering() {
    if (--m_answering == 0 && m_stopping) {
      const std::lock_guard lock(m_mutex);
      m_idle.notify_all();
    }
  }

  // Closes the connection when it is still in phase `from`.
  void cut(Connection& connection, Phase from, bool answerTimeout) {
    if (!connection.changePhase(from, Phase::Cut)) return;
    if (answerTimeout) {
      sendFixedAnswer(connection.fd, 408);
      m_log(connection, 408);
    }
    ::shutdown(connection.fd, SHUT_RDWR);
  }

  void watch() {
    std::unique_lock lock(m_mutex);
    while (!m_finished) {
      // Every deadline is the same time after its start and only ever moves later, so none
      // can come before the earliest one seen at the last look-over.
      // Set before the look-over: a connection that begins waiting during it either is seen
      // or sees this and wakes the watch.
      m_sleepingIndefinitely = true;
      Clock::rep earliest = std::numeric_limits<Clock::rep>::max();
      const Clock::rep now = Clock::now().time_since_epoch().count();
      for (std::size_t i = 0; i < m_connections.size();) {
        Connection& connection = *m_connections[i++];
        if (connection.phase != Phase::Waiting) continue;
        std::uint64_t before = connection.bytesBeforeHead;
        if (before == kBytesUnknown) {
          before = bytesReceived(connection.fd);
          connection.bytesBeforeHead = before;
        }
        const Clock::rep deadline = connection.deadline;
        if (deadline > now) {
          earliest = std::min(earliest, deadline);
        } else {
          // A 408 only when part of a head has come since the connection began waiting.
          cut(connection, Phase::Waiting, bytesReceived(connection.fd) > before);
        }
      }
      m_sleepingIndefinitely = earliest == std::numeric_limits<Clock::rep>::max();
      if (m_sleepingIndefinitely) {
        m_changed.wait(lock);
      } else {
        m_changed.wait_until(lock, Clock::time_point(Clock::duration(earliest)));
      }
    }
  }

  const std::chrono::milliseconds m_readTimeout;
  const CutLog m_log;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::condition_variable m_idle;
  std::vector<Connection*> m_connections;  // every open connection
  std::atomic<std::size_t> m_answering = 0;
  std::atomic<bool> m_stopping = false;
  std::atomic<bool> m_sleepingIndefinitely = false;
  bool m_finished = false;
  std::thread m_thread;
};

Connection* connectionOf(MHD_Connection* mhd) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info == nullptr ? nullptr : static_cast<Connection*>(info->socket_context);
}

}  // namespace

std::string formatAccessLine(std::string_view time, std::string_view clientAddress, int clientPort,
                             std::string_view method, std::string_view target, int status,
                             std::size_t bytes) {
  std::string line;
  line.reserve(64 + target.size());
  line += time;
  line += ' ';
  line += clientAddress.empty() ? std::string_view("-") : clientAddress;
  line += ':';
  line += std::to_string(clientPort);
  line += ' ';
  line += method.empty() ? std::string_view("-") : method;
  line += ' ';
  if (target.empty()) line += '-';
  for (const char c : target) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte < 0x7f && byte != '\\') {
      line += c;
    } else {
      constexpr char kHex[] = "0123456789ABCDEF";
      line += "\\x";
      line += kHex[byte >> 4];
      line += kHex[byte & 0xf];
    }
  }
  line += ' ';
  line += std::to_string(status);
  line += ' ';
  line += std::to_string(bytes);
  return line;
}

struct CompanionServer::Impl {
  ServerConfig config;
  LogSink log;
  ConnectionLimits limits;
  std::mutex logMutex;
  ConnectionWatch watch;

  std::mutex stateMutex;
  std::condition_variable stateChanged;
  int listenFd = -1;
  bool running = false;
  bool stopRequested = false;
  int port = -1;
  std::string libraryMessage;  // the library's last message, for a failed start

  Impl(ServerConfig serverConfig, LogSink sink, ConnectionLimits connectionLimits)
      : config(std::move(serverConfig)),
        log(std::move(sink)),
        limits(connectionLimits),
        watch(connectionLimits.readTimeout, [this](const Connection& connection, int status) {
          writeLog(formatAccessLine(localTimeNow(), connection.address, connection.port, "", "",
                                    status, 0));
        }) {}

  void writeLog(const std::string& line) {
    const std::lock_guard lock(logMutex);
    if (log) log(line);
  }

  // The library's inactivity timeout while a connection waits for a head: a little after the
  // watch's deadline, which ends it first.
  unsigned int waitingSeconds() const { return wholeSeconds(limits.readTimeout) + 1; }

  Reply replyFor(std::string_view method, std::string_view target) const {
    try {
      // Path and query are read from the target as sent, by the server's own rules (each
      // decoded once, every query item kept, so that a second dm item is seen), not from the
      // library's decoded copies.
      return handleRequest(config, method, targetPath(target), parseQuery(targetQuery(target)));
    } catch (const std::exception&) {
      return {500,
              "text/html; charset=utf-8",
              renderErrorPage(500, "服务器错误", "处理请求时出错。"),
              {}};
    }
  }

  // Queues `reply` as the answer; head and body leave in one write. With `close` the
  // connection ends after it.
  MHD_Result answer(MHD_Connection* mhd, Connection& connection, std::string_view method,
                    Reply reply, bool close) {
    auto* body = new std::string(std::move(reply.body));
    MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
        body->size(), body->data(), [](void* owned) { delete static_cast<std::string*>(owned); },
        body);
    if (response == nullptr) {
      delete body;
      return MHD_NO;
    }
    if (!reply.contentType.empty()) {
      MHD_add_response_header(response, "Content-Type", reply.contentType.c_str());
    }
    for (const auto& [name, value] : reply.headers) {
      MHD_add_response_header(response, name.c_str(), value.c_str());
    }
    if (close) MHD_add_response_header(response, "Connection", "close");
    const std::size_t bytes = body->size();
    const MHD_Result queued =
        MHD_queue_response(mhd, static_cast<unsigned int>(reply.status), response);
    MHD_destroy_response(response);
    connection.answered = true;
    writeLog(formatAccessLine(localTimeNow(), connection.address, connection.port, method,
                              connection.target, reply.status, bytes));
    return queued;
  }

  // The library's access handler: first called once the head is complete, then again (with
  // any body, which is dropped) until the request is done.
  MHD_Result onRequest(MHD_Connection* mhd, const char* method, const char* /*version*/,
                       size_t* uploadSize, void** requestContext) {
    auto* connection = static_cast<Connection*>(*requestContext);
    if (connection == nullptr) connection = connectionOf(mhd);
    if (connection == nullptr || connection->phase == Phase::Cut) return MHD_NO;
    *requestContext = connection;
    if (!connection->headRead) {
      connection->headRead = true;
      if (!watch.beginAnswer(*connection)) return MHD_NO;
      MHD_set_connection_option(mhd, MHD_CONNECTION_OPTION_TIMEOUT,
                                wholeSeconds(limits.writeTimeout));
      const HeadVerdict verdict = connection->heads.verdictFor(connection->target);
      if (verdict.refusal) {
        const Refusal& refusal = *verdict.refusal;
        return answer(mhd, *connection, method,
                      {refusal.status,
                       "text/html; charset=utf-8",
                       renderErrorPage(refusal.status, refusal.title, refusal.detail),
                       {}},
                      true);
      }
      // A body is not waited for: answered at once, and the connection closed after it, so
      // that nothing of the body is taken for a request.
      if (verdict.body != BodyFraming::None) {
        return answer(mhd, *connection, method, replyFor(method, connection->target), true);
      }
      return MHD_YES;
    }
    if (*uploadSize != 0) {
      *uploadSize = 0;
      return MHD_YES;
    }
    if (connection->answered) return MHD_YES;
    return answer(mhd, *connection, method, replyFor(method, connection->target), false);
  }

  // The request line has come: its target is kept as sent, and refused at once when too long
  // or of too many items, before the library parses it.
  void* onRequestLine(const char* uri, MHD_Connection* mhd) {
    Connection* connection = connectionOf(mhd);
    if (connection == nullptr) return nullptr;
    connection->target = uri;
    connection->headRead = false;
    connection->answered = false;
    if (const std::optional<Refusal> refusal = checkRequestTarget(connection->target);
        refusal && watch.refuse(*connection, refusal->status)) {
      writeLog(formatAccessLine(localTimeNow(), connection->address, connection->port, "",
                                connection->target, refusal->status, 0));
    }
    return connection;
  }

  // `code` is the library's reason. Only a request that completed leaves its connection open
  // for another one; any other end closes it, and the library (0.9.75) also reports such an
  // end for a connection it has already taken off its lists: after a second error on one
  // head (a request line refused at once, whose query then overflows the connection's
  // memory) it marks the connection closed without reporting, and reports when the client's
  // hang-up is handled. A timeout set then would put the connection back on the list of
  // timeouts after it is freed.
  void onRequestEnded(MHD_Connection* mhd, void** requestContext, MHD_RequestTerminationCode code) {
    auto* connection = static_cast<Connection*>(*requestContext);
    if (connection == nullptr) return;
    if (!connection->answered && connection->phase != Phase::Cut) {
      // The library answered the head itself (too large, malformed).
      const MHD_ConnectionInfo* status =
          MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_HTTP_STATUS);
      if (status != nullptr && status->http_status != 0) {
        writeLog(formatAccessLine(localTimeNow(), connection->address, connection->port, "",
                                  connection->target, static_cast<int>(status->http_status), 0));
      }
    }
    connection->target.clear();
    connection->headRead = false;
    connection->answered = false;
    if (code == MHD_REQUEST_TERMINATED_COMPLETED_OK) {
      MHD_set_connection_option(mhd, MHD_CONNECTION_OPTION_TIMEOUT, waitingSeconds());
    }
    watch.awaitNext(*connection);
  }

  void onConnection(MHD_Connection* mhd, void** socketContext,
                    MHD_ConnectionNotificationCode code) {
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      auto* connection = new Connection;
      if (const MHD_ConnectionInfo* fd =
              MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_CONNECTION_FD)) {
        connection->fd = fd->connect_fd;
        tapReceived(connection->fd, connection->heads);
      }
      if (const MHD_ConnectionInfo* client =
              MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
        describeAddress(client->client_addr, connection->address, connection->port);
      }
      *socketContext = connection;
      watch.add(*connection);
    } else if (auto* connection = static_cast<Connection*>(*socketContext)) {
      watch.remove(*connection);
      untapReceived(connection->fd);
      delete connection;
      *socketContext = nullptr;
    }
  }

  void onLibraryMessage(const char* format, va_list arguments) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string message = text;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
      message.pop_back();
    const std::lock_guard lock(stateMutex);
    libraryMessage = std::move(message);
  }

  // The library's callbacks, with the server as their closure.
  static MHD_Result accessHandler(void* cls, MHD_Connection* mhd, const char*, const char* method,
                                  const char* version, const char*, size_t* uploadSize,
                                  void** requestContext) {
    return static_cast<Impl*>(cls)->onRequest(mhd, method, version, uploadSize, requestContext);
  }
  static void* requestLineCallback(void* cls, const char* uri, MHD_Connection* mhd) {
    return static_cast<Impl*>(cls)->onRequestLine(uri, mhd);
  }
  static void requestEndedCallback(void* cls, MHD_Connection* mhd, void** requestContext,
                                   MHD_RequestTerminationCode code) {
    static_cast<Impl*>(cls)->onRequestEnded(mhd, requestContext, code);
  }
  static void connectionCallback(void* cls, MHD_Connection* mhd, void** socketContext,
                                 MHD_ConnectionNotificationCode code) {
    static_cast<Impl*>(cls)->onConnection(mhd, socketContext, code);
  }
  static void libraryMessageCallback(void* cls, const char* format, va_list arguments) {
    static_cast<Impl*>(cls)->onLibraryMessage(format, arguments);
  }
};

CompanionServer::CompanionServer(ServerConfig config, LogSink log, ConnectionLimits limits)
    : m_impl(std::make_unique<Impl>(std::move(config), std::move(log), limits)) {}

CompanionServer::~CompanionServer() {
  stop();
  if (m_impl->listenFd >= 0) ::close(m_impl->listenFd);
}

base::Outcome CompanionServer::bind(const std::string& host, int port) {
  Impl& impl = *m_impl;
  const std::lock_guard lock(impl.stateMutex);
  if (impl.listenFd >= 0) return base::Outcome::failure("already bound");
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int failure = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
      failure != 0) {
    return base::Outcome::failure(::gai_strerror(failure));
  }
  std::string why = "the address is not available";
  for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
    const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                            address->ai_protocol);
    if (fd < 0) {
      why = std::strerror(errno);
      continue;
    }
    // The port may be taken over from old connections that linger (SO_REUSEADDR), but never
    // shared with another live listener: a second server on the same port fails.
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, address->ai_addr, address->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
      why = std::strerror(errno);
      ::close(fd);
      continue;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    std::string text;
    describeAddress(reinterpret_cast<const sockaddr*>(&bound), text, impl.port);
    impl.listenFd = fd;
    break;
  }
  ::freeaddrinfo(found);
  return impl.listenFd >= 0 ? base::Outcome::success() : base::Outcome::failure(why);
}

int CompanionServer::port() const { return m_impl->port; }

base::Outcome CompanionServer::run() {
  Impl& impl = *m_impl;
  int listenFd = -1;
  {
    const std::lock_guard lock(impl.stateMutex);
    if (impl.stopRequested) return base::Outcome::success();
    if (impl.running) return base::Outcome::failure("already running");
    if (impl.listenFd < 0) return base::Outcome::failure("not bound");
    impl.running = true;
    listenFd = impl.listenFd;
    impl.listenFd = -1;  // the library's from here on
  }
  const auto finished = [&impl] {
    {
      const std::lock_guard lock(impl.stateMutex);
      impl.running = false;
    }
    impl.stateChanged.notify_all();
  };

  impl.watch.start();
  const unsigned int threads =
      static_cast<unsigned int>(std::max<std::size_t>(1, impl.limits.workerThreads));
  const unsigned int connections =
      static_cast<unsigned int>(std::max<std::size_t>(threads, impl.limits.maxConnections));
  MHD_Daemon* daemon = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC | MHD_USE_ERROR_LOG |
          MHD_USE_TURBO,
      0, nullptr, nullptr, &Impl::accessHandler, &impl, MHD_OPTION_EXTERNAL_LOGGER,
      &Impl::libraryMessageCallback, &impl, MHD_OPTION_LISTEN_SOCKET, listenFd,
      MHD_OPTION_THREAD_POOL_SIZE, threads, MHD_OPTION_CONNECTION_LIMIT, connections,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, impl.limits.connectionMemory,
      MHD_OPTION_CONNECTION_TIMEOUT, impl.waitingSeconds(),
      // Refuses HTTP/1.1 requests without Host and blanks in a field name or the target.
      MHD_OPTION_STRICT_FOR_CLIENT, 1, MHD_OPTION_URI_LOG_CALLBACK, &Impl::requestLineCallback,
      &impl, MHD_OPTION_NOTIFY_COMPLETED, &Impl::requestEndedCallback, &impl,
      MHD_OPTION_NOTIFY_CONNECTION, &Impl::connectionCallback, &impl, MHD_OPTION_END);
  if (daemon == nullptr) {
    impl.watch.finish();
    ::close(listenFd);
    const std::lock_guard lock(impl.stateMutex);
    std::string why = "the HTTP library did not start";
    if (!impl.libraryMessage.empty()) why += ": " + impl.libraryMessage;
    impl.running = false;
    impl.stateChanged.notify_all();
    return base::Outcome::failure(why);
  }

  {
    std::unique_lock lock(impl.stateMutex);
    impl.stateChanged.wait(lock, [&impl] { return impl.stopRequested; });
  }
  // The waiting connections closed, and any accepted from here on (the watch cuts them);
  // answers under way given their time; then the library stops and closes the listening socket.
  // The library's quiesce is not used: with a pool of epoll workers, 0.9.75 aborts ("Failed to
  // remove listen FD from epoll set") when a worker takes the listening socket out of its epoll
  // set before the quiescing thread does.
  impl.watch.closeWaiting();
  impl.watch.waitForAnswers(impl.limits.writeTimeout + std::chrono::seconds(1));
  MHD_stop_daemon(daemon);
  impl.watch.finish();
  finished();
  return base::Outcome::success();
}

void CompanionServer::stop() {
  Impl& impl = *m_impl;
  std::unique_lock lock(impl.stateMutex);
  impl.stopRequested = true;
  impl.stateChanged.notify_all();
  impl.stateChanged.wait(lock, [&impl] { return !impl.running; });
}

}  // namespace server
