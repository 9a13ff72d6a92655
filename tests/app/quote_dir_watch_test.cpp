/*
 * Checks that a watched quote directory reports changes to its files as ordered events, and that
 * the watch copes with a directory made late or replaced. In the parameterised test each
 * WriterCase rewrites 600000.txt in its own way, and the fileChanged signals received are compared
 * with the expected list. The other test is one long scenario, in which everythingChanged tells
 * that the directory itself came or went. Changes are made first and their notices awaited
 * afterwards, with QTRY_COMPARE running the event loop.
 */
#include "app/quote_dir_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTest>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/qt_wait.h"
#include "support/temp_dir.h"

namespace app::testing {
namespace {

using Notices = std::vector<std::pair<std::string, FileEvent>>;

// Opens, writes and closes in one go. The flags decide whether the file is created or emptied
// first; the mode 0644 matters only with O_CREAT. Without O_TRUNC the bytes overwrite the start of
// the old content.
void writeThrough(const std::string& path, int flags, const std::string& bytes) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// One way of rewriting the file, with the notices it must cause. The name also becomes part of the
// test's name.
struct WriterCase {
  const char* name;
  std::function<void(const testing_support::TempDir&)> write;
  Notices expected;  // of 600000.txt, in order
};

// Lets GoogleTest show a case by its name instead of dumping the bytes of the struct.
void PrintTo(const WriterCase& writerCase, std::ostream* out) { *out << writerCase.name; }

class QuoteDirWatchWriters : public ::testing::TestWithParam<WriterCase> {};

// Each way a program rewrites a file is told, in the order it happens, with the writer's end
// (Done) after every write (Writing) of it.
TEST_P(QuoteDirWatchWriters, TellsEachStepOfTheWriter) {
  const testing_support::TempDir dir;
  dir.file("600000.txt", "old");
  QuoteDirWatch watch;
  ASSERT_EQ(watch.watch(dir.path().string()), QuoteDirWatch::Status::Watching);
  EXPECT_EQ(watch.directory(), dir.path().string() + "/");
  Notices seen;
  int everything = 0;
  QObject::connect(&watch, &QuoteDirWatch::fileChanged,
                   [&](const std::string& name, FileEvent event) {
                     // Notices of helper files, such as 600000.txt.part, are left out, so the
                     // expected lists speak of one file only.
                     if (name == "600000.txt") seen.emplace_back(name, event);
                   });
  QObject::connect(&watch, &QuoteDirWatch::everythingChanged, [&] { ++everything; });
  GetParam().write(dir);
  QTRY_COMPARE(seen.size(), GetParam().expected.size());
  // The wait above ends as soon as the count is reached; this pause gives a surplus notice time to
  // arrive and fail the comparison.
  QTest::qWait(50);
  EXPECT_EQ(seen, GetParam().expected);
  EXPECT_EQ(everything, 0);
}

const std::string kFile = "600000.txt";
constexpr FileEvent kWriting = FileEvent::Writing;
constexpr FileEvent kDone = FileEvent::Done;
constexpr FileEvent kAdded = FileEvent::Added;
constexpr FileEvent kRemoved = FileEvent::Removed;

INSTANTIATE_TEST_SUITE_P(
    Writers, QuoteDirWatchWriters,
    ::testing::Values(
        WriterCase{"InPlace",
                   [](const testing_support::TempDir& dir) {
                     writeThrough(dir.path(kFile), O_WRONLY, "new bytes");
                   },
                   {{kFile, kWriting}, {kFile, kDone}}},
        WriterCase{"TruncatedThenWritten",
                   [](const testing_support::TempDir& dir) {
                     writeThrough(dir.path(kFile), O_WRONLY | O_TRUNC, "new bytes");
                   },
                   // The truncation and the write, unread in between, are one notice.
                   {{kFile, kWriting}, {kFile, kDone}}},
        WriterCase{"RenamedOver",
                   [](const testing_support::TempDir& dir) {
                     dir.file("600000.txt.part", "new bytes");
                     // The content arrives complete under the final name, so Added is followed by
                     // Done with no Writing between them.
                     ASSERT_EQ(
                         std::rename(dir.path("600000.txt.part").c_str(), dir.path(kFile).c_str()),
                         0);
                   },
                   {{kFile, kAdded}, {kFile, kDone}}},
        WriterCase{"DeletedThenCreated",
                   [](const testing_support::TempDir& dir) {
                     ASSERT_EQ(::unlink(dir.path(kFile).c_str()), 0);
                     writeThrough(dir.path(kFile), O_WRONLY | O_CREAT, "new bytes");
                   },
                   {{kFile, kRemoved}, {kFile, kAdded}, {kFile, kWriting}, {kFile, kDone}}},
        WriterCase{"MadeUnreadable",
                   [](const testing_support::TempDir& dir) {
                     // No byte is written, but a change of permissions is still told, as a single
                     // Done.
                     ASSERT_EQ(::chmod(dir.path(kFile).c_str(), 0), 0);
                   },
                   {{kFile, kDone}}},
        WriterCase{"RenamedAway",
                   [](const testing_support::TempDir& dir) {
                     // The file stays in the directory under another name, yet for the old name
                     // this is a removal.
                     ASSERT_EQ(std::rename(dir.path(kFile).c_str(), dir.path("600000.old").c_str()),
                               0);
                   },
                   {{kFile, kRemoved}}}),
    [](const ::testing::TestParamInfo<WriterCase>& testCase) {
      // GoogleTest accepts only letters, digits and underscores here and needs unique names, so
      // the case names have no spaces.
      return std::string(testCase.param.name);
    });

TEST(QuoteDirWatch, FollowsTheDirectoryWhenItIsReplacedAndWhenItComesLater) {
  const testing_support::TempDir parent;
  const std::string dir = parent.path("quotes");
  QuoteDirWatch watch;
  // Not there yet: watched once it is made.
  EXPECT_EQ(watch.watch(dir + "/"), QuoteDirWatch::Status::Unwatchable);
  int everything = 0;
  std::vector<std::string> names;
  QObject::connect(&watch, &QuoteDirWatch::everythingChanged, [&] { ++everything; });
  QObject::connect(&watch, &QuoteDirWatch::fileChanged,
                   [&](const std::string& name, FileEvent event) {
                     // Only Done is recorded, so creating and writing a file adds its name once,
                     // whatever notices come before.
                     if (event == FileEvent::Done) names.push_back(name);
                   });
  ASSERT_TRUE(std::filesystem::create_directory(dir));
  QTRY_COMPARE(everything, 1);
  EXPECT_EQ(watch.status(), QuoteDirWatch::Status::Watching);
  writeThrough(dir + "/600000.txt", O_WRONLY | O_CREAT, "one");
  QTRY_COMPARE(names, std::vector<std::string>{"600000.txt"});

  // Replaced: the old one renamed away, a new one renamed into its place.
  ASSERT_TRUE(std::filesystem::create_directory(dir + ".new"));
  // Both renames are made before the event loop runs again, and still count separately: 1 from the
  // creation plus 2 makes 3.
  std::filesystem::rename(dir, dir + ".old");
  std::filesystem::rename(dir + ".new", dir);
  QTRY_COMPARE(everything, 3);  // gone, then back
  EXPECT_EQ(watch.status(), QuoteDirWatch::Status::Watching);
  // The new directory is the one watched; the old one, elsewhere now, is not.
  writeThrough(dir + ".old/600000.txt", O_WRONLY, "two");
  writeThrough(dir + "/000001.txt", O_WRONLY | O_CREAT, "three");
  // If the old directory were still followed, its write would put 600000.txt into the list a
  // second time.
  QTRY_COMPARE(names, (std::vector<std::string>{"600000.txt", "000001.txt"}));

  watch.stop();
  EXPECT_EQ(watch.status(), QuoteDirWatch::Status::Off);
  writeThrough(dir + "/000001.txt", O_WRONLY, "four");
  // An absent notice cannot be awaited, so a fixed pause is given before checking that the two
  // names are still the only ones.
  QTest::qWait(50);
  EXPECT_EQ(names.size(), 2U);
}

}  // namespace
}  // namespace app::testing
