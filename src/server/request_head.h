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

// Whether two ASCII texts are equal when letters are compared without case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// An absolute-form target ("http://127.0.0.1:8618/dm.txt", scheme http or https in any case):
// its authority, and the path and query after it.
struct AbsoluteTarget {
  std::string_view authority;  // up to the first "/" or "?" after "//"
  std::string_view rest;       // from there on; may be empty
};
std::optional<AbsoluteTarget> splitAbsoluteTarget(std::string_view target);

// The path of a request target (the part before "?"), percent-decoded once; a malformed escape
// stays as it is written, and "+" is a plus sign. Of an absolute-form target, the path after
// its authority ("/" when there is none).
std::string targetPath(std::string_view target);

// The raw query of a request target (after the first "?"), empty when there is none; of an
// absolute-form target, the query after its authority.
std::string_view targetQuery(std::string_view target);

}  // namespace server
