#pragma once

// A file read whole with read(2), the way a plain reader (and the floor of any reader) does.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <string>

namespace bench {

// Reads the file at `path` into `bytes` (its memory kept for the next call); false when it
// cannot be read.
inline bool readWholeFile(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bytes.clear();
  std::size_t used = 0;
  for (;;) {
    if (bytes.size() < used + 65536) bytes.resize(std::max<std::size_t>(used + 65536, 2 * used));
    const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (got < 0) {
      ::close(fd);
      return false;
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  ::close(fd);
  bytes.resize(used);
  return true;
}

}  // namespace bench
