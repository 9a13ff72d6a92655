#include "base/file_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace base {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

std::string systemErrorText(int error) {
  char buffer[256];
  // GNU strerror_r: returns the text, which may or may not be in `buffer`.
  return strerror_r(error, buffer, sizeof buffer);
}

// An open descriptor of a regular file, or the reason there is none.
class RegularFile {
 public:
  explicit RegularFile(const std::string& path) {
    // The system would read the path only up to a NUL byte: another file than the one named.
    if (path.find('\0') != std::string::npos) {
      m_status = FileStatus::Missing;
      return;
    }
    m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
      const int error = errno;
      if (error == ENOENT || error == ENOTDIR) {
        m_status = FileStatus::Missing;
      } else {
        m_status = FileStatus::Unreadable;
        m_errorText = systemErrorText(error);
      }
      return;
    }
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
      m_status = FileStatus::Unreadable;
      m_errorText = systemErrorText(errno);
      close();
      return;
    }
    if (!S_ISREG(info.st_mode)) {
      m_status = FileStatus::NotRegular;
      close();
      return;
    }
    m_size = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
    m_status = FileStatus::Ok;
  }
  ~RegularFile() { close(); }
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  FileStatus status() const { return m_status; }
  const std::string& errorText() const { return m_errorText; }
  std::size_t statSize() const { return m_size; }

  // Reads up to `size` bytes into `buffer`, retrying after signals; the byte count, 0 at the
  // end, or -1 with the reason kept (status becomes Unreadable).
  ssize_t read(char* buffer, std::size_t size) {
    for (;;) {
      const ssize_t count = ::read(m_fd, buffer, size);
      if (count >= 0) return count;
      if (errno == EINTR) continue;
      m_status = FileStatus::Unreadable;
      m_errorText = systemErrorText(errno);
      return -1;
    }
  }

  // Fills `buffer` as far as the file goes; the byte count, or -1 on an error.
  ssize_t readFully(char* buffer, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
      const ssize_t count = read(buffer + filled, size - filled);
      if (count < 0) return -1;
      if (count == 0) break;
      filled += static_cast<std::size_t>(count);
    }
    return static_cast<ssize_t>(filled);
  }

 private:
  void close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

  int m_fd = -1;
  FileStatus m_status = FileStatus::Missing;
  std::string m_errorText;
  std::size_t m_size = 0;
};

// The file's failure as a FileRead or a FileOutcome.
template <class Read>
Read failure(const RegularFile& file) {
  return Read::failure(file.status(), file.errorText());
}

}  // namespace

FileRead readRegularFile(const std::string& path, std::size_t maxBytes) {
  RegularFile file(path);
  if (file.status() != FileStatus::Ok) return failure<FileRead>(file);
  if (file.statSize() > maxBytes) return FileRead::failure(FileStatus::TooLarge, {});

  // One byte beyond the limit is enough to know the file is too large, whatever its size said.
  const std::size_t limit = maxBytes == static_cast<std::size_t>(-1) ? maxBytes : maxBytes + 1;
  std::string bytes;
  std::size_t used = 0;
  for (;;) {
    // The whole file as its size says (plus the byte that shows it ends), then in chunks.
    const std::size_t expected = std::min(file.statSize(), maxBytes) + 1;
    const std::size_t step = used < expected ? expected - used : kReadChunk;
    const std::size_t wanted = std::min(limit - used, step);
    if (wanted == 0) break;
    bytes.resize(used + wanted);
    const ssize_t count = file.read(bytes.data() + used, wanted);
    if (count < 0) return failure<FileRead>(file);
    used += static_cast<std::size_t>(count);
    if (count == 0) break;
  }
  bytes.resize(used);

  if (used > maxBytes) return FileRead::failure(FileStatus::TooLarge, {});
  return FileRead::success(std::move(bytes));
}

FileOutcome readRegularFileInBlocks(const std::string& path, std::size_t blockSize,
                                    const std::function<bool(std::string_view)>& consume) {
  RegularFile file(path);
  if (file.status() != FileStatus::Ok) return failure<FileOutcome>(file);
  if (blockSize == 0) blockSize = kReadChunk;
  // No block larger than the file needs (its size and the byte that shows it ends, a chunk at
  // least, since a size may understate), and not filled first: only what is read is touched.
  const std::size_t size = std::min(blockSize, std::max(file.statSize() + 1, kReadChunk));
  const auto block = std::make_unique_for_overwrite<char[]>(size);
  for (;;) {
    const ssize_t count = file.readFully(block.get(), size);
    if (count < 0) return failure<FileOutcome>(file);
    if (count == 0) break;
    if (!consume(std::string_view(block.get(), static_cast<std::size_t>(count)))) break;
    if (static_cast<std::size_t>(count) < size) break;
  }
  return FileOutcome::success();
}

bool fileExists(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace base
