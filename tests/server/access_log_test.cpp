/*
 * Checks the form of an access line and how a log hands lines to its sink. Fixed arguments to
 * formatAccessLine pin down the fields and escapes exactly. Lines made by record carry the current
 * time, so those tests either bound the stamp between two clock readings or cut it off.
 */
#include "server/access_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace server {
namespace {

TEST(AccessLine, OneLineWithEveryField) {
  EXPECT_EQ(formatAccessLine("2024-05-06 09:30:01", "127.0.0.1", 50312, "GET", "/obv.asp?dm=600000",
                             200, 31877),
            "2024-05-06 09:30:01 127.0.0.1:50312 GET /obv.asp?dm=600000 200 31877");
  // Control bytes, blanks, backslashes and non-ASCII bytes of a target cannot break the line.
  EXPECT_EQ(formatAccessLine("t", "::1", 1, "GET", "/a b\r\nX\\\xE4", 404, 0),
            "t ::1:1 GET /a\\x20b\\x0D\\x0AX\\x5C\\xE4 404 0");
  // Empty fields become dashes, which keeps the number of fields the same; a port of -1 is written
  // as it is.
  EXPECT_EQ(formatAccessLine("t", "", -1, "", "", 400, 0), "t -:-1 - - 400 0");
}

// The time as accessLineTimeNow writes it, for the second `at`.
std::string localTimeOf(std::time_t at) {
  std::tm parts{};
  localtime_r(&at, &parts);
  char buffer[32];
  return std::string(buffer, std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &parts));
}

TEST(AccessLog, LinesFromManyThreadsReachTheSinkWholeAndOneAtATime) {
  constexpr int kThreads = 8;
  constexpr int kLinesEach = 500;
  // fetch_add returns the count before the call, so anything but 0 means another thread is inside
  // the sink.
  std::atomic<int> inside = 0;
  std::atomic<int> overlaps = 0;
  std::vector<std::string> lines;  // only touched by the sink
  const std::time_t before = std::time(nullptr);
  {
    AccessLog log([&](const std::string& line) {
      if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
      // Needs no lock of its own only because the log must call the sink for one line at a time.
      lines.push_back(line);
      inside.fetch_sub(1);
    });
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
      // `t` is captured by value because the loop changes it while the threads run.
      threads.emplace_back([&log, t] {
        for (int i = 0; i < kLinesEach; ++i)
          log.record("10.0.0." + std::to_string(t), 1000 + i, "GET", "/obv.asp?dm=600000", 200, 7);
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  const std::time_t after = std::time(nullptr);
  EXPECT_EQ(overlaps.load(), 0);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLinesEach));
  // Ports run from 1000 to 1499 and addresses end in 0 to 7, so two lines run together cannot
  // match.
  const std::regex shape(
      R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) 10\.0\.0\.[0-7]:1\d{3} GET /obv\.asp\?dm=600000 200 7)");
  // These stamps have fixed widths with the largest unit first, so comparing them as text orders
  // them by time.
  const std::string first = localTimeOf(before);
  const std::string last = localTimeOf(after);
  for (const std::string& line : lines) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, shape)) << line;
    // Stamped with the local time of the moment it was recorded.
    EXPECT_GE(match[1].str(), first) << line;
    EXPECT_LE(match[1].str(), last) << line;
  }
}

TEST(AccessLog, HeadsRefusedBeforeTheirMethodAndTargetAreWrittenWithDashes) {
  std::vector<std::string> lines;
  AccessLog log([&](const std::string& line) { lines.push_back(line); });
  log.record("::1", 5, "", "", 408, 0);
  log.record("127.0.0.1", 6, "", "/x y", 414, 0);
  ASSERT_EQ(lines.size(), 2u);
  // The stamp takes the first 19 characters, and the rest starts at the blank after it.
  EXPECT_EQ(lines[0].substr(19), " ::1:5 - - 408 0");
  EXPECT_EQ(lines[1].substr(19), " 127.0.0.1:6 - /x\\x20y 414 0");
  // No sink: nothing to write to, and nothing fails.
  AccessLog silent({});
  silent.record("::1", 5, "GET", "/", 200, 1);
}

}  // namespace
}  // namespace server
