#pragma once

#include <span>
#include <string>
#include <vector>

#include "base/outcome.h"

namespace base {

// One option of a command-line program: `--name` (and `-x` when `shortName` is not 0) taking
// `values` values (0, 1, or 2 for an option such as `--extent W H`).
struct OptionSpec {
  const char* name;
  char shortName = 0;
  int values = 0;
};

// An option as given, by its long name, with its values in order.
struct GivenOption {
  std::string name;
  std::vector<std::string> values;
};

struct CommandArguments {
  std::vector<GivenOption> options;  // in the order given
  std::vector<std::string> operands;
};

// The grammar every Quorvel program reads, by getopt_long: `--name VALUE` and `--name=VALUE`,
// `-x VALUE` and `-xVALUE`, a unique abbreviation of a long name, options and operands in any
// order, `--` ending the options, and a value that may begin with '-' (`--shift -30`). The
// second value of a two-value option is the next argument. `arguments` come without the
// program's name. A failure names the argument that is wrong, in words for standard error.
Result<CommandArguments> readCommandArguments(const std::vector<std::string>& arguments,
                                              std::span<const OptionSpec> specs);

// The exit codes of the programs: done, failed, and a usage error.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

}  // namespace base
