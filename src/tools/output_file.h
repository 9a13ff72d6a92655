#pragma once

#include <string>
#include <string_view>

#include "base/outcome.h"

namespace tools {

// Writes `contents` to the output a command line names with `path`, where the shell's `>` would
// put them, but never leaving a partial file in place of a whole one:
// - A regular file, or a name not there yet, is replaced whole: the bytes go to a temporary file
//   in the same folder (its name within the longest name a folder entry may have), renamed over
//   the target only once every byte is written and the file closed, so a failure leaves an
//   existing file as it was and no partial one. A replaced file keeps its permissions (and its
//   owner and group, where the caller may give them); a new one gets 0666 less the umask.
// - A symbolic link is followed, link by link, to the name it leads to (also one not there yet),
//   which is replaced as above; the link stays.
// - Anything else that is there (a character or block device, a FIFO, /dev/stdout and what it
//   links to) is opened as it is, as `>` opens it (a FIFO waits for its reader), and written
//   into, every write checked. A directory or a socket refuses, as they refuse `>`.
// The reason of a failure is the system's.
base::Outcome writeOutputFile(const std::string& path, std::string_view contents);

}  // namespace tools
