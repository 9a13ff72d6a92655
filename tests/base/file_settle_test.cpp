#include "base/file_settle.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using base::FileSettle;
using base::FileStamp;
using Step = FileSettle::Step;

constexpr std::int64_t kSettleMs = 200;

// A stamp per version of the file: version 0 is a missing file.
FileStamp version(int n) {
  if (n == 0) return {};
  return {true, 1, 7, static_cast<std::uint64_t>(100 * n), 1000 + n};
}

// One thing a writer or the clock does to a followed file.
struct Event {
  enum Kind { Written, Done, Check } kind;
  std::int64_t atMs = 0;
  int stamp = 0;               // the file's version for Done and Check
  Step expected = Step::Idle;  // for Check
};

struct SettleCase {
  const char* name;
  std::vector<Event> events;
};

Event written() { return {Event::Written}; }
Event done(std::int64_t at, int stamp) { return {Event::Done, at, stamp}; }
Event check(std::int64_t at, int stamp, Step expected) {
  return {Event::Check, at, stamp, expected};
}

class FileSettleCases : public testing::TestWithParam<SettleCase> {};

TEST_P(FileSettleCases, ReadsOnlyASettledFile) {
  FileSettle settle(kSettleMs);
  int n = 0;
  for (const Event& event : GetParam().events) {
    ++n;
    switch (event.kind) {
      case Event::Written:
        settle.written();
        break;
      case Event::Done:
        settle.done(event.atMs, version(event.stamp));
        EXPECT_EQ(settle.deadline(), event.atMs + kSettleMs) << "event " << n;
        break;
      case Event::Check:
        EXPECT_EQ(settle.check(event.atMs, version(event.stamp)), event.expected)
            << "event " << n << " at " << event.atMs;
        break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Writers, FileSettleCases,
    testing::Values(
        SettleCase{"NothingHappened", {check(0, 1, Step::Idle), check(5000, 1, Step::Idle)}},
        SettleCase{"ClosedAfterWriting",
                   {written(), done(0, 2), check(199, 2, Step::Wait), check(200, 2, Step::Read),
                    check(400, 2, Step::Idle)}},
        // The stamp moved during the settle: a writer the events did not tell of.
        SettleCase{"ChangedDuringTheSettle",
                   {done(0, 2), check(200, 3, Step::Wait), check(399, 3, Step::Wait),
                    check(400, 3, Step::Read)}},
        // Truncated and written in two halves with a pause: only the writer's close counts.
        SettleCase{"TwoHalvesWithAPause",
                   {written(), check(300, 2, Step::Idle), written(), done(320, 3),
                    check(520, 3, Step::Read)}},
        // Another writer opened it after the first was done: its close is waited for.
        SettleCase{"WrittenAgainAfterTheClose",
                   {done(0, 2), written(), check(200, 2, Step::Idle), done(350, 3),
                    check(550, 3, Step::Read)}},
        // Twenty rewrites in a second: each close begins the settle again; one read at the end.
        SettleCase{"BurstOfRewrites",
                   [] {
                     std::vector<Event> events;
                     for (int i = 0; i < 20; ++i) {
                       events.push_back(written());
                       events.push_back(done(i * 50, i + 2));
                       events.push_back(check(i * 50 + 10, i + 2, Step::Wait));
                     }
                     events.push_back(check(19 * 50 + kSettleMs, 21, Step::Read));
                     return events;
                   }()},
        // Deleted, then created anew: the deletion is not read once a writer has begun.
        SettleCase{"DeletedThenCreated",
                   {done(0, 0), written(), check(200, 2, Step::Idle), done(260, 2),
                    check(460, 2, Step::Read)}},
        SettleCase{"DeletedForGood", {done(0, 0), check(200, 0, Step::Read)}}),
    [](const testing::TestParamInfo<SettleCase>& testCase) {
      return std::string(testCase.param.name);
    });

TEST(FileSettle, ResetForgetsWhatWasPending) {
  FileSettle settle(kSettleMs);
  settle.done(0, version(2));
  settle.reset();
  EXPECT_FALSE(settle.deadline());
  EXPECT_EQ(settle.check(1000, version(2)), Step::Idle);
}

TEST(FileStamp, TellsVersionsOfAFileApart) {
  const testing_support::TempDir dir;
  const std::string path = dir.path("600000.txt");
  EXPECT_FALSE(base::stampOfFile(path).exists);

  dir.file("600000.txt", "one");
  const FileStamp first = base::stampOfFile(path);
  EXPECT_TRUE(first.exists);
  EXPECT_EQ(first.size, 3U);
  EXPECT_EQ(base::stampOfFile(path), first);

  // Same size, another time: only the modification time tells.
  struct timespec times[2] = {{0, UTIME_OMIT}, {first.modifiedNs / 1000000000 - 60, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  const FileStamp touched = base::stampOfFile(path);
  EXPECT_EQ(touched.size, first.size);
  EXPECT_NE(touched, first);

  // Another file renamed onto the name, of the same size and time: its identity tells.
  const std::string other = dir.file("tmp.part", "two");
  struct timespec same[2] = {{0, UTIME_OMIT},
                             {touched.modifiedNs / 1000000000, touched.modifiedNs % 1000000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), same, 0), 0);
  ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
  const FileStamp renamed = base::stampOfFile(path);
  EXPECT_EQ(renamed.size, touched.size);
  EXPECT_EQ(renamed.modifiedNs, touched.modifiedNs);
  EXPECT_NE(renamed, touched);

  EXPECT_FALSE(base::stampOfFile(std::string("a\0b", 3)).exists);
}

TEST(QuietNames, EachNameIsDueWhenLeftAloneForTheQuietTime) {
  base::QuietNames names(kSettleMs);
  EXPECT_FALSE(names.deadline());
  names.touch("600000.txt", 0);
  names.touch("000001.txt", 50);
  names.touch("600000.txt", 100);  // touched again: due later
  EXPECT_EQ(names.size(), 2U);
  EXPECT_EQ(names.deadline(), 250);
  EXPECT_TRUE(names.takeQuiet(249).empty());
  EXPECT_EQ(names.takeQuiet(250), std::vector<std::string>{"000001.txt"});
  EXPECT_EQ(names.deadline(), 300);
  names.touch("399001.txt", 260);
  EXPECT_EQ(names.takeQuiet(1000), (std::vector<std::string>{"600000.txt", "399001.txt"}));
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(names.deadline());
}

TEST(QuietNames, ABurstOverAWholeDirectoryComesOutOnceEach) {
  base::QuietNames names(kSettleMs);
  // Every file touched three times (written, closed, renamed) over a second.
  for (int round = 0; round < 3; ++round)
    for (int file = 0; file < 5300; ++file)
      names.touch(std::to_string(file) + ".txt", round * 300 + file / 20);
  EXPECT_EQ(names.size(), 5300U);
  EXPECT_TRUE(names.takeQuiet(600 + kSettleMs - 1).empty());
  const std::vector<std::string> first = names.takeQuiet(600 + kSettleMs + 100);
  EXPECT_EQ(first.size(), 2020U);  // the files touched last at 600 ... 700, 20 a millisecond
  EXPECT_EQ(first.front(), "0.txt");
  const std::vector<std::string> rest = names.takeQuiet(2000);
  EXPECT_EQ(first.size() + rest.size(), 5300U);
  EXPECT_TRUE(names.empty());
}

}  // namespace
