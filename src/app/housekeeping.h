#pragma once

#include <string>

namespace app {

// Deletes the one file at `path` (a symbolic link is removed, never followed); a directory is
// never removed. Failures are silent: returns whether something was deleted.
bool deleteQuoteFile(const std::string& path);

// Deletes the directory's own entries that are regular files or symbolic links; never recurses,
// never removes a directory, and never the file `keepPath` (the running executable), also not
// under another hard-linked name; a symbolic link to it is only a link and goes. Files that
// cannot be deleted are passed over. Returns how many went.
int clearDirectory(const std::string& dir, const std::string& keepPath);

}  // namespace app
