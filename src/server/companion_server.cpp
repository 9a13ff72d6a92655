#include "server/companion_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "server/obv_page.h"

namespace server {
namespace {

using Clock = std::chrono::steady_clock;

// The library listens with a backlog of 5, so a burst of connections would see most of them
// dropped and retried by the client a second later; the listening socket is widened to this.
constexpr int kListenBacklog = 1024;

std::string localTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return std::string(text, length);
}

// The listening socket may take over a port whose old connections linger (SO_REUSEADDR), but
// never shares a port with another live listener: a second server on the same port fails.
void listenerSocketOptions(socket_t socket) {
  const int yes = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// Set by the request handler on the worker thread that runs the library's request processing:
// whether the connection may carry another request after this answer. The library's own
// error answers (a malformed request line, 414) do not pass the handler and close it.
thread_local bool t_keepConnection = false;

struct Connection;
// The connection a worker thread is answering, for the access line of the library's own error
// answers, which come before the request knows its client.
thread_local const Connection* t_connection = nullptr;

// One accepted connection, non-blocking, with the bytes of its next request head.
struct Connection {
  int fd = -1;
  std::string remoteAddress;
  int remotePort = -1;
  std::string buffer;  // received, not yet consumed by a request
  std::size_t served = 0;
  Clock::time_point deadline;  // for the next head to be complete

  explicit Connection(int socket) : fd(socket) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
      const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
      ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
      remotePort = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
      const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
      ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
      remotePort = ntohs(v6.sin6_port);
    }
    remoteAddress = text;
  }
  ~Connection() {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
};

enum class HeadState { Incomplete, Complete, LineTooLong, HeadTooLarge };

// Where the buffered bytes stand, read the way the library reads a head: a request line up to
// its line feed, then lines until one that is exactly CR LF.
HeadState headState(const std::string& buffer, std::size_t maxHeadBytes) {
  const std::size_t lineEnd = buffer.find('\n');
  if (lineEnd == std::string::npos) {
    return buffer.size() >= maxHeadBytes ? HeadState::LineTooLong : HeadState::Incomplete;
  }
  const std::size_t blank = buffer.find("\n\r\n", lineEnd);
  if (blank != std::string::npos && blank + 3 <= maxHeadBytes) return HeadState::Complete;
  return buffer.size() >= maxHeadBytes ? HeadState::HeadTooLarge : HeadState::Incomplete;
}

// A fixed answer written without waiting: a socket takes far more than these bytes unless its
// client left earlier answers unread, and then it is closed without one.
void sendShortAnswer(int fd, int status, const char* reason) {
  const std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                           "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
  [[maybe_unused]] const ssize_t sent =
      ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// The library's view of a connection for one request: it reads the head already gathered (and
// sees the end of the stream after it, so it never waits for a client), and writes to the
// socket, waiting at most the write timeout each time the client takes nothing.
class HeadStream : public httplib::Stream {
 public:
  HeadStream(Connection& connection, std::chrono::milliseconds writeTimeout)
      : m_connection(connection), m_writeTimeout(writeTimeout) {}

  bool is_readable() const override { return m_consumed < m_connection.buffer.size(); }
  bool is_writable() const override { return !m_writeFailed; }

  ssize_t read(char* ptr, std::size_t size) override {
    const std::size_t count = std::min(size, m_connection.buffer.size() - m_consumed);
    std::memcpy(ptr, m_connection.buffer.data() + m_consumed, count);
    m_consumed += count;
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* ptr, std::size_t size) override {
    std::size_t written = 0;
    while (written < size && !m_writeFailed) {
      const ssize_t count =
          ::send(m_connection.fd, ptr + written, size - written, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (count > 0) {
        written += static_cast<std::size_t>(count);
      } else if (count < 0 && errno == EINTR) {
        continue;
      } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd wait{m_connection.fd, POLLOUT, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(m_writeTimeout.count()));
        if (ready == 0 || (ready < 0 && errno != EINTR)) m_writeFailed = true;
      } else {
        m_writeFailed = true;
      }
    }
    return m_writeFailed ? -1 : static_cast<ssize_t>(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = m_connection.remoteAddress;
    port = m_connection.remotePort;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ip.clear();
    port = -1;
    if (::getsockname(m_connection.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
      const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
      ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
      port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
      const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
      ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
      port = ntohs(v6.sin6_port);
    }
    ip = text;
  }
  socket_t socket() const override { return m_connection.fd; }

  std::size_t consumed() const { return m_consumed; }
  bool writeFailed() const { return m_writeFailed; }

 private:
  Connection& m_connection;
  std::chrono::milliseconds m_writeTimeout;
  std::size_t m_consumed = 0;
  bool m_writeFailed = false;
};

class ConnectionPool;

// The library's server with its connection handling replaced: the accept loop hands every
// accepted socket to the pool, which calls back into the library's request processing once a
// head is complete. (The override of the library's private virtual is what its TLS server
// does too.)
class HttpServer : public httplib::Server {
 public:
  void setPool(ConnectionPool* pool) { m_pool = pool; }

  // Raises the listening socket's backlog; after a successful bind.
  void widenBacklog() {
    const socket_t listener = svr_sock_;
    if (listener != INVALID_SOCKET) ::listen(listener, kListenBacklog);
  }

  // Answers the request whose head the stream holds; false when it could not be answered.
  bool answerOne(httplib::Stream& stream, bool lastRequest, bool& connectionClosed) {
    return process_request(stream, lastRequest, connectionClosed, nullptr);
  }

 private:
  bool process_and_close_socket(socket_t socket) override;

  ConnectionPool* m_pool = nullptr;
};

// One thread waits on every connection and gathers request heads; workers answer complete
// heads. Started by start(), ended by finish() after the accept loop has ended.
class ConnectionPool {
 public:
  using Logger = std::function<void(const Connection&, int status)>;

  ConnectionPool(HttpServer& http, const ConnectionLimits& limits, Logger log)
      : m_http(http), m_limits(limits), m_log(std::move(log)) {}
  ~ConnectionPool() { finish(); }

  void start() {
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_finishing = false;
    m_gatherer = std::thread([this] { gather(); });
    for (std::size_t i = 0; i < std::max<std::size_t>(1, m_limits.workerThreads); ++i) {
      m_workers.emplace_back([this] { work(); });
    }
  }

  // Answers the heads already complete, closes every other connection, joins the threads.
  void finish() {
    {
      const std::lock_guard lock(m_mutex);
      m_finishing = true;
    }
    wake();
    m_readyChanged.notify_all();
    if (m_gatherer.joinable()) m_gatherer.join();
    for (std::thread& worker : m_workers) worker.join();
    m_workers.clear();
    m_incoming.clear();
    m_ready.clear();
    if (m_wake >= 0) ::close(m_wake);
    m_wake = -1;
  }

  // A newly accepted socket, or a connection back from a worker, waiting for its next head.
  void add(std::unique_ptr<Connection> connection) {
    {
      const std::lock_guard lock(m_mutex);
      if (m_finishing) return;  // closed
      m_incoming.push_back(std::move(connection));
    }
    wake();
  }

  void accept(int socket) {
    ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
    auto connection = std::make_unique<Connection>(socket);
    connection->deadline = Clock::now() + m_limits.readTimeout;
    add(std::move(connection));
  }

 private:
  void wake() const {
    if (m_wake < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
  }

  void toWorkers(std::unique_ptr<Connection> connection) {
    {
      const std::lock_guard lock(m_mutex);
      m_ready.push_back(std::move(connection));
    }
    m_readyChanged.notify_one();
  }

  // Reads what the client sent; false when the connection is done with (answered or closed).
  bool receive(Connection& connection) {
    for (;;) {
      const std::size_t room =
          m_limits.maxHeadBytes - std::min(m_limits.maxHeadBytes, connection.buffer.size());
      char block[4096];
      const ssize_t count =
          room == 0 ? 0 : ::recv(connection.fd, block, std::min(room, sizeof block), 0);
      if (count > 0) {
        connection.buffer.append(block, static_cast<std::size_t>(count));
        if (static_cast<std::size_t>(count) == sizeof block && room > sizeof block) continue;
        return true;
      }
      if (count < 0 && errno == EINTR) continue;
      if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      // The client closed its side or the connection failed: nothing more will come.
      return room == 0;
    }
  }

  // Hands the connection on when its head is complete, or answers and closes it when the head
  // is too large; false when it stays waiting.
  bool settle(std::unique_ptr<Connection>& connection) {
    switch (headState(connection->buffer, m_limits.maxHeadBytes)) {
      case HeadState::Incomplete:
        return false;
      case HeadState::Complete:
        toWorkers(std::move(connection));
        return true;
      case HeadState::LineTooLong:
        sendShortAnswer(connection->fd, 414, "URI Too Long");
        m_log(*connection, 414);
        break;
      case HeadState::HeadTooLarge:
        sendShortAnswer(connection->fd, 431, "Request Header Fields Too Large");
        m_log(*connection, 431);
        break;
    }
    connection.reset();
    return true;
  }

  void gather() {
    std::vector<std::unique_ptr<Connection>> waiting;
    std::vector<pollfd> polled;
    for (;;) {
      {
        const std::lock_guard lock(m_mutex);
        if (m_finishing) break;
        for (auto& connection : m_incoming) waiting.push_back(std::move(connection));
        m_incoming.clear();
      }
      // A connection back from a worker may already hold its next head (pipelining).
      std::erase_if(waiting,
                    [this](std::unique_ptr<Connection>& connection) { return settle(connection); });

      polled.assign(1, pollfd{m_wake, POLLIN, 0});
      Clock::time_point earliest = Clock::time_point::max();
      for (const auto& connection : waiting) {
        polled.push_back(pollfd{connection->fd, POLLIN, 0});
        earliest = std::min(earliest, connection->deadline);
      }
      int timeout = -1;
      if (earliest != Clock::time_point::max()) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(earliest - Clock::now()).count();
        timeout = static_cast<int>(std::clamp<long long>(left, 0, 60000));
      }
      if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) {
        // Out of kernel memory: nothing is ready; deadlines still close connections.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (polled[0].revents != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(m_wake, &count, sizeof count);
      }

      const Clock::time_point now = Clock::now();
      for (std::size_t i = 0; i < waiting.size(); ++i) {
        std::unique_ptr<Connection>& connection = waiting[i];
        if (polled[i + 1].revents != 0) {
          if (!receive(*connection) &&
              headState(connection->buffer, m_limits.maxHeadBytes) == HeadState::Incomplete) {
            connection.reset();
            continue;
          }
          if (settle(connection)) continue;
        }
        if (now >= connection->deadline) {
          if (!connection->buffer.empty()) {
            sendShortAnswer(connection->fd, 408, "Request Timeout");
            m_log(*connection, 408);
          }
          connection.reset();
        }
      }
      std::erase(waiting, nullptr);
    }
    // Finishing: waiting connections are closed with `waiting`.
  }

  void work() {
    for (;;) {
      std::unique_ptr<Connection> connection;
      bool finishing = false;
      {
        std::unique_lock lock(m_mutex);
        m_readyChanged.wait(lock, [this] { return m_finishing || !m_ready.empty(); });
        if (m_ready.empty()) return;
        connection = std::move(m_ready.front());
        m_ready.pop_front();
        finishing = m_finishing;
      }
      HeadStream stream(*connection, m_limits.writeTimeout);
      const bool last = finishing || connection->served + 1 >= m_limits.maxRequestsPerConnection;
      bool closed = false;
      t_keepConnection = false;
      t_connection = connection.get();
      const bool answered = m_http.answerOne(stream, last, closed);
      t_connection = nullptr;
      connection->buffer.erase(0, stream.consumed());
      ++connection->served;
      if (answered && !closed && !last && t_keepConnection && !stream.writeFailed()) {
        connection->deadline = Clock::now() + m_limits.readTimeout;
        add(std::move(connection));
      }
    }
  }

  HttpServer& m_http;
  const ConnectionLimits m_limits;
  const Logger m_log;

  std::mutex m_mutex;
  bool m_finishing = false;
  std::vector<std::unique_ptr<Connection>> m_incoming;
  std::deque<std::unique_ptr<Connection>> m_ready;
  std::condition_variable m_readyChanged;
  int m_wake = -1;
  std::thread m_gatherer;
  std::vector<std::thread> m_workers;
};

bool HttpServer::process_and_close_socket(socket_t socket) {
  m_pool->accept(socket);
  return true;
}

// The accept loop's task queue: it runs each task at once on the accept thread. The only task
// is handing the socket to the pool, which does not wait.
class AcceptQueue : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> task) override { task(); }
  void shutdown() override {}
};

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
  HttpServer http;
  std::unique_ptr<ConnectionPool> pool;
  std::mutex logMutex;

