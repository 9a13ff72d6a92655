#include "server/companion_server.h"

#include <fcntl.h>
#include <microhttpd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <limits>
#include <mutex>
#include <vector>

#include "server/access_log.h"
#include "server/connection_acceptor.h"
#include "server/connection_watch.h"
#include "server/listen_socket.h"
#include "server/obv_page.h"
#include "server/receive_tap.h"
#include "server/request_head.h"

namespace server {
namespace {

// The library's timeouts are whole seconds, and 0 means none.
unsigned int wholeSeconds(std::chrono::milliseconds duration) {
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(duration).count();
  return static_cast<unsigned int>(std::clamp<long long>(seconds, 1, 24 * 3600));
}

// One connection the library has accepted, as the watch sees it, and the request under way on
// it, which only the connection's library thread touches.
struct Connection : WatchedConnection {
  std::string target;     // as sent
  bool headRead = false;  // the access handler has seen the complete head
  bool answered = false;  // an answer is queued
  // What the connection has received, cut into heads and checked as they were sent.
  HeadStream heads{kMaxHeadBytes};
};

Connection* connectionOf(MHD_Connection* mhd) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info == nullptr ? nullptr : static_cast<Connection*>(info->socket_context);
}

}  // namespace

struct CompanionServer::Impl {
  ServerConfig config;
  AccessLog accessLog;
  ConnectionLimits limits;
  CodeNameCache names;  // of the root's dm.txt, for the pages
  ConnectionWatch watch;
  std::unique_ptr<ConnectionAcceptor> acceptor;  // while running

  std::mutex stateMutex;
  std::condition_variable stateChanged;
  int listenFd = -1;
  bool running = false;
  bool stopRequested = false;
  int port = -1;
  std::string libraryMessage;  // the library's last message, for a failed start

  Impl(ServerConfig serverConfig, LogSink sink, ConnectionLimits connectionLimits)
      : config(std::move(serverConfig)),
        accessLog(std::move(sink)),
        limits(connectionLimits),
        names(codeTablePath(config)),
        watch(connectionLimits.readTimeout,
              [this](const WatchedConnection& connection, int status) {
                accessLog.record(connection.address, connection.port, "", "", status, 0);
              }) {}

  // The library's inactivity timeout while a connection waits for a head: a little after the
  // watch's deadline, which ends it first.
  unsigned int waitingSeconds() const { return wholeSeconds(limits.readTimeout) + 1; }

