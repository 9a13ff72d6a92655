/*
 * Drives CurrentFileFollow against real files in a temporary directory and counts its reloadDue
 * signals. One test passes in a probe that reports changes as not told, so reloads have to come
 * from timed checks. The other uses the default probe and also starts on a directory that does not
 * exist yet.
 */
#include "app/current_file_follow.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <fstream>

#include "support/qt_wait.h"
#include "support/temp_dir.h"

namespace app::testing {
namespace {

void write(const std::string& path, const std::string& bytes) {
  // The temporary stream closes at the end of this statement, so the bytes are handed to the
  // system before the caller starts waiting.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A directory on a network or FUSE mount: the kernel tells nothing of its changes.
std::optional<base::ChangeNotice> onANetworkMount(const std::string&) {
  return base::ChangeNotice::NotTold;
}

TEST(CurrentFileFollow, OnAMountWhoseChangesAreNotToldItChecksTheFileEverySecond) {
  const testing_support::TempDir dir;
  write(dir.path("600000.txt"), "one");
  CurrentFileFollow follow(nullptr, &onANetworkMount);
  follow.follow(dir.path("600000.txt"));
  EXPECT_EQ(follow.watchStatus(), QuoteDirWatch::Status::Untold);
  EXPECT_TRUE(follow.note().contains(QStringLiteral("每秒检查"))) << follow.note().toStdString();
  QSignalSpy reloads(&follow, &CurrentFileFollow::reloadDue);

  // The length goes from 3 to 11 bytes, so the change shows even where file times are coarse.
  write(dir.path("600000.txt"), "one and two");
  QTRY_COMPARE_WITH_TIMEOUT(reloads.count(), 1,
                            CurrentFileFollow::kCheckMs + CurrentFileFollow::kSettleMs + 2000);
  // Unchanged since: the checks go on and ask for nothing.
  QTest::qWait(CurrentFileFollow::kCheckMs + CurrentFileFollow::kSettleMs + 200);
  EXPECT_EQ(reloads.count(), 1);

  // Off: no checks.
  follow.setEnabled(false);
  EXPECT_TRUE(follow.note().isEmpty());
  write(dir.path("600000.txt"), "three");
  // Waits longer than one check plus the settling time, so a check still running would raise the
  // count to 2.
  QTest::qWait(CurrentFileFollow::kCheckMs + CurrentFileFollow::kSettleMs + 200);
  EXPECT_EQ(reloads.count(), 1);
}

TEST(CurrentFileFollow, ALocalDirectoryIsFollowedByItsEventsWithNoNote) {
  const testing_support::TempDir dir;
  write(dir.path("600000.txt"), "one");
  CurrentFileFollow follow;
  follow.follow(dir.path("600000.txt"));
  EXPECT_EQ(follow.watchStatus(), QuoteDirWatch::Status::Watching);
  EXPECT_TRUE(follow.note().isEmpty());
  EXPECT_EQ(follow.path(), dir.path("600000.txt"));
  // A directory that is not there yet: followed once it comes.
  CurrentFileFollow later;
  later.follow(dir.path("later") + "/600000.txt");
  EXPECT_EQ(later.watchStatus(), QuoteDirWatch::Status::Unwatchable);
  EXPECT_FALSE(later.note().isEmpty());
  // Attached before the directory is made, so no early signal is missed.
  QSignalSpy reloads(&later, &CurrentFileFollow::reloadDue);
  ASSERT_TRUE(std::filesystem::create_directory(dir.path("later")));
  write(dir.path("later/600000.txt"), "one");
  // Creating the directory and writing the file are separate changes, so more than one signal is
  // accepted.
  QTRY_VERIFY(reloads.count() >= 1);
  EXPECT_EQ(later.watchStatus(), QuoteDirWatch::Status::Watching);
}

}  // namespace
}  // namespace app::testing
