#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "base/outcome.h"
#include "quotes/load_report.h"
#include "quotes/plain_quote_line.h"
#include "quotes/price_series.h"

namespace quotes {

// A line is read as its first kLongestLine bytes, cut back to the start of a UTF-8 character
// when the cut falls inside one; the rest of the line is ignored like fields after the
// seventh. A bar takes well under a hundred bytes, and a file without line ends (a sparse
// file, a binary) must not be held and decoded whole as one line.
constexpr std::size_t kLongestLine = 64 * 1024;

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
  // The same, where `readable` (at least bytes.size()) bytes from bytes.data() on may be read:
  // the line and what follows it in the caller's buffer, which lets the common line be read in
  // place.
  bool addLine(std::string_view bytes, std::size_t readable);

  // Reads the lines at the start of `text` (each ended by a line feed) for as long as they are
  // of the common plain form (readPlainQuoteLines), as addLine would read each; `readable` as
  // for addLine. Returns the bytes of the lines read; the caller goes on with addLine.
  std::size_t addPlainLines(std::string_view text, std::size_t readable);

  // How addPlainLines looks at the bytes (the processor's best by default).
  void setByteScan(ByteScan scan) { m_scan = scan; }

  // The last line fed was of the common plain form: the next is likely one too.
  bool lastLinePlain() const { return m_lastLinePlain; }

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
  // Makes sure the table has the row a line may fill (row m_rows).
  void makeRowRoom();

  PriceSeries m_series;
  std::size_t m_rows = 0;
  std::size_t m_reservedRows = 0;  // the room made for rows, at most the capacity
  LoadReport m_report;
  bool m_lastLinePlain = false;
  ByteScan m_scan = bestByteScan();
  // The line being read after its separators are normalised; kept between lines so that
  // reading a line allocates nothing once the buffers have grown.
  std::string m_line;
  std::u32string m_wideLine;
};

// Parses a whole quote text held in memory.
PriceSeries parseQuoteText(std::string_view bytes);
PriceSeries parseQuoteText(std::string_view bytes, LoadReport& report);
// The same, looking at the bytes of runs of plain lines as `scan` says.
PriceSeries parseQuoteText(std::string_view bytes, LoadReport& report, ByteScan scan);

enum class LoadStatus { Ok, Missing, NotRegular, Unreadable };

// What a load read.
struct LoadedSeries {
  PriceSeries series;  // the rows; after a failure none (the storage handed in)
  LoadReport report;   // the lines of the file
};

// A load: its rows and report when the status is Ok; otherwise the reason is the text to show
// the user, and the value holds the storage handed in, without rows.
using LoadResult = base::Result<LoadedSeries, LoadStatus>;

// Reads the quote file at `path` (formed by the caller; nothing is added). A missing file gives
// the reason path + " 文件不存在!"; a path that is not a regular file, or cannot be read, is
// refused without blocking, with a reason naming the path.
LoadResult loadQuoteFile(const std::string& path);
// The same, reading into the memory of `storage` (see QuoteParser), which comes back as the
// load's series whatever the outcome, so that a caller can keep it for its next load.
LoadResult loadQuoteFile(const std::string& path, PriceSeries storage);

}  // namespace quotes
