#include "base/file_system_kind.h"

#include <sys/vfs.h>

#include <array>

namespace base {
namespace {

// File systems whose files other machines or a user-space server change: NFS, SMB and CIFS
// (both versions), FUSE (sshfs, rclone, ...), 9p, Ceph, AFS, Coda, NCP, GFS2 and OCFS2
// (shared disks), Lustre, VirtualBox's shared folders.
constexpr std::array<std::int64_t, 16> kUntoldTypes{
    0x6969,      // NFS
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
    0x65735546,  // FUSE
    0x65735543,  // FUSE control
    0x01021997,  // 9p
    0x00C36400,  // Ceph
    0x5346414F,  // AFS
    0x6B414653,  // kAFS
    0x73757245,  // Coda
    0x564C,      // NCP
    0x01161970,  // GFS2
    0x7461636F,  // OCFS2
    0x0BD00BD0,  // Lustre
    0x786F4256,  // vboxsf
};

}  // namespace

ChangeNotice changeNoticeOfFileSystem(std::int64_t fileSystemType) {
  for (const std::int64_t untold : kUntoldTypes)
    if (fileSystemType == untold) return ChangeNotice::NotTold;
  return ChangeNotice::Told;
}

std::optional<ChangeNotice> changeNoticeAt(const std::string& path) {
  struct statfs info {};
  if (path.find('\0') != std::string::npos || ::statfs(path.c_str(), &info) != 0)
    return std::nullopt;
  // f_type is a signed word; the magic numbers are the low 32 bits.
  return changeNoticeOfFileSystem(static_cast<std::int64_t>(info.f_type) & 0xFFFFFFFF);
}

}  // namespace base
