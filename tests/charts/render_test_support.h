/*
 * Turns short literal rows into the tables the panel renderers take, and turns the text commands
 * recorded from a canvas back into fields that tests can compare. On the way in, a row list
 * becomes a window or dispersion table of the same length. On the way out, each recorded line is
 * parsed into one command, and small filters then pick commands by kind, predicate or label
 * position. Order is kept throughout, so a command's index equals that of its line.
 */
#pragma once

// Helpers for the panel renderer tests: tables built from a few rows, and the recorded
// commands read back into numbers.

#include <charconv>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/dispersion.h"
#include "analysis/window_table.h"
#include "base/cell.h"
#include "quotes/quote_file.h"

namespace charts::testing {

// Tests fill this by position, so the member order matters: open, high, low, close, then Fit5
// before Fit4, then volume. A `{}` in a place leaves that cell empty, and `Bar{}` is a row with no
// data at all.
struct Bar {
  base::Cell open, high, low, close;
  base::Cell fit5, fit4;
  base::Cell volume;
};

// Row i of the table is bars[i], and cells are addressed column first. Only the seven columns
// below are written.
inline analysis::WindowTable windowTableOf(const std::vector<Bar>& bars) {
  analysis::WindowTable table(analysis::kWindowColumns, bars.size());
  for (std::size_t row = 0; row < bars.size(); ++row) {
    table(quotes::kOpen, row) = bars[row].open;
    table(quotes::kHigh, row) = bars[row].high;
    table(quotes::kLow, row) = bars[row].low;
    table(quotes::kClose, row) = bars[row].close;
    table(analysis::kFit5, row) = bars[row].fit5;
    table(analysis::kFit4, row) = bars[row].fit4;
    table(analysis::kWindowVolume, row) = bars[row].volume;
  }
  return table;
}

// A bar with all prices equal to `value` (and its fits too).
inline Bar flatBar(double value) { return {value, value, value, value, value, value, 1}; }

struct DispersionRow {
  base::Cell open, high, low, close;
  // AvgHigh, AvgLow, AvgClose, BandUp2, BandUp3, BandDown2, BandDown3
  std::vector<base::Cell> bands;
};

// Bands go into consecutive columns from kAvgHigh on, so their order must match the column order.
// A row may list fewer than seven; the remaining band columns are then left unwritten.
inline analysis::DispersionTable dispersionTableOf(const std::vector<DispersionRow>& rows) {
  analysis::DispersionTable table(analysis::kDispersionColumns, rows.size());
  for (std::size_t row = 0; row < rows.size(); ++row) {
    table(quotes::kOpen, row) = rows[row].open;
    table(quotes::kHigh, row) = rows[row].high;
    table(quotes::kLow, row) = rows[row].low;
    table(quotes::kClose, row) = rows[row].close;
    for (std::size_t band = 0; band < rows[row].bands.size(); ++band)
      table(analysis::kAvgHigh + band, row) = rows[row].bands[band];
  }
  return table;
}

// One recorded command taken apart. `numbers` holds the coordinates (and for text the size).
struct Command {
  std::string kind;
  std::vector<double> numbers;
  std::string colour;
  int width = 0;
  std::string style;
  std::string text;
  bool bold = false;
  bool wellFormed = true;  // every number present, parseable and finite

