/*
 * Replaces a file's contents in one step by filling a temporary file beside the target and
 * renaming it over the target. Each step runs only if those before it succeeded, and the first
 * error is the one reported.
 */
#include "tools/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tools {

namespace {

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

}  // namespace

base::Outcome replaceFile(const std::string& path, std::string_view contents) {
  if (path.empty()) return failure(ENOENT);
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return failure(EISDIR);
  // "a/b.svg" gives "a/.b.svg.XXXXXX" and "b.svg" gives "./.b.svg.XXXXXX". Sharing the folder
  // matters because rename cannot cross file systems.
  std::string temporary = folder + (slash == std::string::npos ? "/." : ".") + name + ".XXXXXX";

  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return failure(errno);
  int error = 0;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // mkostemp creates the file with mode 0600, so the usual permissions are set by hand.
  bool ok = ::fchmod(fd, 0666 & ~mask) == 0 || (error = errno, false);
  ok = ok && writeAll(fd, contents, error);
  // A close error counts only if nothing failed earlier.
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

}  // namespace tools
