#pragma once

#include <string>
#include <string_view>

namespace base {

// The per-user folder of the XDG layout for `variable` (XDG_CONFIG_HOME, XDG_DATA_HOME) with
// "quorvel" appended: <$variable>/quorvel, or <home><belowHome>/quorvel when the variable is
// unset, empty or not an absolute path (the XDG layout ignores a relative one). The home is
// $HOME, else the user's entry in the password database. Without "." or ".." parts.
std::string xdgHomeFolder(const char* variable, std::string_view belowHome);

// Where the settings of a copy that keeps them per user lie: xdgHomeFolder of XDG_CONFIG_HOME,
// ~/.config/quorvel by default.
std::string perUserSettingsFolder();

}  // namespace base
