#pragma once

#include <string>
#include <string_view>

namespace app {

// Both commands remove only regular files and symbolic links (the link itself, never what it
// points to); a directory, a FIFO, a socket or a device node is left where it is and never opened.
// The directory named by the path is resolved once, following a symbolic link the user chose as
// the quote directory; every entry is then examined and removed relative to that one open
// directory, so a component of the path swapped for a link meanwhile cannot redirect a removal.

// Deletes the one file at `path`. Failures are silent: returns whether something was deleted.
bool deleteQuoteFile(const std::string& path);

// "清空目录" takes the quote files of the directory only: its own entries that are regular
// files or symbolic links and whose name is a quote file's (quotes::isClearableQuoteFileName:
// "*.txt" in any case, except dm.txt). Every other file stays (programs, libraries such as
// libquorvel-obv.so, images, ini files, documents), and so does every directory: the quote
// directory is the program directory until set.ini names another, and the user may name any
// folder. Never recurses, and never the file `keepPath` (the running executable), also not
// under another hard-linked name; a symbolic link to it is only a link and goes.

// How many files clearDirectory would delete now (for the question that names the number).
int countClearableFiles(const std::string& dir, const std::string& keepPath);

// Deletes those files. Files that cannot be deleted are passed over. Returns how many went.
int clearDirectory(const std::string& dir, const std::string& keepPath);

}  // namespace app
