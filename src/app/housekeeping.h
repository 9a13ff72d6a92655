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

// Whether `name` is one of the program's own files: its executables (quorvel, quorvel-server,
// quorvel-export), set.ini, quorvel.ini, dm.txt, moban.jpg and the server's log (server.log).
// The names are compared exactly, as the file system does.
bool isProgramFileName(std::string_view name);

// Deletes the directory's own entries that are regular files or symbolic links; never recurses,
// never removes a directory, and never the file `keepPath` (the running executable), also not
// under another hard-linked name; a symbolic link to it is only a link and goes. An entry named
// as one of the program's own files (isProgramFileName) stays too, in whatever directory: the
// quote directory is the program directory until set.ini names another one. Files that cannot
// be deleted are passed over. Returns how many went.
int clearDirectory(const std::string& dir, const std::string& keepPath);

}  // namespace app
