// The stock names of the energy K-line pages: read from dm.txt once, and again only when the
// file changes.
#include "server/code_name_cache.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "quotes/code_table.h"
#include "server/http_client.h"
#include "server/running_server.h"
#include "server/server_files.h"

namespace server {
namespace {

using namespace std::chrono_literals;
using testing::HttpClient;
using testing::RunningServer;
using testing::ServerFiles;
namespace fs = std::filesystem;

// A record line of dm.txt for `code` named `name`.
std::string record(const std::string& code, const std::string& name) {
  // Appended piece by piece (GCC 12 warns falsely about "literal" + std::string).
  std::string line = code;
  line += ',';
  line += name;
  line += "\tx\t1000\t1.5\t0.80\t9.10\t6.5\tbank\tnorth\t2023\t1999\r\n";
  return line;
}

std::string heading(const std::string& code, const std::string& name) {
  std::string text = "<h1>";
  text += code;
  if (!name.empty()) {
    text += ' ';
    text += name;
  }
  text += " 能量K线</h1>";
  return text;
}

// The names found the way the table finds rows, for every code of the table and a few more,
// on the same bytes: the first record never matched, the first of equal codes, codes by their
// number, padded codes, names trimmed, a code item on the line before its record, a byte
// order mark, GB18030, lines without CR, a missing and an empty file.
TEST(CodeNames, FindsEveryNameAsTheCodeTableDoes) {
  const std::vector<std::string> texts = {
      testing::codeTableFixture(),
      record("600000", "first") + record("600001", "  blanks\t") + record("600001", "second") +
          record("1", "padded") + record("000002", "two") + record("-0", "zero"),
      std::string("\xEF\xBB\xBF") + record("600000", "mark") + std::string("600003\n\"") +
          record("", "quoted"),
      record("0", "head") +
          std::string("600004,\"name, with comma\"\tx\tx\tx\tx\tx\tx\tx\tx\tx\tx\n"),
      record("600000", "only"),
      "",
      "short,x\r\n",
  };
  const ServerFiles files;
  const fs::path path = files.root() / "dm.txt";
  for (std::size_t i = 0; i <= texts.size(); ++i) {
    if (i == texts.size()) {
      fs::remove(path);
    } else {
      testing::writeBytes(path, texts[i]);
    }
    quotes::CodeTable table;
    quotes::loadCodeTableFile(table, path.string());
    const CodeNames names = CodeNames::read(path.string());
    std::vector<double> codes = {600000, 600001, 600002, 600003, 600004, 1, 2, 0, -0.0, 999999};
    std::size_t named = 0;
    for (std::size_t row = 0; row < table.rows(); ++row) {
      codes.push_back(std::strtod(table.cell(quotes::kCode, row).c_str(), nullptr));
    }
    for (const double code : codes) {
      const std::size_t row = table.findRow(code);
      std::string expected;
      if (row != 0) {
        expected = table.cell(quotes::kName, row);
        expected.erase(0, expected.find_first_not_of(" \t\r\n"));
        expected.erase(expected.find_last_not_of(" \t\r\n") + 1);
        ++named;
      }
      EXPECT_EQ(names.nameOf(code), expected) << "text " << i << ", code " << code;
    }
    if (i == 1) {
      EXPECT_GE(named, 5u) << "the names of text 1 were not found";
    }
  }
}

// Reads of a file, counted: each close of it opened for reading only. (Opens and closes are
// both watched, so that no two events in a row are the same, which inotify would merge.)
class ReadCount {
 public:
  ReadCount() : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~ReadCount() { ::close(m_fd); }
  ReadCount(const ReadCount&) = delete;
  ReadCount& operator=(const ReadCount&) = delete;

  bool watch(const fs::path& path) {
    return ::inotify_add_watch(m_fd, path.c_str(), IN_OPEN | IN_CLOSE) >= 0;
  }
  int reads() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
      if (got <= 0) return m_reads;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & IN_CLOSE_NOWRITE) != 0) ++m_reads;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  int m_fd;
  int m_reads = 0;
};

