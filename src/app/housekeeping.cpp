#include "app/housekeeping.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "quotes/quote_list.h"

namespace app {
namespace {

// Opens the directory at `dir` (a symbolic link to a directory is followed) for the *at calls.
int openDirectory(const std::string& dir) {
  return ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The link test can only succeed on data fetched with AT_SYMLINK_NOFOLLOW, as both callers do.
bool isRemovable(const struct stat& entry) {
  return S_ISREG(entry.st_mode) || S_ISLNK(entry.st_mode);
}

// The empty name arises in deleteQuoteFile from a path that ends in "/", the dots in
// clearDirectory from readdir.
bool isOwnName(const std::string& name) { return name.empty() || name == "." || name == ".."; }

// Calls `take(dirFd, name)` for each entry that "清空目录" takes (see housekeeping.h), all
// examined relative to the one open directory; returns how many calls returned true.
template <typename Take>
int forEachClearableFile(const std::string& dir, const std::string& keepPath, Take take) {
  struct stat keep {};
  const bool haveKeep = !keepPath.empty() && ::stat(keepPath.c_str(), &keep) == 0;

  const int dirFd = openDirectory(dir);
  if (dirFd < 0) return 0;
  const std::unique_ptr<DIR, int (*)(DIR*)> handle(::fdopendir(dirFd), ::closedir);
  if (!handle) {
    ::close(dirFd);
    return 0;
  }
  int taken = 0;
  while (const dirent* item = ::readdir(handle.get())) {
    const char* name = item->d_name;
    if (isOwnName(name) || !quotes::isClearableQuoteFileName(name)) continue;
    struct stat entry {};
    if (::fstatat(dirFd, name, &entry, AT_SYMLINK_NOFOLLOW) != 0 || !isRemovable(entry)) continue;
    if (haveKeep && S_ISREG(entry.st_mode) && entry.st_dev == keep.st_dev &&
        entry.st_ino == keep.st_ino)
      continue;
    if (take(dirFd, name)) ++taken;
  }
  return taken;
}

}  // namespace

bool deleteQuoteFile(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // The slash stays in the directory part: "/a.txt" splits into "/" and "a.txt", while a bare
  // "a.txt" leaves it empty and openDirectory uses ".".
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (isOwnName(name)) return false;

  const int dirFd = openDirectory(dir);
  if (dirFd < 0) return false;
  struct stat entry {};
  // unlinkat without AT_REMOVEDIR refuses a directory even if one was put in place after the
  // check, and removes a link without following it.
  const bool deleted = ::fstatat(dirFd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                       isRemovable(entry) && ::unlinkat(dirFd, name.c_str(), 0) == 0;
  ::close(dirFd);
  return deleted;
}

int countClearableFiles(const std::string& dir, const std::string& keepPath) {
  return forEachClearableFile(dir, keepPath, [](int, const char*) { return true; });
}

int clearDirectory(const std::string& dir, const std::string& keepPath) {
  // unlinkat without AT_REMOVEDIR refuses a directory even if one was put in place after the
  // check, and removes a link without following it.
  return forEachClearableFile(
      dir, keepPath, [](int dirFd, const char* name) { return ::unlinkat(dirFd, name, 0) == 0; });
}

}  // namespace app
