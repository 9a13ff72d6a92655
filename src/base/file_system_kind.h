#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace base {

// Whether the kernel tells of changes to a directory's files made by any program: on a local
// file system it does; on a network or FUSE mount, changes made elsewhere (another machine,
// the FUSE server) never reach inotify.
enum class ChangeNotice { Told, NotTold };

// By the file system type statfs() gives (f_type).
ChangeNotice changeNoticeOfFileSystem(std::int64_t fileSystemType);

// Of the file system that holds `path`; empty when statfs() fails (a missing directory).
std::optional<ChangeNotice> changeNoticeAt(const std::string& path);

}  // namespace base
