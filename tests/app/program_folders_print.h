#pragma once

#include <ostream>

#include "app/settings.h"

namespace app {

// The two folders in test failure messages (found by argument-dependent lookup).
inline void PrintTo(const ProgramFolders& folders, std::ostream* out) {
  *out << "{settings " << folders.settings.toStdString() << ", data " << folders.data.toStdString()
       << "}";
}

}  // namespace app
