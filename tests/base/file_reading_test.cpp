/*
 * Checks reading a file whole under a byte limit and in blocks handed to a callback, against real
 * files, directories, links and a pipe. The fixture makes these in a temporary directory; a few
 * tests use paths under /proc and /dev instead. Failures come back as a status, so the tests
 * compare the status first and then the bytes or the calls the callback received. Contents come
 * from a generator that depends on the position alone, so lost, repeated or swapped pieces show up
 * in the comparison.
 */
#include "base/file_reading.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so tests can use the same name, such as
// blocks.txt, without sharing a file.
class FileReadingTest : public testing::Test {
 protected:
  std::string path(const std::string& name) const { return m_dir.path(name); }
  // The result is used as the path of the new file, so a call can stand directly as the reader's
  // argument.
  std::string write(const std::string& name, const std::string& bytes) const {
    return m_dir.file(name, bytes);
  }

  testing_support::TempDir m_dir;
};

// The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte 256
// is 1792 + 1, which is 1 in its low eight bits. Without it, swapped blocks of 4096 bytes would
// look alike. A shorter sample is always a prefix of a longer one.
std::string sampleBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

TEST_F(FileReadingTest, ReadsARegularFileWhole) {
  const std::string bytes = sampleBytes(300000);
  const base::FileRead read = base::readRegularFile(write("quotes.txt", bytes), 1 << 20);
  EXPECT_EQ(read.status(), base::FileStatus::Ok);
  EXPECT_EQ(read.value(), bytes);
  EXPECT_TRUE(read.reason().empty());
}

// An empty value goes with Ok here and with TooLarge elsewhere, so callers have to look at the
// status to tell an empty file from a refused one.
TEST_F(FileReadingTest, ReadsAnEmptyFile) {
  const base::FileRead read = base::readRegularFile(write("empty.txt", ""), 100);
  EXPECT_EQ(read.status(), base::FileStatus::Ok);
  EXPECT_EQ(read.value(), "");
}

TEST_F(FileReadingTest, RefusesMoreBytesThanTheLimit) {
  const std::string file = write("big.txt", sampleBytes(1001));
  EXPECT_EQ(base::readRegularFile(file, 1000).status(), base::FileStatus::TooLarge);
  EXPECT_TRUE(base::readRegularFile(file, 1000).value().empty());
  // The limit is inclusive: 1001 bytes pass a limit of 1001 and fail one of 1000, where no
  // truncated part is returned.
  const base::FileRead exact = base::readRegularFile(file, 1001);
  EXPECT_EQ(exact.status(), base::FileStatus::Ok);
  EXPECT_EQ(exact.value().size(), 1001u);
}

TEST_F(FileReadingTest, TheLimitHoldsWhenTheSizeLies) {
  // Files of /proc are regular, say they hold 0 bytes, and read some hundred.
  const base::FileRead whole = base::readRegularFile("/proc/self/status", 1 << 20);
  ASSERT_EQ(whole.status(), base::FileStatus::Ok);
  EXPECT_NE(whole.value().find("Name:"), std::string::npos);
  // The reported size of 0 would pass this limit of 10, so only counting the bytes actually read
  // can give TooLarge.
  const base::FileRead capped = base::readRegularFile("/proc/self/status", 10);
  EXPECT_EQ(capped.status(), base::FileStatus::TooLarge);
  EXPECT_TRUE(capped.value().empty());
}

TEST_F(FileReadingTest, TellsWhatIsNotThere) {
  EXPECT_EQ(base::readRegularFile(path("absent.txt"), 100).status(), base::FileStatus::Missing);
  // A path through a regular file as if it were a directory.
  const std::string file = write("plain.txt", "x");
  // The system reports this as "not a directory" rather than "no such file"; both count as
  // Missing.
  EXPECT_EQ(base::readRegularFile(file + "/inner.txt", 100).status(), base::FileStatus::Missing);
  EXPECT_FALSE(base::fileExists(path("absent.txt")));
  EXPECT_TRUE(base::fileExists(file));
}

TEST_F(FileReadingTest, RefusesWhatIsNotARegularFile) {
  fs::create_directory(path("folder"));
  EXPECT_EQ(base::readRegularFile(path("folder"), 100).status(), base::FileStatus::NotRegular);
  EXPECT_EQ(base::readRegularFile("/dev/null", 100).status(), base::FileStatus::NotRegular);
  // /dev/zero would read without end.
  EXPECT_EQ(base::readRegularFile("/dev/zero", 100).status(), base::FileStatus::NotRegular);
  // Existence is wider than readability: a directory exists although reading it gives NotRegular.
  EXPECT_TRUE(base::fileExists(path("folder")));
}

TEST_F(FileReadingTest, AFifoWithoutWriterIsRefusedWithoutBlocking) {
  ASSERT_EQ(mkfifo(path("pipe.txt").c_str(), 0600), 0);
  // Opening a FIFO for reading would block until a writer comes; this must return.
  EXPECT_EQ(base::readRegularFile(path("pipe.txt"), 100).status(), base::FileStatus::NotRegular);
  // The callback assigns and returns true, so any block delivered would leave its mark here.
  bool called = false;
  const base::FileOutcome blocks = base::readRegularFileInBlocks(
      path("pipe.txt"), 16, [&](std::string_view) { return called = true; });
  EXPECT_EQ(blocks.status(), base::FileStatus::NotRegular);
  EXPECT_FALSE(called);
}

