#pragma once

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "support/child_run.h"

namespace testing_support {

// Permission bits do not bind root, and the suite may run as root (CI does). Checks that need
// them run in a forked child that first becomes "nobody"; as any other user the child keeps
// the caller's identity, which the bits bind already.
inline constexpr uid_t kUnprivilegedUid = 65534;
inline constexpr gid_t kUnprivilegedGid = 65534;

inline bool runningAsRoot() { return ::geteuid() == 0; }

// Copies the program at `program` into `dir`, a directory the test hands to the unprivileged
// user (before handToUnprivilegedUser), and returns the copy's path. That user may be unable
// to reach the build itself (a clone in a private folder such as one made by mktemp -d, or
// /root/src), but reaches the directory it is given; so a test runs the copy as that user,
// never the build's own program.
inline std::filesystem::path copyProgramInto(const std::filesystem::path& program,
                                             const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  fs::path copy = dir / program.filename();
  fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  return copy;
}

// Runs `body` in a forked child as an unprivileged user and returns what it returned: by
// convention an empty text when every check held, else a description of what failed. A child
// that could not drop its privileges or did not end normally is described the same way.
inline std::string runUnprivileged(const std::function<std::string()>& body,
                                   unsigned watchdogSeconds = 60) {
  const ChildRun run = runInChild(
      [&]() -> std::string {
        if (runningAsRoot() &&
            (::setgroups(0, nullptr) != 0 ||
             ::setresgid(kUnprivilegedGid, kUnprivilegedGid, kUnprivilegedGid) != 0 ||
             ::setresuid(kUnprivilegedUid, kUnprivilegedUid, kUnprivilegedUid) != 0)) {
          return std::string("could not become an unprivileged user: ") + std::strerror(errno);
        }
        if (::geteuid() == 0) return "still root after dropping privileges";
        return body();
      },
      watchdogSeconds);
  return run.finished ? run.output : "the unprivileged child failed: " + run.failure;
}

// Hands `path` and everything under it (links themselves, never their targets) to the user
// the child runs as, so that only the permission bits a test sets stand in its way. Returns why
// that user cannot reach `path` all the same, empty when they can: a folder above it that is
// private to the user running the tests (a TMPDIR inside a mode-700 directory) stands in the
// way, and the test then skips with this reason. A child that fails otherwise gives no reason
// here: the test's own unprivileged run reports that failure.
[[nodiscard]] inline std::string handToUnprivilegedUser(const std::filesystem::path& path) {
  if (!runningAsRoot()) return {};
  namespace fs = std::filesystem;
  if (::lchown(path.c_str(), kUnprivilegedUid, kUnprivilegedGid) != 0) {
    throw std::system_error(errno, std::generic_category(), "lchown " + path.string());
  }
  std::error_code error;
  if (fs::is_directory(fs::symlink_status(path, error))) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path)) {
      if (::lchown(entry.path().c_str(), kUnprivilegedUid, kUnprivilegedGid) != 0) {
        throw std::system_error(errno, std::generic_category(), "lchown " + entry.path().string());
      }
    }
  }
  const std::string marker = "unreachable: ";
  const std::string found = runUnprivileged(
      [&]() -> std::string {
        if (::access(path.c_str(), R_OK) == 0) return "";
        return marker + "the unprivileged user cannot reach " + path.string() + " (" +
               std::strerror(errno) +
               "): a folder above it is private to the user running the tests";
      },
      60);
  return found.starts_with(marker) ? found.substr(marker.size()) : std::string();
}

}  // namespace testing_support
