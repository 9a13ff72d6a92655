/*
 * Checks which file systems are taken to report changes to files, first from bare type numbers and
 * then from a real path. The table needs no such mounts, since the number alone decides; the path
 * test covers the lookup that leads to an answer.
 */
#include "base/file_system_kind.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "support/temp_dir.h"

namespace {

using base::ChangeNotice;

TEST(FileSystemKind, NetworkAndFuseMountsDoNotTellOfChanges) {
  struct Case {
    const char* name;
    // Some of these numbers, such as 0xFF534D42, exceed a signed 32-bit integer and would turn
    // negative in one.
    std::int64_t type;
    ChangeNotice notice;
  };
  const Case cases[] = {
      {"ext4", 0xEF53, ChangeNotice::Told},          {"tmpfs", 0x01021994, ChangeNotice::Told},
      {"btrfs", 0x9123683E, ChangeNotice::Told},     {"xfs", 0x58465342, ChangeNotice::Told},
      {"overlayfs", 0x794C7630, ChangeNotice::Told}, {"nfs", 0x6969, ChangeNotice::NotTold},
      {"smb", 0x517B, ChangeNotice::NotTold},        {"cifs", 0xFF534D42, ChangeNotice::NotTold},
      {"smb2", 0xFE534D42, ChangeNotice::NotTold},   {"fuse", 0x65735546, ChangeNotice::NotTold},
      {"9p", 0x01021997, ChangeNotice::NotTold},     {"ceph", 0x00C36400, ChangeNotice::NotTold},
  };
  for (const Case& c : cases) EXPECT_EQ(base::changeNoticeOfFileSystem(c.type), c.notice) << c.name;
}

TEST(FileSystemKind, ALocalDirectoryTellsAndAMissingOneIsUnknown) {
  const testing_support::TempDir dir;
  // Holds only if the temporary directory is on a file system counted as Told.
  EXPECT_EQ(base::changeNoticeAt(dir.path().string()), ChangeNotice::Told);
  // A missing path gives no answer at all, which differs from NotTold.
  EXPECT_FALSE(base::changeNoticeAt(dir.path("missing")));
}

}  // namespace
