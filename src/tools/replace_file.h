#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tools {

// Writes `contents` to `path` through a temporary file in the same folder, renamed over the
// target only once every byte is written and the file closed, so a failure leaves an existing
// file as it was and no partial one. The new file gets the permissions a plain create gives
// (0666 less the umask). Returns the reason of a failure, or nothing on success.
std::optional<std::string> replaceFile(const std::string& path, std::string_view contents);

}  // namespace tools
