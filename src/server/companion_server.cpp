#include "server/companion_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>

#include "server/obv_page.h"

namespace server {
namespace {

constexpr std::size_t kWorkerThreads = 8;
// Idle keep-alive connections are dropped after this long, which also bounds how long a stop
// waits for the workers.
constexpr time_t kKeepAliveSeconds = 2;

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
  httplib::Server http;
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
  }

  void logRequest(const httplib::Request& request, const httplib::Response& response) {
    const std::string line =
        formatAccessLine(localTimeNow(), request.remote_addr, request.remote_port, request.method,
                         request.target, response.status, response.body.size());
    const std::lock_guard lock(logMutex);
    if (log) log(line);
  }
};

CompanionServer::CompanionServer(ServerConfig config, LogSink log) : m_impl(new Impl) {
  Impl& impl = *m_impl;
  impl.config = std::move(config);
  impl.log = std::move(log);
  impl.http.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  impl.http.set_socket_options(listenerSocketOptions);
  impl.http.set_keep_alive_timeout(kKeepAliveSeconds);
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
  const bool clean = impl.http.listen_after_bind();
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
