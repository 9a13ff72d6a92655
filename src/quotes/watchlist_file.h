#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/outcome.h"
#include "quotes/watchlist.h"

// The files of the watch lists: one text file per list, NAME.txt, in a folder of their own.
namespace quotes {

// The list every folder has from the first start on.
inline constexpr std::string_view kDefaultWatchlistName = "自选股";
// The folder of the list files, inside the settings folder.
inline constexpr std::string_view kWatchlistFolderName = "watchlists";
// A list file larger than this is no list (a few dozen codes take a few hundred bytes).
constexpr std::size_t kMaxWatchlistFileBytes = 1024 * 1024;
// The longest list name, in characters.
constexpr std::size_t kMaxWatchlistNameCharacters = 32;

// Whether `name` can name a list, and so its file: valid UTF-8 of 1 to
// kMaxWatchlistNameCharacters characters, without control characters, "/" or "\", neither
// starting with "." nor starting or ending with a blank.
bool isWatchlistName(std::string_view name);

// The file name of a list: NAME.txt.
std::string watchlistFileName(std::string_view name);

// The lists of `folder`: the names of its regular files (or links to one) named NAME.txt with a
// list name (isWatchlistName), the default list first, then the others in byte order. Files set
// aside (".bad") are no lists. A folder that is not there, or cannot be read, has none.
std::vector<std::string> watchlistNames(const std::string& folder);

// Whether `bytes` can be a text: no NUL and no control character other than tab, line feed,
// carriage return, form feed and the end-of-file mark (0x1A) some editors leave.
bool looksLikeText(std::string_view bytes);

enum class WatchlistFileStatus {
  Ok,
  Missing,     // nothing at the path: an empty list, nothing to set aside
  NotText,     // bytes no text has (looksLikeText)
  TooLarge,    // over kMaxWatchlistFileBytes
  Unreadable,  // cannot be opened or read, or not a regular file (a folder, a FIFO)
};
using WatchlistRead = base::Result<Watchlist, WatchlistFileStatus>;

// The list a file holds: the codes of its text (codesOfText), read without blocking and never
// beyond kMaxWatchlistFileBytes + 1 bytes. A failure has an empty list and a reason in words.
// Changes nothing on disk.
WatchlistRead readWatchlistFile(const std::string& path);

// Whether a read of this status means a file that is no list and is to be set aside.
bool isSetAsideStatus(WatchlistFileStatus status);

// Renames the file at `path` so that nothing takes it for a list again and nothing replaces it:
// to PATH.bad, or PATH.2.bad, PATH.3.bad ... when that is taken (never over an existing name).
// The new path, or the system's reason.
base::Result<std::string> setAsideFile(const std::string& path);

}  // namespace quotes
