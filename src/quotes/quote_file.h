#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/table.h"

namespace quotes {

// PriceSeries columns.
enum PriceColumn : std::size_t { kDate = 0, kOpen, kHigh, kLow, kClose, kVolume, kPriceColumns };

// The bars of one quote file in file order (oldest first), [column, row].
using PriceSeries = base::NumberTable;

// Rows 0 ... 100000; accepted lines beyond these are ignored.
constexpr std::size_t kPriceSeriesCapacity = 100001;

// Turns quote file lines into rows. The table is allocated once at full capacity and cut once
// to the rows read by finish(). Lines are fed without their line end (a trailing CR is dropped).
class QuoteParser {
 public:
  QuoteParser();

  // Reads one line; returns false once the table is full (further lines are ignored).
  // A line that is not ASCII is decoded first (UTF-8, else GB18030): lengths and positions in
  // the line count characters, not bytes.
  bool addLine(std::string_view bytes);

  bool full() const { return m_rows == kPriceSeriesCapacity; }

  // The rows read so far, the table cut to them. The parser is spent afterwards.
  PriceSeries finish();

 private:
  PriceSeries m_series;
  std::size_t m_rows = 0;
  // The line being read after its separators are normalised; kept between lines so that
  // reading a line allocates nothing once the buffers have grown.
  std::string m_line;
  std::u32string m_wideLine;
};

// Parses a whole quote text held in memory.
PriceSeries parseQuoteText(std::string_view bytes);

enum class LoadStatus { Ok, Missing, NotRegular, Unreadable };

struct QuoteLoad {
  LoadStatus status = LoadStatus::Missing;
  PriceSeries series;   // the rows when status is Ok
  std::string message;  // the text to show the user when status is not Ok
};

// Reads the quote file at `path` (formed by the caller; nothing is added). A missing file gives
// the message path + " 文件不存在!"; a path that is not a regular file, or cannot be read, is
// refused without blocking, with a message naming the path.
QuoteLoad loadQuoteFile(const std::string& path);

}  // namespace quotes
