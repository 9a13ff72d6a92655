#pragma once

#include <string>
#include <string_view>

#include "base/outcome.h"

namespace tools {

// Writes `contents` to `path` through a temporary file in the same folder, renamed over the
// target only once every byte is written and the file closed, so a failure leaves an existing
// file as it was and no partial one. The new file gets the permissions a plain create gives
// (0666 less the umask). The reason of a failure is the system's.
base::Outcome replaceFile(const std::string& path, std::string_view contents);

}  // namespace tools
