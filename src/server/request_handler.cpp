/*
 * Answers a request for the code table or the energy K-line page with a complete Reply.
 * handleRequest() checks the method, then the path, and passes on to codeTableReply() or
 * obvPageReply(); whatever fails on the way becomes an HTML error page. The query arrives already
 * split, in the form parseQuery() produces. A quote file is read in two steps: QuoteFileOpen pins
 * and checks it, then the loader opens it through the held descriptor.
 */
#include "server/request_handler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "base/file_reading.h"
#include "quotes/quote_file.h"
#include "server/obv_page.h"

namespace server {
namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";

Reply errorReply(int status, std::string_view title, std::string_view detail) {
  return {status, kHtml, renderErrorPage(status, title, detail), {}};
}

Reply notFound(std::string_view detail) { return errorReply(404, "未找到", detail); }

std::string joinPath(const std::string& directory, std::string_view name) {
  // An empty directory means the current one, as in "./dm.txt"; it also keeps back() from being
  // called on an empty string.
  std::string path = directory.empty() ? std::string(".") : directory;
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

Reply codeTableReply(const ServerConfig& config) {
  const base::FileRead read = base::readRegularFile(codeTablePath(config), kCodeTableLimit);
  switch (read.status()) {
    case base::FileStatus::Ok:
      return {200, "text/plain", read.value(), {{"Cache-Control", "no-cache"}}};
    case base::FileStatus::Missing:
    case base::FileStatus::NotRegular:
      return notFound("服务器上没有股票代码表 dm.txt。");
    case base::FileStatus::TooLarge:
    case base::FileStatus::Unreadable:
      // The file is there but too long or not readable, which is the server's trouble: 500, not
      // 404.
      break;
  }
  return errorReply(500, "服务器错误", "股票代码表 dm.txt 无法读取。");
}

// A quote file found without following a symbolic link: a link in the quote directory is not
// a quote file, whatever it points at, so no request reads a file outside the directory. The
// descriptor holds the very file that was checked; the loader reads it through its /proc name,
// so the file cannot be swapped for a link in between.
class QuoteFileOpen {
 public:
  base::FileStatus status = base::FileStatus::Missing;

  explicit QuoteFileOpen(const std::string& path) {
    // O_PATH together with O_NOFOLLOW opens a symbolic link itself instead of failing, so fstat()
    // sees the link and the status becomes NotRegular. O_PATH asks for no read permission on the
    // file; a lack of it shows later, when the loader opens the file.
    m_fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (m_fd < 0) {
      status = errno == ENOENT || errno == ENOTDIR ? base::FileStatus::Missing
                                                   : base::FileStatus::Unreadable;
      return;
    }
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
      status = base::FileStatus::Unreadable;
    } else {
      status = S_ISREG(info.st_mode) ? base::FileStatus::Ok : base::FileStatus::NotRegular;
    }
  }
  ~QuoteFileOpen() {
    if (m_fd >= 0) ::close(m_fd);
  }
  // A copy would close the same descriptor a second time, perhaps after its number had gone to
  // another file.
  QuoteFileOpen(const QuoteFileOpen&) = delete;
  QuoteFileOpen& operator=(const QuoteFileOpen&) = delete;

  // The name is good only while this object lives, because the destructor closes the descriptor
  // behind it.
  std::string reopenPath() const { return "/proc/self/fd/" + std::to_string(m_fd); }

 private:
  int m_fd = -1;
};

Reply obvPageReply(const ServerConfig& config, CodeNameCache& names, const QueryItems& query) {
  const std::string* code = nullptr;
  std::size_t dmItems = 0;
  // Items are counted rather than the first or last one taken, so "dm=600000&dm=000001" is refused
  // as ambiguous. Other keys are ignored.
  for (const auto& [key, value] : query) {
    if (key == "dm") {
      ++dmItems;
      code = &value;
    }
  }
  // With no dm item `code` is still null; the count is tested first so that it is not
  // dereferenced.
  if (dmItems != 1 || !isStockCode(*code)) {
    return errorReply(400, "请求错误", "请用 obv.asp?dm=代码 查询，股票代码是六位数字。");
  }
  // Only the six checked digits ever reach the file name.
  const QuoteFileOpen file(joinPath(config.quotes, *code + ".txt"));
  if (file.status == base::FileStatus::Missing || file.status == base::FileStatus::NotRegular) {
    return notFound("没有股票 " + *code + " 的行情文件。");
  }
  if (file.status == base::FileStatus::Ok) {
    const quotes::LoadResult load = quotes::loadQuoteFile(file.reopenPath());
    if (load.ok()) {
      // The name is looked up by number, so "000001" asks for 1, while the page and the file name
      // keep all six digits.
      return {200,
              kHtml,
              renderObvPage(*code, names.current()->nameOf(std::strtod(code->c_str(), nullptr)),
                            load.value().series),
              {{"Cache-Control", "no-cache"}}};
    }
  }
  // Also when the checked file cannot be reopened (no /proc): it is there but unread.
  return errorReply(500, "服务器错误", "股票 " + *code + " 的行情文件无法读取。");
}

// Returns -1 for a character that is no hex digit; percentDecode() uses this to tell an escape
// from a plain '%'.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percentDecode(std::string_view text, bool plusIsBlank) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (plusIsBlank && text[i] == '+') {
      // Only a literal '+' turns into a blank; an escaped one, "%2B", comes out as '+'.
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
               hexValue(text[i + 2]) >= 0) {
      // "%41" gives 4 * 16 + 1 = 65, 'A'. The result is not decoded again, so "%2541" ends as
      // "%41". An incomplete or invalid escape such as "%zz" is kept as it stands.
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

QueryItems parseQuery(std::string_view rawQuery) {
  QueryItems items;
  // The split comes before the decoding, so an escaped '&' or '=' stays part of its key or value.
  // "a=1&&b" gives a with "1" and b with an empty value.
  while (!rawQuery.empty()) {
    const std::size_t end = std::min(rawQuery.find('&'), rawQuery.size());
    const std::string_view item = rawQuery.substr(0, end);
    // The last item has no '&' after it; min() keeps the cut from going past the end.
    rawQuery.remove_prefix(std::min(end + 1, rawQuery.size()));
    if (item.empty()) continue;
    // The first '=' divides, so "a=b=c" has the value "b=c".
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) {
      items.emplace_back(percentDecode(item, true), std::string());
    } else {
      items.emplace_back(percentDecode(item.substr(0, equals), true),
                         percentDecode(item.substr(equals + 1), true));
    }
  }
  return items;
}

