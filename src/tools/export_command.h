#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// quorvel-export: the analysis of one quote file as CSV for spreadsheets, computed by the same
// routines the window runs after a load (load, view reset, window and dispersion builds).
namespace tools {

// Exit codes of runExport.
constexpr int kExportOk = 0;
constexpr int kExportLoadFailed = 1;  // FILE, DIR or the --codes file could not be read
constexpr int kExportWriteFailed =
    1;  // the output (standard output, the --svg file) could not be written
constexpr int kExportBadUsage = 2;

// The command line's usage text.
std::string exportUsage();

// Runs the command for `args`, the arguments after the program name:
//   [--kn N] [--shift S] [--table window|dispersion|series] [--status] [--codes DM_TXT] FILE
//   --draw price|dispersion|volume [--extent W H] [--kn N] [--shift S] FILE
//   --svg OUT.svg [--size WxH] [--kn N] [--shift S] FILE
//   --report FILE
//   --scan DIR [--watchlist LIST] [--kn N] [--codes DM_TXT]
// Writes the CSV (or with --status the ten status panels as "N<TAB>text", with --draw the
// panel's drawing commands, with --report the loader's report on FILE, with --scan the market
// scan of DIR as CSV, only the files of LIST's codes in its order when given) to `out`, or with
// --svg the three panels to OUT.svg, and messages to `err`; returns the exit code.
int runExport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tools
