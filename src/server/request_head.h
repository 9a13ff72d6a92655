#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "server/request_handler.h"

namespace server {

// The longest request target the server reads, and the most query items in it (the pages
// take one; the HTTP library keeps every item of a query in the connection's fixed memory, and
// a query of hundreds of items leaves it no room to answer).
constexpr std::size_t kMaxTargetBytes = 8 * 1024;
constexpr std::size_t kMaxQueryItems = 64;
// The longest header field line (name and value).
constexpr std::size_t kMaxFieldBytes = 8 * 1024;

// Why a request is answered with an error before it is looked at: status and a short reason.
struct Refusal {
  int status = 400;
  std::string_view title;   // the error page's title, Chinese like the other error pages
  std::string_view detail;  // one sentence for the page
};

// The request target alone, as it stands in the request line: too long (414) or a query of
// too many items (400). Checked as soon as the request line has come.
std::optional<Refusal> checkRequestTarget(std::string_view target);

// A request head as the HTTP library parsed it.
struct RequestHead {
  std::string_view method;
  std::string_view target;    // as sent, not decoded
  std::string_view version;   // "HTTP/1.1"
  HeaderList fields;          // in their order; values without the blanks after the colon
  std::size_t headBytes = 0;  // the head's bytes on the wire, request line to the empty line
};

// How the body of a request is framed.
enum class BodyFraming { None, Length, Chunked };

struct HeadVerdict {
  std::optional<Refusal> refusal;
  BodyFraming body = BodyFraming::None;
};

// The rules of a request head that the library leaves to the server:
//   - every field name is a token (no blank, no separator: "Host : a" has a name with a
//     blank), and no field line is longer than kMaxFieldBytes (431);
//   - the head is no longer than its parsed parts written out in the usual form (one blank
//     after each colon, CR LF line ends). The library hides some bytes of a head: it reads a
//     field or the target only up to a NUL byte, and joins a folded continuation line onto
//     the field before it. Such a head is longer than what was parsed, and refused;
//   - at most one Host field;
//   - the body framed one way only: Content-Length once, or Transfer-Encoding "chunked",
//     never both and no other coding.
// Everything refused gets 400 (431 for an oversize field) and its connection is closed.
HeadVerdict checkRequestHead(const RequestHead& head);

// The path of a request target (the part before "?"), percent-decoded once; a malformed escape
// stays as it is written, and "+" is a plus sign.
std::string targetPath(std::string_view target);

// The raw query of a request target (after the first "?"), empty when there is none.
std::string_view targetQuery(std::string_view target);

}  // namespace server
