// The companion server's request handling on arbitrary requests over a fixed program
// directory. The input is "METHOD\nPATH\nQUERY\n" and then the bytes of the one quote file,
// 600000.txt. Checks the answer against the request:
//   a method other than GET and HEAD gets 405 with Allow;
//   GET /dm.txt gives the root's dm.txt byte for byte;
//   GET /obv.asp gives 200 only for exactly one dm item that is exactly six ASCII digits and
//   names a quote file there (600000), 404 for other six-digit codes, else 400; the quote
//   directory also holds files a looser code check would open (60000.txt, 6000000.txt,
//   " 600000.txt", and ../secret.txt beside it), so answering one of them with 200 breaks
//   the check;
//   any other path 404. Every body is valid UTF-8; only 200, 400, 404, 405 and 500 occur.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/text_decoding.h"
#include "fuzz_support.h"
#include "server/request_handler.h"

namespace {

constexpr std::string_view kCodeTable =
    "0,\"代码名称\t备注\t流通市值\t收益率\t每股收益\t每股净资产\t市盈率\t行业\t地区\"\r\n"
    "600000,\"浦发银行\tx\t1000亿\t1.5\t0.80\t9.10\t6.5\t银行\t上海\t2023-12-31\t1999-11-10\"\r\n";

constexpr std::string_view kOtherQuotes = " 2019-06-28 1 2 3 4 5\n 2019-07-01 6 7 8 9 10\n";

void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::abort();
}

struct ProgramDir {
  server::ServerConfig config;
  std::string quoteFile;

  ProgramDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvel-fuzz-server-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    config.root = pattern;
    config.quotes = pattern + "/quotes";
    if (::mkdir(config.quotes.c_str(), 0700) != 0) std::abort();
    writeFile(config.root + "/dm.txt", kCodeTable);
    writeFile(config.root + "/secret.txt", kOtherQuotes);
    for (const char* name : {"60000.txt", "6000000.txt", " 600000.txt", "600000 .txt"})
      writeFile(config.quotes + "/" + name, kOtherQuotes);
    quoteFile = config.quotes + "/600000.txt";
  }

  ~ProgramDir() {
    for (const char* name :
         {"60000.txt", "6000000.txt", " 600000.txt", "600000 .txt", "600000.txt"})
      ::unlink((config.quotes + "/" + name).c_str());
    ::rmdir(config.quotes.c_str());
    ::unlink((config.root + "/dm.txt").c_str());
    ::unlink((config.root + "/secret.txt").c_str());
    ::rmdir(config.root.c_str());
  }
};

bool isSixDigits(std::string_view text) {
  if (text.size() != 6) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ProgramDir dir;
  std::string_view rest = fuzz::asText(data, size);
  const std::string_view method = fuzz::takeUntil(rest, '\n');
  const std::string_view path = fuzz::takeUntil(rest, '\n');
  const std::string_view rawQuery = fuzz::takeUntil(rest, '\n');
  writeFile(dir.quoteFile, rest);

  const server::QueryItems query = server::parseQuery(rawQuery);
  std::size_t ampersands = 0;
  for (const char c : rawQuery) ampersands += c == '&';
  FUZZ_CHECK(query.size() <= ampersands + 1);

  const server::Reply reply = server::handleRequest(dir.config, method, path, query);
  FUZZ_CHECK(reply.status == 200 || reply.status == 400 || reply.status == 404 ||
             reply.status == 405 || reply.status == 500);
  FUZZ_CHECK(!reply.contentType.empty());

  if (method != "GET" && method != "HEAD") {
    FUZZ_CHECK(reply.status == 405);
    bool allow = false;
    for (const auto& [name, value] : reply.headers)
      allow |= name == "Allow" && value == "GET, HEAD";
    FUZZ_CHECK(allow);
  } else if (path == "/dm.txt") {
    FUZZ_CHECK(reply.status == 200);
    FUZZ_CHECK(reply.body == kCodeTable);
  } else if (path == "/obv.asp") {
    std::size_t dmItems = 0;
    std::string_view code;
    for (const auto& [key, value] : query) {
      if (key == "dm") {
        ++dmItems;
        code = value;
      }
    }
    if (dmItems == 1 && code == "600000") {
      FUZZ_CHECK(reply.status == 200);
      FUZZ_CHECK(reply.body.find("600000 能量K线") != std::string::npos);
    } else if (dmItems == 1 && isSixDigits(code)) {
      FUZZ_CHECK(reply.status == 404);
    } else {
      FUZZ_CHECK(reply.status == 400);
    }
  } else {
    FUZZ_CHECK(reply.status == 404);
  }
  if (reply.status != 200 || path != "/dm.txt") FUZZ_CHECK(base::isValidUtf8(reply.body));
  return 0;
}
