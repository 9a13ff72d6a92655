#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/code_name_cache.h"

namespace server {

// Where the server finds its files: the code table dm.txt in `root`, the quote files
// CODE.txt in `quotes`.
struct ServerConfig {
  std::string root;
  std::string quotes;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;
using QueryItems = std::vector<std::pair<std::string, std::string>>;

// One answer, ready to be written by the HTTP layer.
struct Reply {
  int status = 500;
  std::string contentType;
  std::string body;
  HeaderList headers;  // besides Content-Type and Content-Length
};

// The largest dm.txt the server hands out.
constexpr std::size_t kCodeTableLimit = 16u << 20;

// Answers one request. `path` and the query items are already percent-decoded; the query
// items are in any order. No I/O besides reading dm.txt and one quote file, so it can run
// on any thread and be fed arbitrary input:
//   GET /dm.txt            the root's dm.txt, byte for byte (text/plain, no charset)
//   GET /obv.asp?dm=CODE   the energy K-line page of CODE (six ASCII digits, one dm item),
//                          from the quote directory's CODE.txt; a symbolic link there is not
//                          followed (404), so no request reads a file outside the directory
// HEAD is answered as GET (the HTTP layer drops the body); other methods get 405, other
// paths 404. Error answers are small UTF-8 HTML pages.
// The stock names of the page come from `names`, the names of the root's dm.txt, which are
// read again only when the file changes; without it (one request alone) they are read for the
// request.
Reply handleRequest(const ServerConfig& config, CodeNameCache& names, std::string_view method,
                    std::string_view path, const QueryItems& query);
Reply handleRequest(const ServerConfig& config, std::string_view method, std::string_view path,
                    const QueryItems& query);

// The root's dm.txt.
std::string codeTablePath(const ServerConfig& config);

// The items of a raw query text ("dm=600000&x=1", without the "?"), in their order, every
// one kept (also repeats): split at "&", key and value split at the first "=", each
// percent-decoded with "+" as a blank. A malformed escape stays as it is written.
QueryItems parseQuery(std::string_view rawQuery);

// `text` with each escape %HH turned into its byte, once; a malformed escape stays as it is
// written. With `plusIsBlank` (query items), "+" becomes a blank.
std::string percentDecode(std::string_view text, bool plusIsBlank);

// Exactly six ASCII digits: the only text that is ever turned into a file name.
bool isStockCode(std::string_view text);

}  // namespace server