// The running server reads dm.txt for the first page and not for the pages after it; a dm.txt
// put in its place by a rename, and one rewritten in place with a new size, are each seen by
// the very next request, then read no more.
TEST(CodeNameCache, TheServerReadsTheTableOnceAndAgainWhenItIsReplaced) {
  const ServerFiles files;
  const fs::path path = files.root() / "dm.txt";
  testing::writeBytes(path, record("0", "head") + record("600000", "Alpha"));
  RunningServer server(files.config());
  HttpClient client(server.port(), 5s);
  const auto page = [&client]() {
    const auto reply = client.get("/obv.asp?dm=600000");
    return reply && reply->status == 200 ? reply->body : std::string("no page");
  };

  ReadCount count;
  ASSERT_TRUE(count.watch(path));
  EXPECT_NE(page().find(heading("600000", "Alpha")), std::string::npos);
  const int firstRead = count.reads();
  EXPECT_GE(firstRead, 1);
  for (int i = 0; i < 20; ++i) {
    EXPECT_NE(page().find(heading("600000", "Alpha")), std::string::npos) << "page " << i;
  }
  EXPECT_EQ(count.reads(), firstRead) << "dm.txt read again for the 20 pages after the first";

  // Replaced by a rename: a new file.
  testing::writeBytes(files.root() / "dm.txt.new", record("0", "head") + record("600000", "Beta"));
  fs::rename(files.root() / "dm.txt.new", path);
  ReadCount renamed;
  ASSERT_TRUE(renamed.watch(path));
  EXPECT_NE(page().find(heading("600000", "Beta")), std::string::npos) << "after the rename";
  const int renamedRead = renamed.reads();
  EXPECT_GE(renamedRead, 1);
  for (int i = 0; i < 10; ++i) page();
  EXPECT_EQ(renamed.reads(), renamedRead) << "the renamed dm.txt read again";

  // Rewritten in place (the same file), longer, then shorter.
  testing::writeBytes(path, record("0", "head") + record("600000", "Gamma Longer"));
  EXPECT_NE(page().find(heading("600000", "Gamma Longer")), std::string::npos)
      << "after the rewrite";
  testing::writeBytes(path, record("0", "head") + record("600000", "D"));
  EXPECT_NE(page().find(heading("600000", "D")), std::string::npos) << "after the second rewrite";
  const int rewrittenRead = renamed.reads();
  EXPECT_GT(rewrittenRead, renamedRead);
  for (int i = 0; i < 10; ++i) page();
  EXPECT_EQ(renamed.reads(), rewrittenRead) << "the rewritten dm.txt read again";
  fs::remove(path);
  EXPECT_NE(page().find(heading("600000", "")), std::string::npos) << "after the removal";
  EXPECT_TRUE(server.stop());
}

// Many threads asking at once while the file is replaced again and again: each gets the names
// of one whole file, never a mixture, and once the replacing stops, every thread gets the last.
TEST(CodeNameCache, ThreadsAskingWhileTheFileIsReplacedGetWholeTables) {
  const ServerFiles files;
  const fs::path path = files.root() / "dm.txt";
  const auto table = [](int version) {
    std::string text = record("0", "head");
    std::string name = "v";
    name += std::to_string(version);
    for (int code = 600000; code < 600050; ++code) text += record(std::to_string(code), name);
    return text;
  };
  testing::writeBytes(path, table(0));
  CodeNameCache cache(path.string());
  std::atomic<bool> done = false;
  std::atomic<int> mixed = 0;
  std::atomic<int> asked = 0;
  std::vector<std::thread> threads;
  threads.reserve(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      while (!done) {
        const std::shared_ptr<const CodeNames> names = cache.current();
        const std::string first(names->nameOf(600000));
        for (int code = 600001; code < 600050; ++code) {
          if (names->nameOf(code) != first) ++mixed;
        }
        ++asked;
      }
    });
  }
  for (int version = 1; version <= 200; ++version) {
    const fs::path next = files.root() / "dm.txt.new";
    testing::writeBytes(next, table(version));
    fs::rename(next, path);
  }
  done = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mixed, 0);
  EXPECT_GT(asked, 0);
  EXPECT_EQ(cache.current()->nameOf(600049), "v200");
}

}  // namespace
}  // namespace server
