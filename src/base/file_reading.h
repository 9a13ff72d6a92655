#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace base {

// Reading outside files without ever blocking: the path is opened non-blocking, must be a
// regular file (a FIFO, a directory or a device is refused before a byte is read), and is
// read with a byte limit.
enum class FileStatus {
  Ok,
  Missing,      // nothing at the path (also a dangling symbolic link, or a NUL byte in it)
  NotRegular,   // a directory, FIFO, socket or device
  Unreadable,   // exists but cannot be opened or read (permissions, I/O error)
  TooLarge,     // more bytes than the caller's limit
};

struct FileRead {
  FileStatus status = FileStatus::Missing;
  std::string bytes;      // the whole content when status is Ok
  std::string errorText;  // the system's reason when Unreadable
};

// Reads the whole file, refusing it (TooLarge) beyond maxBytes.
FileRead readRegularFile(const std::string& path, std::size_t maxBytes);

// Reads the file block by block and hands each block to `consume`, which returns false to
// stop early. Status and errorText as above; `bytes` stays empty.
FileRead readRegularFileInBlocks(const std::string& path, std::size_t blockSize,
                                 const std::function<bool(std::string_view)>& consume);

bool fileExists(const std::string& path);

}  // namespace base
