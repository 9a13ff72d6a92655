#include "tools/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>

namespace tools {

namespace {

// Links followed before giving up, as the kernel's limit for one path.
constexpr int kMaxLinks = 40;
// The temporary file's name: "." and the start of the target's name, then ".XXXXXX".
constexpr std::size_t kTemporarySuffix = 7;

base::Outcome failure(int error) { return base::Outcome::failure(std::strerror(error)); }

// Writes everything, going on after short writes and interruptions.
bool writeAll(int fd, std::string_view contents, int& error) {
  while (!contents.empty()) {
    const ssize_t written = ::write(fd, contents.data(), contents.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The folder part of `path` with its "/", empty for a bare name.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The name a chain of symbolic links from `path` leads to: the first that is not a link, which
// may not be there. A relative link is read from the folder of the link.
base::Result<std::string> followLinks(std::string path) {
  using Followed = base::Result<std::string>;
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
      return Followed::success(std::move(path));
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    if (length < 0) return Followed::failure(std::strerror(errno));
    if (static_cast<std::size_t>(length) >= sizeof target)
      return Followed::failure(std::strerror(ENAMETOOLONG));
    std::string next(target, static_cast<std::size_t>(length));
    path = next.starts_with('/') ? std::move(next) : folderOf(path) + next;
  }
  return Followed::failure(std::strerror(ELOOP));
}

// Replaces the regular file `path` (or makes it), keeping the permissions of `existing`.
base::Outcome replaceRegularFile(const std::string& path, std::string_view contents,
                                 const std::optional<struct stat>& existing) {
  const std::string folder = folderOf(path);
  const std::string name = path.substr(folder.size());
  if (name.empty()) return failure(EISDIR);
  std::string temporary =
      folder + "." + name.substr(0, NAME_MAX - 1 - kTemporarySuffix) + ".XXXXXX";

  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return failure(errno);
  int error = 0;
  bool ok = true;
  if (existing) {
    // Owner and group as far as the caller may give them away; the permissions in any case,
    // after the owner (a change of owner clears the set-id bits).
    if (::fchown(fd, existing->st_uid, existing->st_gid) != 0) {
      static_cast<void>(::fchown(fd, static_cast<uid_t>(-1), existing->st_gid));
    }
    ok = ::fchmod(fd, existing->st_mode & 07777) == 0 || (error = errno, false);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ok = ::fchmod(fd, 0666 & ~mask) == 0 || (error = errno, false);
  }
  ok = ok && writeAll(fd, contents, error);
  if (::close(fd) != 0 && ok) {
    error = errno;
    ok = false;
  }
  if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = errno;
    ok = false;
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    return failure(error);
  }
  return base::Outcome::success();
}

// Replaces the regular file that `path` names or leads to through links.
base::Outcome replaceThroughLinks(const std::string& path, std::string_view contents) {
  const base::Result<std::string> target = followLinks(path);
  if (!target.ok()) return base::Outcome::failure(target.reason());
  struct stat status {};
  if (::stat(target.value().c_str(), &status) == 0) {
    if (!S_ISREG(status.st_mode)) return failure(S_ISDIR(status.st_mode) ? EISDIR : EEXIST);
    return replaceRegularFile(target.value(), contents, status);
  }
  if (errno != ENOENT) return failure(errno);
  return replaceRegularFile(target.value(), contents, std::nullopt);
}

// Writes into the device, FIFO or other node that `path` names, as it is.
base::Outcome writeInto(const std::string& path, std::string_view contents) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return failure(errno);
  struct stat status {};
  if (::fstat(fd, &status) != 0 || S_ISREG(status.st_mode)) {
    // Made a regular file since it was looked at: that one is replaced, not written over.
    ::close(fd);
    return replaceThroughLinks(path, contents);
  }
  int error = 0;
  bool ok = writeAll(fd, contents, error);
  if (::close(fd) != 0 && ok) {
    error = errno;
    ok = false;
  }
  return ok ? base::Outcome::success() : failure(error);
}

}  // namespace

base::Outcome writeOutputFile(const std::string& path, std::string_view contents) {
  if (path.empty()) return failure(ENOENT);
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    // The kernel follows the links, also those of /proc that name no path (a pipe, a socket).
    if (!S_ISREG(status.st_mode)) return writeInto(path, contents);
  } else if (errno != ENOENT) {
    return failure(errno);
  }
  return replaceThroughLinks(path, contents);
}

}  // namespace tools
