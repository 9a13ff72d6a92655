#pragma once

#include <optional>
#include <string_view>

#include "server/request_head.h"

namespace server {

// How the body of a request is framed.
enum class BodyFraming { None, Length, Chunked };

// The answer to a head that breaks the rules below.
inline constexpr Refusal kMalformedHead{400, "请求错误", "请求的格式不对。"};

struct HeadVerdict {
  std::optional<Refusal> refusal;
  BodyFraming body = BodyFraming::None;
};

// The rules of a request head, read from its bytes exactly as the client sent them, from the
// first byte of the request line to the empty line that ends the head (both included). The
// HTTP library (0.9.75) reads a field or the target only up to a NUL byte, takes a line
// beginning with a NUL for the end of the head, joins a folded continuation line onto the
// name of the field before it, and keeps a bare CR inside a line; so it never sees what such
// bytes hide (a Content-Length, and with it a body read as requests). Refused with 400:
//   - a NUL byte anywhere; a CR that is not right before a line feed;
//   - a request line that is not "METHOD TARGET HTTP/1.x" (one blank between the three, the
//     method a token); an absolute-form target ("http://host[:port]/path") whose authority
//     is not one valid host[:port] or holds a user name;
//   - a field line beginning with a blank or a tab (a folded continuation, obsolete in HTTP);
//     a field line without a colon or whose name is not a token ("Host : a");
//   - no Host in HTTP/1.1, more than one, or one whose value is not one host[:port];
//   - a body framed more than one way or unclearly: Content-Length more than once or not
//     digits, Transfer-Encoding more than once or other than "chunked", or both fields.
// A field line longer than kMaxFieldBytes gets 431. Every refusal closes the connection.
HeadVerdict checkHeadBytes(std::string_view head);

// Whether `text` is one host with an optional port, as a Host field or the authority of a
// target holds it (RFC 3986 uri-host [":" port]): a name of unreserved characters, percent
// escapes and sub-delimiters (an IPv4 address is such a name), or an IPv6 address or an
// IP-literal of a future version in brackets; the port is decimal digits.
bool isHostAndPort(std::string_view text);

}  // namespace server
