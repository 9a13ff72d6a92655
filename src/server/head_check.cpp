/*
 * Judges the raw bytes of one HTTP/1.0 or HTTP/1.1 request head and tells how its body is framed.
 * checkHeadBytes tests the whole head for misplaced bytes, then takes the request line and the
 * fields line by line, and weighs the counts it gathered only once the lines are used up. The
 * predicates before it each test one piece of grammar on a view, copying nothing and keeping no
 * state between calls. isHostAndPort serves both the Host field and the authority of an absolute
 * target.
 */
#include "server/head_check.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace server {
namespace {

// Only a field line longer than kMaxFieldBytes gets this; checkHeadBytes refuses everything else
// with kMalformedHead.
constexpr Refusal kFieldTooLong{431, "请求头过大", "请求头的一行太长。"};

// The framing gathered so far is dropped, even when a Content-Length was already read.
HeadVerdict refused(const Refusal& refusal) { return {refusal, BodyFraming::None}; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
// strchr also finds the terminator of the set, so without the first test a NUL would belong to
// every set.
bool isOneOf(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

// A token character (RFC 9110: "!#$%&'*+-.^_`|~", digits, letters).
bool isTokenCharacter(char c) { return isDigit(c) || isAlpha(c) || isOneOf(c, "!#$%&'*+-.^_`|~"); }
bool isToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), isTokenCharacter);
}
// True for an empty text, which lets isHostAndPort take a missing port; callers that need a digit
// test for emptiness themselves.
bool allDigits(std::string_view text) { return std::all_of(text.begin(), text.end(), isDigit); }

std::string_view withoutBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// RFC 3986 reg-name: unreserved characters, sub-delimiters and percent escapes.
bool isRegName(std::string_view text) {
  // An empty name passes, as the loop never runs.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (isAlpha(c) || isDigit(c) || isOneOf(c, "-._~!$&'()*+,;=")) continue;
    // Both digits must lie inside the text: "%41" passes, while "%4" falls through to the refusal.
    if (c == '%' && i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2])) {
      i += 2;
      continue;
    }
    return false;
  }
  return true;
}

// A decimal octet of an IPv4 address: 0 to 255 without leading zeros.
bool isDecimalOctet(std::string_view text) {
  if (text.empty() || text.size() > 3 || !allDigits(text)) return false;
  if (text.size() > 1 && text[0] == '0') return false;
  int value = 0;
  for (const char c : text) value = value * 10 + (c - '0');
  return value <= 255;
}

bool isIpv4Address(std::string_view text) {
  for (int part = 0; part < 4; ++part) {
    // The last part takes all that is left, so in "1.2.3.4.5" it is "4.5", which is no octet.
    const std::size_t dot = part < 3 ? text.find('.') : text.size();
    if (dot == std::string_view::npos || !isDecimalOctet(text.substr(0, dot))) return false;
    // For the last part dot + 1 is one past the end, and remove_prefix must not go beyond the
    // size.
    text.remove_prefix(std::min(dot + 1, text.size()));
  }
  return true;
}

// RFC 3986 IPv6address: eight groups of one to four hex digits, the last two of which may be
// an IPv4 address, and one "::" standing for one or more groups of zeros.
bool isIpv6Address(std::string_view text) {
  const std::size_t gap = text.find("::");
  // Searching from gap + 1 also finds an overlapping pair, so "1:::2" is refused.
  if (gap != std::string_view::npos && text.find("::", gap + 1) != std::string_view::npos) {
    return false;
  }
  // The groups on one side of the gap (or of the whole address); -1 when malformed.
  const auto groups = [](std::string_view side, bool mayEndWithIpv4) {
    if (side.empty()) return 0;
    int count = 0;
    for (;;) {
      const std::size_t colon = side.find(':');
      const std::string_view group = side.substr(0, colon);
      if (colon == std::string_view::npos && mayEndWithIpv4 &&
          group.find('.') != std::string_view::npos) {
        // The dotted form fills 32 bits, the room of two groups, and can only come last.
        return isIpv4Address(group) ? count + 2 : -1;
      }
      if (group.empty() || group.size() > 4 ||
          !std::all_of(group.begin(), group.end(), isHexDigit)) {
        return -1;
      }
      ++count;
      if (colon == std::string_view::npos) return count;
      // After a trailing colon the side is empty, and the next round refuses the empty group: "1:"
      // gives -1.
      side.remove_prefix(colon + 1);
    }
  };
  if (gap == std::string_view::npos) return groups(text, true) == 8;
  const int before = groups(text.substr(0, gap), false);
  const int after = groups(text.substr(gap + 2), true);
  return before >= 0 && after >= 0 && before + after <= 7;
}