bool isStockCode(std::string_view text) {
  // The digits are compared as characters, so the locale has no say; the length test refuses an
  // empty text, which all_of alone would accept.
  return text.size() == 6 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string codeTablePath(const ServerConfig& config) { return joinPath(config.root, "dm.txt"); }

Reply handleRequest(const ServerConfig& config, std::string_view method, std::string_view path,
                    const QueryItems& query) {
  // This cache lives for one call; a caller with many requests can keep its own and use the other
  // overload.
  CodeNameCache names(codeTablePath(config));
  return handleRequest(config, names, method, path, query);
}

Reply handleRequest(const ServerConfig& config, CodeNameCache& names, std::string_view method,
                    std::string_view path, const QueryItems& query) {
  // Methods are compared exactly, so "get" is refused. HEAD gets the same Reply as GET, body
  // included.
  if (method != "GET" && method != "HEAD") {
    Reply reply = errorReply(405, "不支持的请求方法", "本服务器只接受 GET 和 HEAD 请求。");
    // HTTP requires a 405 answer to name the methods that are allowed.
    reply.headers.emplace_back("Allow", "GET, HEAD");
    return reply;
  }
  if (path == "/dm.txt") return codeTableReply(config);
  if (path == "/obv.asp") return obvPageReply(config, names, query);
  return notFound("服务器上没有这个地址。");
}

}  // namespace server
