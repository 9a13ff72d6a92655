#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

namespace testing_support {

// Permission bits do not bind root, and the suite may run as root (CI does). Checks that need
// them run in a forked child that first becomes "nobody"; as any other user the child keeps
// the caller's identity, which the bits bind already.
inline constexpr uid_t kUnprivilegedUid = 65534;
inline constexpr gid_t kUnprivilegedGid = 65534;

inline bool runningAsRoot() { return ::geteuid() == 0; }

// Hands `path` and everything under it (links themselves, never their targets) to the user
// the child runs as, so that only the permission bits a test sets stand in its way.
inline void handToUnprivilegedUser(const std::filesystem::path& path) {
  if (!runningAsRoot()) return;
  namespace fs = std::filesystem;
  if (::lchown(path.c_str(), kUnprivilegedUid, kUnprivilegedGid) != 0) {
    throw std::system_error(errno, std::generic_category(), "lchown " + path.string());
  }
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(path, error))) return;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path)) {
    if (::lchown(entry.path().c_str(), kUnprivilegedUid, kUnprivilegedGid) != 0) {
      throw std::system_error(errno, std::generic_category(), "lchown " + entry.path().string());
    }
  }
}

// Runs `body` in a forked child as an unprivileged user and returns what it returned: by
// convention an empty text when every check held, else a description of what failed. A child
// that could not drop its privileges or did not end normally is described the same way.
// The child ends with _exit, so no destructor or exit handler of the test program runs twice.
inline std::string runUnprivileged(const std::function<std::string()>& body) {
  int channel[2];
  if (::pipe(channel) != 0) return std::string("pipe: ") + std::strerror(errno);
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(channel[0]);
    ::close(channel[1]);
    return std::string("fork: ") + std::strerror(errno);
  }
  if (child == 0) {
    ::close(channel[0]);
    std::string result;
    if (runningAsRoot() &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(kUnprivilegedGid, kUnprivilegedGid,
                                                     kUnprivilegedGid) != 0 ||
         ::setresuid(kUnprivilegedUid, kUnprivilegedUid, kUnprivilegedUid) != 0)) {
      result = std::string("could not become an unprivileged user: ") + std::strerror(errno);
    } else if (::geteuid() == 0) {
      result = "still root after dropping privileges";
    } else {
      result = body();
    }
    std::size_t written = 0;
    while (written < result.size()) {
      const ssize_t n = ::write(channel[1], result.data() + written, result.size() - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string result;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
    if (n > 0) {
      result.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(channel[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status)) {
    result += "the unprivileged child ended by signal " + std::to_string(WTERMSIG(status));
  }
  return result;
}

}  // namespace testing_support