TEST_F(FileReadingTest, FollowsSymbolicLinks) {
  const std::string bytes = "2019-06-28 3414.52\r\n";
  fs::create_symlink(write("target.txt", bytes), path("link.txt"));
  const base::FileRead read = base::readRegularFile(path("link.txt"), 100);
  EXPECT_EQ(read.status(), base::FileStatus::Ok);
  EXPECT_EQ(read.value(), bytes);

  // The link itself is there but its target is not. Both functions judge the target, so the result
  // is the same as for an absent file.
  fs::create_symlink(path("gone.txt"), path("dangling.txt"));
  EXPECT_EQ(base::readRegularFile(path("dangling.txt"), 100).status(), base::FileStatus::Missing);
  EXPECT_FALSE(base::fileExists(path("dangling.txt")));
}

TEST_F(FileReadingTest, AFileWithoutReadPermissionIsUnreadable) {
  const std::string file = write("locked.txt", "secret");
  // Root reads files whatever their permission bits, so the check means something only under
  // another user. A non-empty text is the reason this can't be arranged, and the test is skipped
  // with it.
  if (const std::string why = testing_support::handToUnprivilegedUser(m_dir.path()); !why.empty())
    GTEST_SKIP() << why;
  ASSERT_EQ(chmod(file.c_str(), 0), 0);
  const std::string failures = testing_support::runUnprivileged([&] {
    // Problems are gathered as text and handed back, so the one assertion after the run shows all
    // of them; an empty text means every check held.
    std::string found;
    const base::FileRead read = base::readRegularFile(file, 100);
    if (read.status() != base::FileStatus::Unreadable) found += "whole read not Unreadable; ";
    if (read.reason().empty()) found += "no error text; ";
    if (!read.value().empty()) found += "bytes returned: " + read.value() + "; ";
    if (base::readRegularFileInBlocks(file, 4, [](std::string_view) { return true; }).status() !=
        base::FileStatus::Unreadable) {
      found += "block read not Unreadable; ";
    }
    return found;
  });
  EXPECT_EQ(failures, "");
}

TEST_F(FileReadingTest, ReadsInBlocksUntilTheEnd) {
  const std::string bytes = sampleBytes(10000);
  const std::string file = write("blocks.txt", bytes);
  std::vector<std::size_t> sizes;
  std::string joined;
  const base::FileOutcome read =
      base::readRegularFileInBlocks(file, 4096, [&](std::string_view block) {
        sizes.push_back(block.size());
        joined += block;
        return true;
      });
  EXPECT_EQ(read.status(), base::FileStatus::Ok);
  EXPECT_EQ(joined, bytes);
  // 10000 = 2 * 4096 + 1808: only the last block may be short.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{4096, 4096, 1808}));
}

// Files around the size of one read, with blocks larger and smaller than the file: the blocks
// are full until the last and join to the whole file.
TEST_F(FileReadingTest, BlocksJoinToTheFileWhateverItsSize) {
  struct Case {
    std::size_t fileSize, blockSize;
    std::vector<std::size_t> blocks;
  };
  // A size that is a multiple of the block size must not end with an extra empty block: 300000 in
  // blocks of 100000 gives three, and one byte more gives a fourth of size 1.
  const Case cases[] = {
      {65535, 1 << 20, {65535}},
      {65536, 1 << 20, {65536}},
      {65537, 1 << 20, {65537}},
      {300000, 1 << 20, {300000}},
      {300000, 100000, {100000, 100000, 100000}},
      {300001, 100000, {100000, 100000, 100000, 1}},
      {1 << 20, 1 << 20, {1 << 20}},
      {(1 << 20) + 5, 1 << 20, {1 << 20, 5}},
  };
  for (const Case& c : cases) {
    const std::string bytes = sampleBytes(c.fileSize);
    const std::string file = write("blocks.txt", bytes);
    std::vector<std::size_t> sizes;
    std::string joined;
    const base::FileOutcome read =
        base::readRegularFileInBlocks(file, c.blockSize, [&](std::string_view block) {
          sizes.push_back(block.size());
          joined += block;
          return true;
        });
    EXPECT_EQ(read.status(), base::FileStatus::Ok) << c.fileSize << " in " << c.blockSize;
    EXPECT_EQ(sizes, c.blocks) << c.fileSize << " in " << c.blockSize;
    // Compared as a bool because EXPECT_EQ would print both strings on failure, here up to a
    // megabyte each.
    EXPECT_TRUE(joined == bytes) << c.fileSize << " in " << c.blockSize;
  }
}

TEST_F(FileReadingTest, BlockReadingStopsWhenTheConsumerSaysSo) {
  const std::string file = write("blocks.txt", sampleBytes(10000));
  int calls = 0;
  std::string joined;
  const base::FileOutcome read =
      base::readRegularFileInBlocks(file, 1000, [&](std::string_view block) {
        joined += block;
        // The third call returns false, after its block has been added, so 3 * 1000 bytes are
        // joined. Stopping early still gives Ok, which therefore does not prove that the whole
        // file was seen.
        return ++calls < 3;
      });
  EXPECT_EQ(read.status(), base::FileStatus::Ok);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(joined, sampleBytes(3000));
}

TEST_F(FileReadingTest, BlockReadingOfAnEmptyOrMissingFileCallsNothing) {
  int calls = 0;
  // Returns true on each call, so reading would go on and the shared counter would catch blocks
  // from any of the three reads below.
  const auto count = [&](std::string_view) { return ++calls > 0; };
  EXPECT_EQ(base::readRegularFileInBlocks(write("empty.txt", ""), 64, count).status(),
            base::FileStatus::Ok);
  EXPECT_EQ(base::readRegularFileInBlocks(path("absent.txt"), 64, count).status(),
            base::FileStatus::Missing);
  fs::create_directory(path("folder"));
  EXPECT_EQ(base::readRegularFileInBlocks(path("folder"), 64, count).status(),
            base::FileStatus::NotRegular);
  EXPECT_EQ(calls, 0);
}

}  // namespace
