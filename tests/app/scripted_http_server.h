#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>

namespace app::testing {

// What the server answers for one path.
struct ScriptedResponse {
  QByteArray head;  // status line and header lines, each ending in CR LF
  QByteArray body;
  bool silent = false;          // read the request, then answer nothing (connection kept)
  bool stallAfterHead = false;  // send the head, then nothing more (connection kept)
  int dripMilliseconds = 0;     // > 0: the body goes out a few bytes at a time
  qsizetype dripBytes = 16;

  // A complete answer with Content-Length (or none, the body then ending with the connection).
  static ScriptedResponse complete(int status, const QByteArray& reason, const QByteArray& body,
                                   const QByteArray& contentType = "text/plain",
                                   bool withLength = true) {
    ScriptedResponse response;
    response.head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n" +
                    "Content-Type: " + contentType + "\r\nConnection: close\r\n";
    if (withLength) response.head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    response.body = body;
    return response;
  }
};

// A real HTTP server on a free loopback port, in this process and this thread, answering each
// path from a script and recording the request targets it receives. It runs in the same event
// loop as the code under test, which waits for network events without blocking.
class ScriptedHttpServer {
 public:
  ScriptedHttpServer() {
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
      while (QTcpSocket* socket = m_server.nextPendingConnection()) serve(socket);
    });
  }

  bool isListening() const { return m_server.isListening(); }
  QString baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort());
  }

  // Answers requests for `path` (the target without its query).
  void route(const QByteArray& path, ScriptedResponse response) {
    m_routes[path] = std::move(response);
  }

  // Targets (path and query) in the order the requests came.
  const QList<QByteArray>& requests() const { return m_requests; }
  QList<QByteArray> requestsFor(const QByteArray& path) const {
    QList<QByteArray> found;
    for (const QByteArray& target : m_requests)
      if (target.split('?').front() == path) found << target;
    return found;
  }

  // Called when a request has been read, before it is answered.
  std::function<void(const QByteArray& target)> onRequest;
  // Called when the whole answer has been handed to the socket.
  std::function<void(const QByteArray& target)> onAnswered;

 private:
  void serve(QTcpSocket* socket) {
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto received = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
      if (received->contains("\r\n\r\n")) return;  // answered already
      *received += socket->readAll();
      if (!received->contains("\r\n\r\n")) return;
      const QList<QByteArray> requestLine = received->left(received->indexOf("\r\n")).split(' ');
      const QByteArray target = requestLine.size() >= 2 ? requestLine[1] : QByteArray();
      m_requests << target;
      if (onRequest) onRequest(target);
      const QByteArray path = target.split('?').front();
      answer(socket,
             m_routes.contains(path) ? m_routes[path]
                                     : ScriptedResponse::complete(
                                           404, "Not Found", "<html>no route</html>", "text/html"),
             [this, target] {
               if (onAnswered) onAnswered(target);
             });
    });
  }

  static void answer(QTcpSocket* socket, const ScriptedResponse& response,
                     const std::function<void()>& answered) {
    if (response.silent) return;
    socket->write(response.head + "\r\n");
    if (response.stallAfterHead) return;
    if (response.dripMilliseconds <= 0) {
      socket->write(response.body);
      answered();
      socket->disconnectFromHost();  // after the pending bytes are written
      return;
    }
    auto* timer = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, response, answered] {
      socket->write(response.body.mid(*sent, response.dripBytes));
      *sent += response.dripBytes;
      if (*sent >= response.body.size()) {
        timer->stop();
        answered();
        socket->disconnectFromHost();
      }
    });
    timer->start(response.dripMilliseconds);
  }

  QTcpServer m_server;
  QMap<QByteArray, ScriptedResponse> m_routes;
  QList<QByteArray> m_requests;
};

}  // namespace app::testing
