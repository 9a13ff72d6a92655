#include "app/housekeeping.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace app {

bool deleteQuoteFile(const std::string& path) {
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0 || S_ISDIR(entry.st_mode)) return false;
  return ::unlink(path.c_str()) == 0;
}

int clearDirectory(const std::string& dir, const std::string& keepPath) {
  struct stat keep {};
  const bool haveKeep = !keepPath.empty() && ::stat(keepPath.c_str(), &keep) == 0;

  const std::unique_ptr<DIR, int (*)(DIR*)> handle(::opendir(dir.c_str()), ::closedir);
  if (!handle) return 0;
  const std::string prefix = (dir.empty() || dir.back() == '/') ? dir : dir + '/';
  int removed = 0;
  while (const dirent* item = ::readdir(handle.get())) {
    const std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = prefix + name;
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0) continue;
    if (!S_ISREG(entry.st_mode) && !S_ISLNK(entry.st_mode)) continue;
    if (haveKeep && S_ISREG(entry.st_mode) && entry.st_dev == keep.st_dev &&
        entry.st_ino == keep.st_ino)
      continue;
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace app
