#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quotes {

// Why a line gave no row.
enum class SkipReason : std::size_t {
  TooShort,          // 10 characters or fewer
  NoSecondField,     // no separator after the first field
  ShortSecondField,  // a second field of 5 characters or fewer (header lines)
  BeyondCapacity,    // read after the table was full
};
constexpr std::size_t kSkipReasons = 4;

// Skipped lines whose text a report keeps, and the characters kept of each.
constexpr std::size_t kReportedSkips = 20;
constexpr std::size_t kReportedSkipLength = 200;

// What a load made of the lines of a file. Lines are numbered from 1 over every line, the
// skipped ones included; linesRead == accepted + skipped.
struct LoadReport {
  std::size_t linesRead = 0, accepted = 0, skipped = 0;
  struct Skip {
    std::size_t lineNumber;
    SkipReason reason;
    std::string text;  // decoded to UTF-8, cut to kReportedSkipLength characters (then "…")
  };
  // The first kReportedSkips lines skipped by the line rules; lines beyond the capacity are
  // only counted.
  std::vector<Skip> firstSkips;
  std::array<std::size_t, kSkipReasons> byReason{};

  std::size_t count(SkipReason reason) const { return byReason[static_cast<std::size_t>(reason)]; }
};

// A skipped line as the report keeps it: the line's bytes decoded to UTF-8, at most
// kReportedSkipLength characters.
std::string reportedText(std::string_view bytes);

// The reason as the user reads it, e.g. "过短(≤10字符)".
std::string_view skipReasonText(SkipReason reason);

// "读入 N 行，接受 M 行，跳过 K 行", then one line "  reason: count" per reason that occurred.
std::string loadSummary(const LoadReport& report);

}  // namespace quotes