  std::mutex stateMutex;
  std::condition_variable stateChanged;
  bool bound = false;
  bool running = false;
  bool stopRequested = false;
  int port = -1;
  std::string errorText;

  void answer(const httplib::Request& request, httplib::Response& response) const {
    Reply reply;
    try {
      // The query is read from the target itself: the library's own parameter map folds
      // repeated items together, which would hide a second dm item.
      const std::size_t mark = request.target.find('?');
      const QueryItems query = mark == std::string::npos
                                   ? QueryItems()
                                   : parseQuery(std::string_view(request.target).substr(mark + 1));
      reply = handleRequest(config, request.method, request.path, query);
    } catch (const std::exception&) {
      reply = {500,
               "text/html; charset=utf-8",
               renderErrorPage(500, "服务器错误", "处理请求时出错。"),
               {}};
    }
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers) response.set_header(name, value);
    response.set_content(reply.body, reply.contentType);
    // A body is never read, so what follows it on the connection cannot be taken for a request.
    const bool hasBody =
        request.has_header("Transfer-Encoding") ||
        (request.has_header("Content-Length") && request.get_header_value("Content-Length") != "0");
    if (hasBody) response.set_header("Connection", "close");
    t_keepConnection = !hasBody;
  }

  void writeLog(const std::string& line) {
    const std::lock_guard lock(logMutex);
    if (log) log(line);
  }

  void logRequest(const httplib::Request& request, const httplib::Response& response) {
    const bool known = !request.remote_addr.empty() || t_connection == nullptr;
    writeLog(
        formatAccessLine(localTimeNow(), known ? request.remote_addr : t_connection->remoteAddress,
                         known ? request.remote_port : t_connection->remotePort, request.method,
                         request.target, response.status, response.body.size()));
  }
};

