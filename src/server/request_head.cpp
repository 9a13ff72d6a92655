/*
 * Checks a request's target and head before the request is answered, and splits the target into
 * path and query. Both checks hand back a Refusal instead of building a reply, so the caller
 * decides how to send it. The functions work only on their arguments; checkRequestTarget can
 * therefore run alone, before the header fields exist.
 */
#include "server/request_head.h"

#include <algorithm>
#include <cstring>

namespace server {
namespace {

constexpr Refusal kBadRequest{400, "请求错误", "请求的格式不对。"};

// A token character of a field name (RFC 9110: "!#$%&'*+-.^_`|~", digits, letters).
bool isTokenCharacter(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  // strchr also finds the terminating NUL of its list, so a NUL character has to be excluded
  // separately.
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // Folds ASCII letters only, independent of the locale.
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// The library keeps the blanks at the end of a field value.
std::string_view withoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<Refusal> checkRequestTarget(std::string_view target) {
  if (target.size() > kMaxTargetBytes) {
    return Refusal{414, "地址过长", "请求的地址太长。"};
  }
  std::size_t items = 0;
  std::string_view query = targetQuery(target);
  while (!query.empty()) {
    const std::size_t end = std::min(query.find('&'), query.size());
    // Counts what parseQuery would keep: "a&&b" is two items.
    if (end > 0) ++items;
    query.remove_prefix(std::min(end + 1, query.size()));
  }
  if (items > kMaxQueryItems) return Refusal{400, "请求错误", "请求的参数太多。"};
  return std::nullopt;
}

HeadVerdict checkRequestHead(const RequestHead& head) {
  HeadVerdict verdict;
  // The head written out in the usual form: "METHOD TARGET VERSION", then "Name: value" lines,
  // each ending with CR LF, then the empty line.
  std::size_t usualBytes =
      head.method.size() + 1 + head.target.size() + 1 + head.version.size() + 2;
  std::size_t hosts = 0, lengths = 0, codings = 0;
  bool chunked = false;
  for (const auto& [name, value] : head.fields) {
    if (name.empty() || !std::all_of(name.begin(), name.end(), isTokenCharacter)) {
      verdict.refusal = kBadRequest;
      return verdict;
    }
    if (name.size() + value.size() > kMaxFieldBytes) {
      verdict.refusal = Refusal{431, "请求头过大", "请求头的一行太长。"};
      return verdict;
    }
    usualBytes += name.size() + 2 + value.size() + 2;
    if (equalsIgnoringCase(name, "Host")) ++hosts;
    if (equalsIgnoringCase(name, "Content-Length")) {
      ++lengths;
      // A length of "0" leaves the framing at None, as if no body were announced. Other values are
      // passed on as Length without being checked as numbers here.
      if (withoutTrailingBlanks(value) != "0") verdict.body = BodyFraming::Length;
    }
    if (equalsIgnoringCase(name, "Transfer-Encoding")) {
      ++codings;
      chunked = equalsIgnoringCase(withoutTrailingBlanks(value), "chunked");
    }
  }
  usualBytes += 2;
  // Only a longer head is refused. "GET / HTTP/1.1" with "Host: a" comes to 16 + 9 + 2 = 27 bytes;
  // sent as "Host:a" it has 26 and passes, while a second blank after the colon makes 28 and
  // fails. The value of `chunked` comes from the last coding field, which is enough because more
  // than one is refused here.
  if (head.headBytes > usualBytes || hosts > 1 || lengths > 1 || codings > 1 ||
      (lengths > 0 && codings > 0) || (codings > 0 && !chunked)) {
    verdict.refusal = kBadRequest;
    return verdict;
  }
  if (codings > 0) verdict.body = BodyFraming::Chunked;
  return verdict;
}

std::string targetPath(std::string_view target) {
  // Cut at the "?" before decoding, so an escaped "%3F" remains part of the path.
  return percentDecode(target.substr(0, std::min(target.find('?'), target.size())), false);
}

std::string_view targetQuery(std::string_view target) {
  const std::size_t mark = target.find('?');
  return mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
}

}  // namespace server
