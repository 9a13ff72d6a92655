/*
 * Handles watch lists as files: checks list names, finds the lists in a folder, reads one and
 * renames one that cannot be used. readWatchlistFile goes from bytes through the text check to
 * codesOfText and reports failure as a status. isSetAsideStatus tells which of those statuses call
 * for setAsideFile, which keeps the file's content under a free ".bad" name.
 */
#include "quotes/watchlist_file.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/file_reading.h"
#include "base/text_decoding.h"

namespace quotes {
namespace {

constexpr std::string_view kListSuffix = ".txt";
constexpr std::string_view kSetAsideSuffix = ".bad";
// How many numbered names setAsideFile tries before it gives up.
constexpr int kSetAsideNames = 1000;

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Renames `from` to `to` unless something is there already: 0, or the error number (EEXIST when
// `to` is taken).
int renameWithoutReplacing(const std::string& from, const std::string& to) {
  // The flag makes the check and the rename one step, so a file that appears at `to` meanwhile is
  // not overwritten.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int error = errno;
  if (error != EINVAL && error != ENOSYS) return error;
  // A file system without the flag: look first, then rename.
  std::error_code status;
  // The link itself is examined, so even a dangling link counts as a taken name.
  if (std::filesystem::exists(std::filesystem::symlink_status(to, status))) return EEXIST;
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

bool isWatchlistName(std::string_view name) {
  // The empty name is refused first, since front() and back() below need a character.
  if (name.empty() || !base::isValidUtf8(name)) return false;
  if (base::countCharacters(name) > kMaxWatchlistNameCharacters) return false;
  if (name.front() == '.' || name.front() == ' ' || name.back() == ' ') return false;
  // Without separators the name stays a single path component inside the list folder.
  return std::none_of(name.begin(), name.end(), [](char c) {
    return isControl(static_cast<unsigned char>(c)) || c == '/' || c == '\\';
  });
}

std::string watchlistFileName(std::string_view name) {
  return std::string(name) + std::string(kListSuffix);
}

std::vector<std::string> watchlistNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  // A folder that is missing or cannot be opened counts as one without lists.
  if (error) return names;
  for (const std::filesystem::directory_entry& entry : entries) {
    const std::string fileName = entry.path().filename().string();
    // The case must match here, unlike for quote files. Names ending in ".bad" drop out too, so a
    // file set aside is no longer listed.
    if (!fileName.ends_with(kListSuffix)) continue;
    const std::string_view name =
        std::string_view(fileName).substr(0, fileName.size() - kListSuffix.size());
    // Only names that isWatchlistName accepts are shown. A link to a regular file counts; a failed
    // status query skips the entry.
    if (!isWatchlistName(name) || !entry.is_regular_file(error)) continue;
    names.emplace_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const bool aDefault = a == kDefaultWatchlistName;
    const bool bDefault = b == kDefaultWatchlistName;
    // The default list comes first whatever its name, the others follow in byte order.
    if (aDefault != bDefault) return aDefault;
    return a < b;
  });
  return names;
}

bool looksLikeText(std::string_view bytes) {
  // Bytes from 0x80 up pass, so UTF-8 and GB18030 texts both qualify, while a single NUL byte
  // rules a file out. Empty content passes.
  return std::none_of(bytes.begin(), bytes.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return isControl(byte) && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f' &&
           byte != 0x1A;
  });
}

WatchlistRead readWatchlistFile(const std::string& path) {
  const base::FileRead read = base::readRegularFile(path, kMaxWatchlistFileBytes);
  // Only Ok leaves the switch, so the value is read below only after a successful read.
  switch (read.status()) {
    case base::FileStatus::Ok:
      break;
    case base::FileStatus::Missing:
      return WatchlistRead::failure(WatchlistFileStatus::Missing, "文件不存在");
    case base::FileStatus::TooLarge:
      return WatchlistRead::failure(WatchlistFileStatus::TooLarge, "文件超过 1 MB");
    case base::FileStatus::NotRegular:
      return WatchlistRead::failure(WatchlistFileStatus::Unreadable, "不是普通文件");
    case base::FileStatus::Unreadable:
      return WatchlistRead::failure(WatchlistFileStatus::Unreadable, read.reason());
  }
  if (!looksLikeText(read.value()))
    return WatchlistRead::failure(WatchlistFileStatus::NotText, "不是文本文件");
  // Text without any code still succeeds and gives an empty list.
  return WatchlistRead::success(Watchlist(codesOfText(read.value())));
}

// Missing is left out, as there is no file to rename.
bool isSetAsideStatus(WatchlistFileStatus status) {
  return status == WatchlistFileStatus::NotText || status == WatchlistFileStatus::TooLarge ||
         status == WatchlistFileStatus::Unreadable;
}

base::Result<std::string> setAsideFile(const std::string& path) {
  // For "a.txt" the names tried are "a.txt.bad", "a.txt.2.bad" and so on up to "a.txt.1000.bad".
  for (int number = 1; number <= kSetAsideNames; ++number) {
    std::string target = path;
    if (number > 1) {
      target += '.';
      target += std::to_string(number);
    }
    target += kSetAsideSuffix;
    const int error = renameWithoutReplacing(path, target);
    if (error == 0) return base::Result<std::string>::success(target);
    // Only a taken name is worth another try; other errors end the search with the system's
    // message.
    if (error != EEXIST)
      return base::Result<std::string>::failure(
          std::error_code(error, std::generic_category()).message());
  }
  return base::Result<std::string>::failure("没有可用的 .bad 文件名");
}

}  // namespace quotes