CompanionServer::CompanionServer(ServerConfig config, LogSink log, ConnectionLimits limits)
    : m_impl(new Impl) {
  Impl& impl = *m_impl;
  impl.config = std::move(config);
  impl.log = std::move(log);
  impl.limits = limits;
  impl.pool = std::make_unique<ConnectionPool>(
      impl.http, impl.limits, [&impl](const Connection& connection, int status) {
        impl.writeLog(formatAccessLine(localTimeNow(), connection.remoteAddress,
                                       connection.remotePort, "", "", status, 0));
      });
  impl.http.setPool(impl.pool.get());
  impl.http.new_task_queue = [] { return new AcceptQueue; };
  impl.http.set_socket_options(listenerSocketOptions);
  // Only for the Keep-Alive header the library writes; the pool applies the limits.
  impl.http.set_keep_alive_max_count(std::max<std::size_t>(1, limits.maxRequestsPerConnection));
  impl.http.set_keep_alive_timeout(
      std::max<time_t>(1, std::chrono::ceil<std::chrono::seconds>(limits.readTimeout).count()));
  impl.http.set_pre_routing_handler(
      [&impl](const httplib::Request& request, httplib::Response& response) {
        impl.answer(request, response);
        return httplib::Server::HandlerResponse::Handled;
      });
  impl.http.set_logger([&impl](const httplib::Request& request, const httplib::Response& response) {
    impl.logRequest(request, response);
  });
}

