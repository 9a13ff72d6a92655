/*
 * Sends one request at a time for a test and blocks until the answer is complete or has failed.
 * request() reuses the open socket or connects first, writes the whole request, then has
 * readReply() pull bytes through receiveMore() into m_buffer and cut head and body out of it.
 * Bytes beyond one answer stay in m_buffer for the next, so socket and buffer belong together and
 * close() drops both.
 */
#pragma once

// A small HTTP/1.1 client for the server tests, on a loopback TCP connection that it keeps
// between requests (and opens again when the server has closed it). It reads answers framed
// by Content-Length, or ended by the connection.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server::testing {

struct HttpReply {
  int status = -1;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The value of the first header called `name` (any case); empty when there is none.
  std::string header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      // The size check must come first: this form of std::equal reads key.size() characters from
      // name without checking.
      if (key.size() == name.size() &&
          std::equal(key.begin(), key.end(), name.begin(),
                     [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
        return value;
      }
    }
    return {};
  }
};

// A blocking loopback connection to `port` (IPv4, or IPv6 with `ipv6`); -1 when none is made.
inline int connectLoopback(int port, bool ipv6 = false) {
  const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int result = -1;
  if (ipv6) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(static_cast<std::uint16_t>(port));
    address.sin6_addr = in6addr_loopback;
    result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } else {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  }
  if (result != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

class HttpClient {
 public:
  explicit HttpClient(int port, std::chrono::milliseconds timeout = std::chrono::seconds(10),
                      bool ipv6 = false)
      : m_port(port), m_timeout(timeout), m_ipv6(ipv6) {}
  ~HttpClient() { close(); }
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

  std::optional<HttpReply> get(std::string_view target) { return request("GET", target); }
  std::optional<HttpReply> head(std::string_view target) { return request("HEAD", target); }
  std::optional<HttpReply> post(std::string_view target, std::string_view body) {
    // request() adds no Content-Length of its own, so it is built here from the byte count: the
    // body "abc" sends 3.
    return request(
        "POST", target,
        "Content-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) + "\r\n",
        body);
  }

  // Sends one request (with Host, `extraHeaders` made of whole lines, and `body`) and reads its
  // answer; empty when none came within the timeout.
  std::optional<HttpReply> request(std::string_view method, std::string_view target,
                                   const std::string& extraHeaders = {},
                                   std::string_view body = {}) {
    if (m_fd >= 0 && peerHasClosed()) close();
    if (m_fd < 0) {
      m_fd = connectLoopback(m_port, m_ipv6);
      if (m_fd < 0) return std::nullopt;
    }
    std::string text;
    text.append(method).append(" ").append(target).append(" HTTP/1.1\r\nHost: ");
    // extraHeaders goes between the Host line and the blank line, so each of its lines must bring
    // its own CRLF.
    text.append(m_ipv6 ? "[::1]" : "127.0.0.1").append("\r\n").append(extraHeaders);
    text.append("\r\n").append(body);
    if (!sendAll(text)) {
      close();
      return std::nullopt;
    }
    HttpReply reply;
    bool closeAfter = false;
    // After a failed read the rest of the answer could still arrive and be taken for the next one,
    // so the connection is dropped.
    if (!readReply(method == "HEAD", reply, closeAfter)) {
      close();
      return std::nullopt;
    }
    if (closeAfter) close();
    return reply;
  }

  // May be called repeatedly, as the destructor does after an earlier close: -1 marks no
  // connection. Clearing the buffer keeps leftovers of the old connection from being parsed as the
  // next answer.
  void close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_buffer.clear();
  }

  // The client's port of the open connection; -1 when none is open.
  int localPort() const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return -1;
    }
    return address.ss_family == AF_INET6
               ? ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port)
               : ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  }

 private:
  // The zero timeout makes this return at once: nothing to read means still open. Otherwise the
  // peek tells the end of the stream (0) or an error (negative) from waiting data, which it leaves
  // in place.
  bool peerHasClosed() const {
    pollfd ready{m_fd, POLLIN, 0};
    if (::poll(&ready, 1, 0) <= 0) return false;
    char byte;
    return ::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
  }

  bool sendAll(std::string_view bytes) const {
    while (!bytes.empty()) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
      // SIGPIPE that could end the test process. A partial send continues with the rest.
      const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  // Appends what comes next to the buffer; false at the end of the stream or the deadline.
  bool receiveMore(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{m_fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    char block[65536];
    const ssize_t got = ::recv(m_fd, block, sizeof block, 0);
    if (got <= 0) return false;
    m_buffer.append(block, static_cast<std::size_t>(got));
    return true;
  }

  bool readReply(bool headOnly, HttpReply& reply, bool& closeAfter) {
    // One deadline covers head and body together, so a server trickling bytes cannot extend the
    // wait with every read.
    const auto deadline = std::chrono::steady_clock::now() + m_timeout;
    std::size_t headEnd;
    while ((headEnd = m_buffer.find("\r\n\r\n")) == std::string::npos) {
      if (!receiveMore(deadline)) return false;
    }
    const std::string head = m_buffer.substr(0, headEnd);
    m_buffer.erase(0, headEnd + 4);
    // Twelve characters just reach the end of the status, as in HTTP/1.1 200. The number starts at
    // offset 9, and atoi stops at the space after it.
    if (head.rfind("HTTP/1.", 0) != 0 || head.size() < 12) return false;
    reply.status = std::atoi(head.c_str() + 9);
    // Here at stands on the CRLF before a header line. For HTTP/1.1 200 OK followed by A: b it is
    // 15, the line starts at 17, and with no further CRLF it runs to the end of the head.
    for (std::size_t at = head.find("\r\n"); at != std::string::npos;) {
      const std::size_t next = head.find("\r\n", at + 2);
      const std::string line =
          head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos) {
        const std::size_t value = line.find_first_not_of(' ', colon + 1);
        reply.headers.emplace_back(line.substr(0, colon),
                                   value == std::string::npos ? "" : line.substr(value));
      }
      at = next;
    }
    std::string connection = reply.header("Connection");
    std::transform(connection.begin(), connection.end(), connection.begin(),
                   [](char c) { return static_cast<char>(std::tolower(c)); });
    closeAfter = connection == "close";
    const std::string length = reply.header("Content-Length");
    // An answer to HEAD may give the Content-Length of a body that is not sent; waiting for it
    // would run into the deadline.
    if (headOnly) return true;
    // Without a length everything that still arrives belongs to the body, so the connection cannot
    // serve another request afterwards.
    if (length.empty()) {
      while (receiveMore(deadline)) {
      }
      reply.body = std::move(m_buffer);
      m_buffer.clear();
      closeAfter = true;
      return true;
    }
    const std::size_t size = std::strtoull(length.c_str(), nullptr, 10);
    while (m_buffer.size() < size) {
      if (!receiveMore(deadline)) return false;
    }
    reply.body = m_buffer.substr(0, size);
    m_buffer.erase(0, size);
    return true;
  }

  int m_port;
  std::chrono::milliseconds m_timeout;
  bool m_ipv6;
  int m_fd = -1;
  std::string m_buffer;
};

}  // namespace server::testing
