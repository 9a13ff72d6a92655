#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/table.h"

namespace quotes {

// PriceSeries columns.
enum PriceColumn : std::size_t { kDate = 0, kOpen, kHigh, kLow, kClose, kVolume, kPriceColumns };

// The bars of one quote file in file order (oldest first), [column, row].
using PriceSeries = base::NumberTable;

// Rows 0 ... 100000; accepted lines beyond these are ignored.
constexpr std::size_t kPriceSeriesCapacity = 100001;

// A line is read as its first kLongestLine bytes, cut back to the start of a UTF-8 character
// when the cut falls inside one; the rest of the line is ignored like fields after the
// seventh. A bar takes well under a hundred bytes, and a file without line ends (a sparse
// file, a binary) must not be held and decoded whole as one line.
constexpr std::size_t kLongestLine = 64 * 1024;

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

// The reason as the user reads it, e.g. "过短(≤10字符)".
std::string_view skipReasonText(SkipReason reason);

// "读入 N 行，接受 M 行，跳过 K 行", then one line "  reason: count" per reason that occurred.
std::string loadSummary(const LoadReport& report);

// Turns quote file lines into rows. Room for the rows is allocated once, rows are made as lines
// are accepted, and finish() cuts the table to the rows read. Lines are fed without their line
// end (a trailing CR is dropped).
class QuoteParser {
 public:
  // Room for the full capacity.
  QuoteParser();
  // Room for the rows a text of `byteCount` bytes can hold; a longer text is still read whole.
  explicit QuoteParser(std::size_t byteCount);
  // The same, in the memory of `storage`, a table of an earlier load: its rows are dropped and
  // every row is made anew as a line is accepted, so nothing it held shows in the result. The
  // kernel has cleared its pages already; fresh memory of a full table would be cleared on
  // first touch, on every load. It grows only when it has less room than the text needs.
  QuoteParser(std::size_t byteCount, PriceSeries storage);

  // Reads one line; returns false once the table is full (further lines are only counted).
  // A line that is not ASCII is decoded first (UTF-8, else GB18030): lengths and positions in
  // the line count characters, not bytes.
  bool addLine(std::string_view bytes);

  bool full() const { return m_rows == kPriceSeriesCapacity; }

  // Counts `count` lines that arrive once the table is full, without their text.
  void skipLinesBeyondCapacity(std::size_t count);

  // The lines fed so far; stays valid after finish().
  const LoadReport& report() const { return m_report; }

  // The rows read so far, the table cut to them (keeping its room, for reuse by a later
  // load). The parser is spent afterwards.
  PriceSeries finish();

 private:
  void skipLine(SkipReason reason, std::string_view bytes);

  PriceSeries m_series;
  std::size_t m_rows = 0;
  LoadReport m_report;
  // The line being read after its separators are normalised; kept between lines so that
  // reading a line allocates nothing once the buffers have grown.
  std::string m_line;
  std::u32string m_wideLine;
};

// Parses a whole quote text held in memory.
PriceSeries parseQuoteText(std::string_view bytes);
PriceSeries parseQuoteText(std::string_view bytes, LoadReport& report);

enum class LoadStatus { Ok, Missing, NotRegular, Unreadable };

struct QuoteLoad {
  LoadStatus status = LoadStatus::Missing;
  PriceSeries series;   // the rows when status is Ok; otherwise no rows (the storage handed in)
  LoadReport report;    // the lines of the file when status is Ok
  std::string message;  // the text to show the user when status is not Ok
};

// Reads the quote file at `path` (formed by the caller; nothing is added). A missing file gives
// the message path + " 文件不存在!"; a path that is not a regular file, or cannot be read, is
// refused without blocking, with a message naming the path.
QuoteLoad loadQuoteFile(const std::string& path);
// The same, reading into the memory of `storage` (see QuoteParser), which comes back as the
// load's series whatever the outcome, so that a caller can keep it for its next load.
QuoteLoad loadQuoteFile(const std::string& path, PriceSeries storage);

}  // namespace quotes