  Reply replyFor(std::string_view method, std::string_view target) {
    try {
      // Path and query are read from the target as sent, by the server's own rules (each
      // decoded once, every query item kept, so that a second dm item is seen), not from the
      // library's decoded copies.
      return handleRequest(config, names, method, targetPath(target),
                           parseQuery(targetQuery(target)));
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
    accessLog.record(connection.address, connection.port, method, connection.target, reply.status,
                     bytes);
    return queued;
  }

  // The library's access handler: first called once the head is complete, then again (with
  // any body, which is dropped) until the request is done.
  MHD_Result onRequest(MHD_Connection* mhd, const char* method, const char* /*version*/,
                       size_t* uploadSize, void** requestContext) {
    auto* connection = static_cast<Connection*>(*requestContext);
    if (connection == nullptr) connection = connectionOf(mhd);
    if (connection == nullptr || connection->phase == ConnectionPhase::Cut) return MHD_NO;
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
        refusal && ConnectionWatch::refuse(*connection, refusal->status)) {
      accessLog.record(connection->address, connection->port, "", connection->target,
                       refusal->status, 0);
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
    if (!connection->answered && connection->phase != ConnectionPhase::Cut) {
      // The library answered the head itself (too large, malformed).
      const MHD_ConnectionInfo* status =
          MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_HTTP_STATUS);
      if (status != nullptr && status->http_status != 0) {
        accessLog.record(connection->address, connection->port, "", connection->target,
                         static_cast<int>(status->http_status), 0);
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
      const auto accepted = connection->fd >= 0 ? acceptor->takeAcceptedAt(connection->fd)
                                                : ConnectionWatch::Clock::now();
      if (const MHD_ConnectionInfo* client =
              MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
        describeAddress(client->client_addr, connection->address, connection->port);
      }
      *socketContext = connection;
      watch.add(*connection, accepted);
    } else if (auto* connection = static_cast<Connection*>(*socketContext)) {
      watch.remove(*connection);
      untapReceived(connection->fd);
      delete connection;
      *socketContext = nullptr;
      acceptor->closed();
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
  const base::Result<ListenSocket> listening = listenOn(host, port);
  if (!listening.ok()) return base::Outcome::failure(listening.reason());
  impl.listenFd = listening.value().fd;
  impl.port = listening.value().port;
  return base::Outcome::success();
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
    impl.listenFd = -1;  // run()'s from here on, closed when it returns
  }
  const auto finished = [&impl] {
    {
      const std::lock_guard lock(impl.stateMutex);
      impl.running = false;
    }
    impl.stateChanged.notify_all();
  };

  const unsigned int threads =
      static_cast<unsigned int>(std::max<std::size_t>(1, impl.limits.workerThreads));
  rlimit files{};
  const ConnectionCapacity capacity =
      connectionCapacity(impl.limits.maxConnections, threads,
                         ::getrlimit(RLIMIT_NOFILE, &files) == 0 ? files.rlim_cur : 1024);
  impl.watch.setCapacity(capacity.kept);
  impl.watch.start();
  // The acceptor keeps the open connections at the library limit of the capacity; the
  // library's own limit, which it divides among its workers, lets any one worker take all of
  // them, so that how the connections fall on the workers never refuses one. One accepting
  // thread: it takes the connections in exactly the order they came, and two were not faster
  // (alternated runs under a new connection per request).
  impl.acceptor = std::make_unique<ConnectionAcceptor>(capacity.library, 1);
  const auto connections = static_cast<unsigned int>(
      std::min<std::size_t>(capacity.library * threads, std::numeric_limits<unsigned int>::max()));
  MHD_Daemon* daemon = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC | MHD_USE_ERROR_LOG |
          MHD_USE_TURBO | MHD_USE_NO_LISTEN_SOCKET,
      0, nullptr, nullptr, &Impl::accessHandler, &impl, MHD_OPTION_EXTERNAL_LOGGER,
      &Impl::libraryMessageCallback, &impl, MHD_OPTION_THREAD_POOL_SIZE, threads,
      MHD_OPTION_CONNECTION_LIMIT, connections, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
      impl.limits.connectionMemory, MHD_OPTION_CONNECTION_TIMEOUT, impl.waitingSeconds(),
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
  const base::Outcome accepting =
      impl.acceptor->start(listenFd, [daemon](int fd, const sockaddr* address, socklen_t length) {
        return MHD_add_connection(daemon, fd, address, length) == MHD_YES;
      });
  if (!accepting.ok()) {
    MHD_stop_daemon(daemon);
    impl.watch.finish();
    ::close(listenFd);
    const std::lock_guard lock(impl.stateMutex);
    impl.running = false;
    impl.stateChanged.notify_all();
    return base::Outcome::failure("cannot accept connections: " + accepting.reason());
  }

  {
    std::unique_lock lock(impl.stateMutex);
    impl.stateChanged.wait(lock, [&impl] { return impl.stopRequested; });
  }
  // The waiting connections closed, and any accepted from here on (the watch cuts them);
  // answers under way given their time; then accepting ends, the library stops, and the
  // listening socket is closed. The library's quiesce is not used (nor needed: the library
  // does not listen): with a pool of epoll workers on a listening socket, 0.9.75 aborted
  // ("Failed to remove listen FD from epoll set") when a worker took the socket out of its
  // epoll set before the quiescing thread did.
  impl.watch.closeWaiting();
  impl.watch.waitForAnswers(impl.limits.writeTimeout + std::chrono::seconds(1));
  impl.acceptor->stop();
  MHD_stop_daemon(daemon);
  ::close(listenFd);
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
