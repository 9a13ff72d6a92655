// The companion server's request head check on arbitrary bytes, as a connection receives them.
// The input is what a client sends; its first byte also sets the size of the pieces it comes
// in. Checks:
//   checkHeadBytes gives 400, 431 or acceptance; an accepted head holds no NUL and no CR but
//   before a line feed, ends with its one empty line, has no line after the request line that
//   begins with a blank or a tab, is "METHOD TARGET HTTP/1.x", and at most one Host whose
//   value isHostAndPort accepts; the same bytes with LF line ends instead of CR LF get the same
//   verdict;
//   HeadStream cuts the same heads with the same verdicts whether the bytes come at once, in
//   pieces or one by one; an accepted head fed alone is one head, accepted with the same body
//   framing for its own target, and refused for another target.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "server/head_check.h"
#include "server/head_stream.h"

namespace {

using server::BodyFraming;
using server::HeadStream;
using server::HeadVerdict;

int statusOf(const HeadVerdict& verdict) { return verdict.refusal ? verdict.refusal->status : 0; }

// The targets and verdicts of every head `bytes` holds, fed in pieces of `piece` bytes.
std::vector<std::pair<std::string, int>> streamHeads(std::string_view bytes, std::size_t piece) {
  HeadStream stream(server::kMaxHeadBytes);
  for (std::size_t at = 0; at < bytes.size(); at += piece) stream.receive(bytes.substr(at, piece));
  std::vector<std::pair<std::string, int>> heads;
  while (stream.waiting() > 0) {
    std::string target(stream.nextTarget());
    const HeadVerdict verdict = stream.verdictFor(target);
    heads.emplace_back(std::move(target), statusOf(verdict) * 10 + static_cast<int>(verdict.body));
  }
  return heads;
}

// The value of a field line after its colon, without the blanks around it.
std::string_view trimmedValue(std::string_view line) {
  std::string_view value = line.substr(line.find(':') + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  return value;
}

bool equalsHost(std::string_view name) {
  if (name.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    if ((name[i] | 0x20) != "host"[i]) return false;
  }
  return true;
}

// The invariants of a head checkHeadBytes accepted.
void checkAccepted(std::string_view head) {
  FUZZ_CHECK(head.find('\0') == std::string_view::npos);
  for (std::size_t cr = head.find('\r'); cr != std::string_view::npos;
       cr = head.find('\r', cr + 1)) {
    FUZZ_CHECK(cr + 1 < head.size() && head[cr + 1] == '\n');
  }
  std::vector<std::string_view> lines;
  for (std::string_view rest = head; !rest.empty();) {
    const std::size_t end = rest.find('\n');
    FUZZ_CHECK(end != std::string_view::npos);  // every line ends
    std::string_view line = rest.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    rest.remove_prefix(end + 1);
  }
  FUZZ_CHECK(lines.size() >= 2 && lines.back().empty());
  const std::string_view requestLine = lines.front();
  const std::size_t first = requestLine.find(' ');
  const std::size_t last = requestLine.rfind(' ');
  FUZZ_CHECK(first != std::string_view::npos && last > first + 1);
  FUZZ_CHECK(requestLine.substr(first + 1, last - first - 1).find(' ') == std::string_view::npos);
  const std::string_view version = requestLine.substr(last + 1);
  FUZZ_CHECK(version == "HTTP/1.1" || version == "HTTP/1.0");
  int hosts = 0;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    const std::string_view line = lines[i];
    FUZZ_CHECK(!line.empty() && line.front() != ' ' && line.front() != '\t');
    FUZZ_CHECK(line.find(':') != std::string_view::npos);
    if (equalsHost(line.substr(0, line.find(':')))) {
      ++hosts;
      FUZZ_CHECK(server::isHostAndPort(trimmedValue(line)));
    }
  }
  FUZZ_CHECK(hosts <= 1);
  FUZZ_CHECK(hosts == 1 || version == "HTTP/1.0");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::asText(data, size);

  const HeadVerdict verdict = server::checkHeadBytes(bytes);
  const int status = statusOf(verdict);
  FUZZ_CHECK(status == 0 || status == 400 || status == 431);
  if (status == 0) checkAccepted(bytes);
  if (verdict.refusal) FUZZ_CHECK(verdict.body == BodyFraming::None);

  // CR LF or LF: the same verdict (when no CR stands alone, which dropping others could pair).
  std::string lineFeeds;
  bool bareCr = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const bool crlf = bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n';
    bareCr = bareCr || (bytes[i] == '\r' && !crlf);
    if (!crlf) lineFeeds += bytes[i];
  }
  if (!bareCr) {
    const HeadVerdict same = server::checkHeadBytes(lineFeeds);
    FUZZ_CHECK(statusOf(same) == status && same.body == verdict.body);
  }

  // Cut alike however the bytes come.
  const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 16;
  const auto whole = streamHeads(bytes, bytes.size() + 1);
  FUZZ_CHECK(streamHeads(bytes, piece) == whole);
  FUZZ_CHECK(streamHeads(bytes, 1) == whole);

  // An accepted head alone is one head, for its own target only.
  if (status == 0) {
    const std::size_t first = bytes.find(' ');
    const std::string_view target = bytes.substr(first + 1, bytes.find(' ', first + 1) - first - 1);
    HeadStream stream(server::kMaxHeadBytes);
    stream.receive(bytes);
    FUZZ_CHECK(stream.waiting() == 1);
    const HeadVerdict taken = stream.verdictFor(target);
    FUZZ_CHECK(!taken.refusal && taken.body == verdict.body);
    HeadStream other(server::kMaxHeadBytes);
    other.receive(bytes);
    FUZZ_CHECK(other.verdictFor(std::string(target) + "x").refusal.has_value());
  }
  return 0;
}