  // The accessors suit lines, boxes and coordinates, which have four numbers. A text command has
  // only x, y and size, so y2() throws there and x2() returns the size.
  double x1() const { return numbers.at(0); }
  double y1() const { return numbers.at(1); }
  double x2() const { return numbers.at(2); }
  double y2() const { return numbers.at(3); }
};

// Clears `ok` on failure but never sets it, so one flag can collect the outcome of several reads.
// The whole token must be consumed, which rejects `12x`, and the finite check is needed because
// from_chars accepts `inf` and `nan`.
inline double readNumber(const std::string& token, bool& ok) {
  double value = 0;
  const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
  if (token.empty() || result.ec != std::errc() || result.ptr != token.data() + token.size() ||
      !std::isfinite(value))
    ok = false;
  return value;
}

inline Command parseCommand(const std::string& line) {
  Command command;
  std::string rest = line;
  if (line.rfind("text ", 0) == 0) {
    // The label is cut out first because it may contain blanks, as in `" 9.5"`, which would shift
    // the tokens after it. Searching from both ends keeps any quotes inside the label.
    const auto open = line.find('"');
    const auto close = line.rfind('"');
    command.text = line.substr(open + 1, close - open - 1);
    rest = line.substr(0, open) + line.substr(close + 1);
  }
  // Split on single blanks, so a missing number shows as an empty token.
  std::vector<std::string> tokens;
  std::string token;
  std::istringstream stream(rest);
  while (std::getline(stream, token, ' ')) tokens.push_back(token);
  // Two blanks at the end of a line leave one empty token, which is dropped here; a single one
  // leaves none.
  if (!tokens.empty() && tokens.back().empty()) tokens.pop_back();
  // Throws on an empty line, so a test fails at once instead of comparing an empty command.
  command.kind = tokens.at(0);
  bool ok = true;
  // A missing number is stored as 0 and clears `ok`, so the later coordinates keep their positions
  // and the accessors do not throw.
  auto numbersFrom = [&](std::size_t first, std::size_t count) {
    for (std::size_t i = first; i < first + count; ++i)
      command.numbers.push_back(i < tokens.size() ? readNumber(tokens[i], ok) : (ok = false, 0.0));
  };
  auto tokenAt = [&](std::size_t i) { return i < tokens.size() ? tokens[i] : (ok = false, ""); };
  if (command.kind == "coordinates") {
    numbersFrom(1, 4);
  } else if (command.kind == "clear") {
    command.colour = tokenAt(1);
  } else if (command.kind == "line") {
    numbersFrom(1, 4);
    command.colour = tokenAt(5);
    command.width = std::atoi(tokenAt(6).c_str());
    command.style = tokenAt(7);
  } else if (command.kind == "box") {
    numbersFrom(1, 4);
    command.colour = tokenAt(5);
  } else if (command.kind == "text") {
    // "text x y  size weight colour" once the quoted text is cut out (two blanks around it).
    numbersFrom(1, 2);
    // Cutting out the label leaves an empty token at index 3, so the size is at 4, the weight at 5
    // and the colour at 6.
    numbersFrom(4, 1);
    command.bold = tokenAt(5) == "bold";
    command.colour = tokenAt(6);
  } else {
    // An unknown kind keeps its name but counts as malformed, so expectAllFinite-style checks
    // report it.
    ok = false;
  }
  command.wellFormed = ok;
  return command;
}

inline std::vector<Command> parseCommands(const std::vector<std::string>& lines) {
  std::vector<Command> commands;
  commands.reserve(lines.size());
  for (const std::string& line : lines) commands.push_back(parseCommand(line));
  return commands;
}

// Returns copies in recorded order, so the result remains usable after the source list is gone.
template <class Predicate>
std::vector<Command> select(const std::vector<Command>& commands, Predicate predicate) {
  std::vector<Command> selected;
  for (const Command& command : commands)
    if (predicate(command)) selected.push_back(command);
  return selected;
}

inline std::vector<Command> ofKind(const std::vector<Command>& commands, const std::string& kind) {
  return select(commands, [&](const Command& c) { return c.kind == kind; });
}

// Includes the labels of both columns, so a grid of eleven levels gives 22 texts, left and right
// alternating.
inline std::vector<std::string> textsOf(const std::vector<Command>& commands) {
  std::vector<std::string> texts;
  for (const Command& command : ofKind(commands, "text")) texts.push_back(command.text);
  return texts;
}

// The label texts of the left-hand column, from the bottom level up.
inline std::vector<std::string> leftLabels(const std::vector<Command>& commands, double leftX) {
  std::vector<std::string> labels;
  for (const Command& command : ofKind(commands, "text"))
    if (command.x1() == leftX) labels.push_back(command.text);
  return labels;
}

}  // namespace charts::testing
