#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/outcome.h"

namespace base {

// Reading outside files without ever blocking: the path is opened non-blocking, must be a
// regular file (a FIFO, a directory or a device is refused before a byte is read), and is
// read with a byte limit.
enum class FileStatus {
  Ok,
  Missing,     // nothing at the path (also a dangling symbolic link, or a NUL byte in it)
  NotRegular,  // a directory, FIFO, socket or device
  Unreadable,  // exists but cannot be opened or read (permissions, I/O error)
  TooLarge,    // more bytes than the caller's limit
};

// The whole content when the status is Ok; the reason is the system's, when Unreadable.
using FileRead = Result<std::string, FileStatus>;
// The same without the content.
using FileOutcome = BasicOutcome<FileStatus>;

// Reads the whole file, refusing it (TooLarge) beyond maxBytes.
FileRead readRegularFile(const std::string& path, std::size_t maxBytes);

// Reads the file block by block and hands each block to `consume`, which returns false to
// stop early. Status and reason as above.
FileOutcome readRegularFileInBlocks(const std::string& path, std::size_t blockSize,
                                    const std::function<bool(std::string_view)>& consume);

bool fileExists(const std::string& path);

}  // namespace base
