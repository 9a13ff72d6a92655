#pragma once

// quorvel-export run in this process, with what it wrote to each stream.
#include <sstream>
#include <string>
#include <vector>

#include "tools/export_command.h"

namespace tools::testing {

struct ExportRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline ExportRun runWith(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  ExportRun run;
  run.exitCode = runExport(args, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

}  // namespace tools::testing