CompanionServer::~CompanionServer() { stop(); }

bool CompanionServer::bind(const std::string& host, int port) {
  Impl& impl = *m_impl;
  errno = 0;
  int boundPort = -1;
  if (port == 0) {
    boundPort = impl.http.bind_to_any_port(host);
  } else if (impl.http.bind_to_port(host, port)) {
    boundPort = port;
  }
  const std::lock_guard lock(impl.stateMutex);
  if (boundPort <= 0) {
    impl.errorText = errno != 0 ? std::strerror(errno) : "the address is not available";
    return false;
  }
  impl.http.widenBacklog();
  impl.bound = true;
  impl.port = boundPort;
  impl.errorText.clear();
  return true;
}

int CompanionServer::port() const { return m_impl->port; }

const std::string& CompanionServer::errorText() const { return m_impl->errorText; }

bool CompanionServer::run() {
  Impl& impl = *m_impl;
  {
    const std::lock_guard lock(impl.stateMutex);
    if (impl.stopRequested) return true;
    if (!impl.bound) return false;
    impl.running = true;
  }
  impl.pool->start();
  const bool clean = impl.http.listen_after_bind();
  impl.pool->finish();
  {
    const std::lock_guard lock(impl.stateMutex);
    impl.running = false;
  }
  impl.stateChanged.notify_all();
  return clean;
}

void CompanionServer::stop() {
  Impl& impl = *m_impl;
  std::unique_lock lock(impl.stateMutex);
  impl.stopRequested = true;
  bool stopSent = false;
  while (impl.running) {
    if (!stopSent && impl.http.is_running()) {
      // Closes the listening socket; the accept loop ends and the workers finish.
      lock.unlock();
      impl.http.stop();
      lock.lock();
      stopSent = true;
      impl.stateChanged.wait(lock, [&impl] { return !impl.running; });
    } else {
      // run() has begun but its accept loop is not up yet; look again shortly.
      impl.stateChanged.wait_for(lock, std::chrono::milliseconds(10),
                                 [&impl] { return !impl.running; });
    }
  }
}

}  // namespace server
