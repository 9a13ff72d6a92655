/*
 * Judges a bar by whether its two fitted trend values lie above those of earlier rows, and words
 * the result. The four comparisons become a pattern of 0s and 1s, which is looked up in a fixed
 * table. A pattern missing from that table takes the verdict of an earlier row, so the result can
 * depend on how far back the window reaches. The newest bar is first tried on a minimal window,
 * and the full one is built only if that does not settle it.
 */
#include "analysis/trend_signal.h"

#include <array>
#include <cstddef>
#include <utility>

#include "base/cell.h"

namespace analysis {
namespace {

// One comparison of the signal: `column` of the judged row against `column` of `back` rows
// earlier.
struct TrendComparison {
  std::size_t column;
  int back;
};

// The order fixes the digit positions that kVerdicts is written against; reordering changes what
// each pattern means.
constexpr std::array<TrendComparison, 4> kComparisons{{
    {kFit4, 2},
    {kFit4, 3},
    {kFit5, 3},
    {kFit5, 5},
}};

struct VerdictRow {
  std::array<std::string_view, 4> patterns;
  std::string_view verdict;
};

// Tested in this order; a pattern found in no row has no verdict of its own.
constexpr std::array<VerdictRow, 6> kVerdicts{{
    {{"1111", "", "", ""}, "趋势买强 BUY"},
    {{"1101", "1011", "1110", "0111"}, "趋势转买"},
    {{"1100", "", "", ""}, "注意回落"},
    {{"0000", "", "", ""}, "趋势卖强 SELL"},
    {{"0001", "0010", "0100", "1000"}, "趋势转卖"},
    {{"0011", "", "", ""}, "注意回升"},
}};

// The rows before the judged one that its flags compare, at most.
constexpr int kFlagsLookBack = 5;

}  // namespace

std::string TrendFlags::pattern() const {
  std::string text;
  text.reserve(bits.size());
  for (const int bit : bits) text += bit != 0 ? '1' : '0';
  return text;
}

std::optional<TrendFlags> trendFlagsOfRow(const WindowTable& table, int row) {
  const bool hasFitColumns = table.columns() > kFit4 && table.columns() > kFit5;
  if (!hasFitColumns || row < 0 || static_cast<std::size_t>(row) >= table.rows()) return {};
  const auto current = static_cast<std::size_t>(row);

  TrendFlags flags;
  for (std::size_t flag = 0; flag < kComparisons.size(); ++flag) {
    const TrendComparison& comparison = kComparisons[flag];
    const int earlierRow = row - comparison.back;
    // The largest step back is 5, so row 4 fails at the last comparison (4 - 5 = -1).
    if (earlierRow < 0) return {};
    const base::Cell& now = table(comparison.column, current);
    const base::Cell& before = table(comparison.column, static_cast<std::size_t>(earlierRow));
    if (!now || !before) return {};
    flags.bits[flag] = *now > *before ? 1 : 0;
  }
  return flags;
}

std::optional<std::string> verdictOfPattern(std::string_view pattern) {
  // The table pads unused places with empty texts, so an empty pattern would otherwise match the
  // first row's padding and read as a buy.
  if (pattern.empty()) return std::nullopt;
  for (const VerdictRow& row : kVerdicts) {
    for (const std::string_view candidate : row.patterns) {
      if (candidate == pattern) return std::string(row.verdict);
    }
  }
  return std::nullopt;
}

std::string verdictOfRow(const WindowTable& table, int row) {
  const std::optional<TrendFlags> flags = trendFlagsOfRow(table, row);
  if (!flags) return {};
  if (std::optional<std::string> verdict = verdictOfPattern(flags->pattern())) return *verdict;
  // Reached by a pattern such as "1010"; if the row before gives "1100", that row's verdict is
  // returned.
  for (int earlier = row - 1; earlier >= 0; --earlier) {
    const std::optional<TrendFlags> judged = trendFlagsOfRow(table, earlier);
    if (!judged) continue;
    if (std::optional<std::string> verdict = verdictOfPattern(judged->pattern())) return *verdict;
  }
  return {};
}

std::optional<std::string> ownVerdictOfNewestBar(const quotes::PriceSeries& series) {
  // A window of kFlagsLookBack bars holds the newest rows of every longer window.
  const WindowTable newest = buildWindowTable(series, kFlagsLookBack, 0);
  const std::optional<TrendFlags> flags = trendFlagsOfRow(newest, kFlagsLookBack);
  // An empty text is a final answer, unlike nullopt, which sends verdictOfNewestBar on to the
  // whole window.
  if (!flags) return std::string();
  return verdictOfPattern(flags->pattern());
}

std::string verdictOfNewestBar(const quotes::PriceSeries& series, int kn) {
  if (std::optional<std::string> own = ownVerdictOfNewestBar(series)) return std::move(*own);
  // A window of length kn has rows 0 to kn, so row kn is the newest bar.
  return verdictOfRow(buildWindowTable(series, kn, 0), kn);
}

}  // namespace analysis
