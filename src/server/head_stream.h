#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "server/head_check.h"

namespace server {

// The most of one head a stream keeps: a connection's memory in the HTTP library
// (ConnectionLimits::connectionMemory), which holds less of a head than that besides its parsed
// fields, so that the library's own answer to a longer head comes first.
constexpr std::size_t kMaxHeadBytes = 32 * 1024;

// The bytes one connection receives, in their order, cut into request heads as the HTTP
// library cuts them (empty lines before a request line are skipped; a head ends with the first
// empty line, CR LF or a lone LF), each checked by checkHeadBytes as it was sent. Nothing after
// a head that is refused or announces a body is read as a head: the server answers such a
// request at once and closes the connection. The head being received is kept up to
// `maxHeadBytes`; a longer one is refused (431) and ends the stream. Between heads a stream
// keeps no more than a few KiB.
class HeadStream {
 public:
  explicit HeadStream(std::size_t maxHeadBytes) : m_maxHeadBytes(maxHeadBytes) {}

  void receive(std::string_view bytes);

  // The verdict of the oldest head not taken yet, for the request the library has parsed with
  // `target`. A refusal when there is no such head (its bytes were not seen), or when its
  // target is another one: the library's request and the checked head are not the same.
  HeadVerdict verdictFor(std::string_view target);

  // Heads received and not yet taken, and the target of the oldest (empty when none).
  std::size_t waiting() const { return m_heads.size(); }
  std::string_view nextTarget() const {
    return m_heads.empty() ? std::string_view() : m_heads.front().target;
  }

 private:
  struct Head {
    HeadVerdict verdict;
    std::string target;  // as the request line has it
  };
  void finishHead(std::string_view head);

  const std::size_t m_maxHeadBytes;
  std::string m_pending;        // bytes of the head being received
  std::size_t m_lineStart = 0;  // where its line being received begins
  std::deque<Head> m_heads;     // received and not yet taken, oldest first
  bool m_ended = false;         // the rest of the stream is no head
};

}  // namespace server
