#include "base/command_options.h"

#include <getopt.h>

#include <cstddef>
#include <mutex>
#include <utility>

namespace base {

Result<CommandArguments> readCommandArguments(const std::vector<std::string>& arguments,
                                              std::span<const OptionSpec> specs) {
  using Read = Result<CommandArguments>;
  // getopt_long keeps its state in globals: one reading at a time.
  static std::mutex reading;
  const std::lock_guard lock(reading);

  // "-": operands come back in order as option 1, so nothing is permuted and the second value
  // of a two-value option is simply the next argument; ":": a missing value is told apart.
  std::string shortOptions = "-:";
  std::vector<option> longOptions;
  for (std::size_t k = 0; k < specs.size(); ++k) {
    const int code = 256 + static_cast<int>(k);
    longOptions.push_back(
        {specs[k].name, specs[k].values > 0 ? required_argument : no_argument, nullptr, code});
    if (specs[k].shortName != 0) {
      shortOptions += specs[k].shortName;
      if (specs[k].values > 0) shortOptions += ':';
    }
  }
  longOptions.push_back({nullptr, 0, nullptr, 0});

  std::string program = "quorvel";
  std::vector<char*> argv{program.data()};
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(argv.size() - 1);

  CommandArguments read;
  opterr = 0;
  optind = 0;  // glibc: start afresh
  const auto specOf = [&](int code) -> std::size_t {
    if (code >= 256) return static_cast<std::size_t>(code - 256);
    for (std::size_t k = 0; k < specs.size(); ++k)
      if (specs[k].shortName == code) return k;
    return specs.size();
  };
  for (;;) {
    const int previous = optind < 1 ? 1 : optind;
    const int code =
        getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr);
    if (code == -1) break;
    // The argument getopt just looked at, for the message: the one it stepped past, or the one
    // it is still in (a group of short options).
    const int at = optind > previous ? optind - 1 : optind;
    const std::string given = at >= 1 && at < argc ? argv[at] : std::string();
    if (code == 1) {
      read.operands.emplace_back(optarg);
      continue;
    }
    if (code == '?') return Read::failure("unknown or ambiguous option: " + given);
    if (code == ':') return Read::failure(given + " needs a value");
    const std::size_t k = specOf(code);
    if (k == specs.size()) return Read::failure("unknown option: " + given);
    GivenOption option{specs[k].name, {}};
    if (specs[k].values > 0) option.values.emplace_back(optarg);
    for (int more = 1; more < specs[k].values; ++more) {
      if (optind >= argc)
        return Read::failure("--" + option.name + " needs " + std::to_string(specs[k].values) +
                             " values");
      option.values.emplace_back(argv[optind++]);
    }
    read.options.push_back(std::move(option));
  }
  for (int k = optind; k < argc; ++k) read.operands.emplace_back(argv[k]);
  return Read::success(std::move(read));
}

}  // namespace base
