#pragma once

#include <string>

namespace server::testing {

// Header lines written as tightly as HTTP allows (LF line ends, no blank after the colon): with
// them a head holds fewer bytes than its parsed parts written in the usual form, so a check that
// estimates the head's size from its parts has bytes to spare.
inline std::string tightLines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) {
    lines += 'X';
    lines += std::to_string(i);
    lines += ":1\n";
  }
  return lines;
}

}  // namespace server::testing
