/*
 * Cuts the bytes of one connection into request heads and queues a verdict for each. receive()
 * gathers lines in m_pending until an empty line ends the head, then finishHead() checks and
 * queues it. verdictFor() takes the verdicts in arrival order, so it must be called once per
 * parsed request.
 */
#include "server/head_stream.h"

#include <algorithm>

namespace server {
namespace {

constexpr Refusal kHeadTooLarge{431, "请求头过大", "请求头太长。"};
constexpr Refusal kHeadNotSeen{500, "服务器错误", "无法检查请求头。"};
// The memory a stream keeps for the next head once one has come: a usual head fits.
constexpr std::size_t kKeptCapacity = 4096;

// The target of a head's request line (between its first two blanks).
std::string_view targetOf(std::string_view head) {
  const std::size_t first = head.find(' ');
  if (first == std::string_view::npos) return {};
  // For "GET /a HTTP/1.1" the blanks are at 3 and 6, which gives "/a". Line ends stop the search
  // too, so a target without a version does not run into the next line.
  const std::size_t second = head.find_first_of(" \r\n", first + 1);
  return head.substr(first + 1, std::min(second, head.size()) - first - 1);
}

}  // namespace

void HeadStream::receive(std::string_view bytes) {
  while (!bytes.empty() && !m_ended) {
    const std::size_t lineEnd = bytes.find('\n');
    const std::size_t taken = lineEnd == std::string_view::npos ? bytes.size() : lineEnd + 1;
    if (m_pending.size() + taken > m_maxHeadBytes) {
      m_heads.push_back({{kHeadTooLarge, BodyFraming::None}, {}});
      m_ended = true;
      break;
    }
    m_pending.append(bytes.substr(0, taken));
    bytes.remove_prefix(taken);
    if (lineEnd == std::string_view::npos) return;
    // The line is read from m_pending, not from `bytes`, because its start, or the CR before this
    // LF, may have come in an earlier call.
    std::string_view line = std::string_view(m_pending).substr(m_lineStart);
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) {
      m_lineStart = m_pending.size();
    } else if (m_lineStart == 0) {
      m_pending.clear();  // an empty line before a request line
    } else {
      finishHead(m_pending);
      m_pending.clear();
      // clear() keeps the capacity; the swap gives a large buffer back.
      if (m_pending.capacity() > kKeptCapacity) std::string().swap(m_pending);
      m_lineStart = 0;
    }
  }
  if (m_ended) std::string().swap(m_pending);
}

void HeadStream::finishHead(std::string_view head) {
  Head checked{checkHeadBytes(head), std::string(targetOf(head))};
  m_ended = checked.verdict.refusal.has_value() || checked.verdict.body != BodyFraming::None;
  m_heads.push_back(std::move(checked));
}

HeadVerdict HeadStream::verdictFor(std::string_view target) {
  if (m_heads.empty()) return {kHeadNotSeen, BodyFraming::None};
  Head head = std::move(m_heads.front());
  m_heads.pop_front();
  // A refusal stands whatever the target; the head is popped in either case.
  if (head.verdict.refusal || head.target == target) return head.verdict;
  return {kMalformedHead, BodyFraming::None};
}

}  // namespace server