// RFC 3986 IPvFuture: "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" ).
bool isIpvFuture(std::string_view text) {
  if (text.size() < 4 || (text[0] != 'v' && text[0] != 'V')) return false;
  const std::size_t dot = text.find('.');
  // A dot at index 1 would leave no version digit after the "v".
  if (dot == std::string_view::npos || dot < 2) return false;
  const std::string_view version = text.substr(1, dot - 1);
  const std::string_view rest = text.substr(dot + 1);
  return std::all_of(version.begin(), version.end(), isHexDigit) && !rest.empty() &&
         std::all_of(rest.begin(), rest.end(), [](char c) {
           return isAlpha(c) || isDigit(c) || isOneOf(c, "-._~!$&'()*+,;=:");
         });
}

// The request line: "METHOD TARGET HTTP/1.x", one blank between the parts.
bool isRequestLine(std::string_view line, std::string_view& version) {
  const std::size_t first = line.find(' ');
  if (first == std::string_view::npos) return false;
  const std::size_t second = line.find(' ', first + 1);
  if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) {
    return false;
  }
  const std::string_view target = line.substr(first + 1, second - first - 1);
  version = line.substr(second + 1);
  if (!isToken(line.substr(0, first)) || target.empty() ||
      (version != "HTTP/1.1" && version != "HTTP/1.0")) {
    return false;
  }
  // An absolute target must name a host; emptiness is tested here because isHostAndPort accepts an
  // empty text. User information is refused, since "@" fits neither a host nor a port.
  if (const std::optional<AbsoluteTarget> absolute = splitAbsoluteTarget(target)) {
    return !absolute->authority.empty() && isHostAndPort(absolute->authority);
  }
  return true;
}

}  // namespace

bool isHostAndPort(std::string_view text) {
  std::string_view host = text;
  std::string_view port;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    const std::string_view literal = text.substr(1, close - 1);
    if (!isIpv6Address(literal) && !isIpvFuture(literal)) return false;
    const std::string_view after = text.substr(close + 1);
    if (!after.empty() && after.front() != ':') return false;
    port = after.empty() ? after : after.substr(1);
    // The literal has been checked already, and an empty host passes the isRegName test below.
    host = {};
  } else if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
    // Split at the first colon, so an IPv6 address without brackets fails: "::1" leaves ":1" as
    // the port.
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  return isRegName(host) && allDigits(port);
}

// Expects exactly one whole head, from the request line through the empty line that ends it.
HeadVerdict checkHeadBytes(std::string_view head) {
  if (head.find('\0') != std::string_view::npos) return refused(kMalformedHead);
  // A CR may stand only right before an LF. A line may still end in LF alone, which nextLine
  // accepts.
  for (std::size_t cr = head.find('\r'); cr != std::string_view::npos;
       cr = head.find('\r', cr + 1)) {
    if (cr + 1 >= head.size() || head[cr + 1] != '\n') return refused(kMalformedHead);
  }
  // The next line without its end; false when no line end is left.
  const auto nextLine = [&head](std::string_view& line) {
    const std::size_t end = head.find('\n');
    if (end == std::string_view::npos) return false;
    line = head.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Shrinks the captured head itself, so that after the empty line it holds just the bytes
    // beyond the end.
    head.remove_prefix(end + 1);
    return true;
  };

  std::string_view line;
  std::string_view version;
  if (!nextLine(line) || !isRequestLine(line, version)) return refused(kMalformedHead);
  HeadVerdict verdict;
  std::size_t hosts = 0, lengths = 0, codings = 0;
  bool chunked = false;
  bool ended = false;
  while (nextLine(line)) {
    if (line.empty()) {
      ended = true;
      break;
    }
    // A folded continuation, or a blank before the first field.
    if (isBlank(line.front())) return refused(kMalformedHead);
    if (line.size() > kMaxFieldBytes) return refused(kFieldTooLong);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return refused(kMalformedHead);
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = withoutBlanks(line.substr(colon + 1));
    // A blank before the colon is refused here too, as it would be part of the name.
    if (!isToken(name)) return refused(kMalformedHead);
    if (equalsIgnoringCase(name, "Host")) {
      ++hosts;
      if (!isHostAndPort(value)) return refused(kMalformedHead);
    } else if (equalsIgnoringCase(name, "Content-Length")) {
      ++lengths;
      if (value.empty() || !allDigits(value)) return refused(kMalformedHead);
      // The digits are never converted, so a long value cannot overflow; "0" and "000" leave the
      // framing as it was.
      if (value.find_first_not_of('0') != std::string_view::npos) {
        verdict.body = BodyFraming::Length;
      }
    } else if (equalsIgnoringCase(name, "Transfer-Encoding")) {
      ++codings;
      // Only the single coding counts: "gzip, chunked" leaves this false and is refused below.
      chunked = equalsIgnoringCase(value, "chunked");
    }
  }
  // HTTP/1.0 may omit Host. A length together with a coding is refused, as the two could disagree
  // on where the body ends.
  if (!ended || !head.empty() || hosts > 1 || (hosts == 0 && version == "HTTP/1.1") ||
      lengths > 1 || codings > 1 || (lengths > 0 && codings > 0) || (codings > 0 && !chunked)) {
    return refused(kMalformedHead);
  }
  if (codings > 0) verdict.body = BodyFraming::Chunked;
  return verdict;
}

}  // namespace server
