#include "quotes/quote_file.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "base/file_reading.h"
#include "base/text_decoding.h"
#include "quotes/quote_line.h"

namespace quotes {

namespace {

// Lines of this many characters or fewer carry no bar.
constexpr std::size_t kShortestLine = 10;

constexpr std::size_t kBlockSize = std::size_t{1} << 20;

// The first kLongestLine bytes of a longer line; a UTF-8 character the cut would split is
// left out whole (its continuation bytes are 10xxxxxx, at most three of them).
std::string_view cutLongLine(std::string_view bytes) {
  if (bytes.size() <= kLongestLine) return bytes;
  std::size_t cut = kLongestLine;
  for (int step = 0; step < 3 && (static_cast<unsigned char>(bytes[cut]) & 0xC0u) == 0x80u; ++step)
    --cut;
  return bytes.substr(0, cut);
}

// Bytes of an unfinished line the assembler keeps: enough for QuoteParser::addLine to cut the
// line as it cuts the whole line, with room for a byte order mark (3 bytes) and CRs taken off
// the kept part, and the byte at the cut still there to look at.
constexpr std::size_t kKeptLineBytes = kLongestLine + 8;

// Hands lines to the parser as they complete, from blocks that may end inside a line, the
// same lines as base::splitLines gives for the whole text. Once the parser is full the rest
// is only counted, line feed by line feed.
class LineAssembler {
 public:
  explicit LineAssembler(QuoteParser& parser) : m_parser(parser) {}

  void addBlock(std::string_view block) {
    if (m_parser.full()) {
      countLinesBeyondCapacity(block);
      return;
    }
    std::size_t start = 0;
    for (;;) {
      // After a plain line, a run of them is read at once.
      if (m_tail.empty() && !m_first && m_parser.lastLinePlain()) {
        start += m_parser.addPlainLines(block.substr(start), block.size() - start);
        if (m_parser.full()) {
          countLinesBeyondCapacity(block.substr(start));
          return;
        }
      }
      const std::size_t lineFeed = block.find('\n', start);
      if (lineFeed == std::string_view::npos) break;
      const std::string_view piece = block.substr(start, lineFeed - start);
      bool more;
      if (m_tail.empty()) {
        more = feed(base::withoutCarriageReturn(piece), block.size() - start);
      } else {
        keep(piece);
        more = feed(base::withoutCarriageReturn(m_tail), m_tail.size());
        m_tail.clear();
      }
      start = lineFeed + 1;
      if (!more) {
        countLinesBeyondCapacity(block.substr(start));
        return;
      }
    }
    keep(block.substr(start));
  }

  // The last line, which has no line feed.
  void finish() {
    // A text of nothing but the byte order mark has no line, as for base::splitLines.
    if (m_first && m_tail == "\xEF\xBB\xBF") m_tail.clear();
    if (!m_tail.empty()) feed(m_tail, m_tail.size());
    m_tail.clear();
    if (m_pendingBeyondCapacity) m_parser.skipLinesBeyondCapacity(1);
    m_pendingBeyondCapacity = false;
  }

 private:
  // Adds bytes of the unfinished line, up to kKeptLineBytes of it.
  void keep(std::string_view bytes) {
    if (m_tail.size() < kKeptLineBytes)
      m_tail.append(bytes.substr(0, kKeptLineBytes - m_tail.size()));
  }

  // `readable`: the bytes from line.data() on that may be read (QuoteParser::addLine).
  bool feed(std::string_view line, std::size_t readable) {
    if (m_first) {
      m_first = false;
      constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
      if (line.starts_with(kByteOrderMark)) {
        line.remove_prefix(kByteOrderMark.size());
        readable -= kByteOrderMark.size();
      }
    }
    return m_parser.addLine(line, readable);
  }

  void countLinesBeyondCapacity(std::string_view bytes) {
    if (bytes.empty()) return;
    const auto lineFeeds = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    m_parser.skipLinesBeyondCapacity(lineFeeds);
    // Text after the last line feed starts a line that a later block or finish() completes.
    m_pendingBeyondCapacity = bytes.back() != '\n';
  }

  QuoteParser& m_parser;
  std::string m_tail;
  bool m_first = true;
  bool m_pendingBeyondCapacity = false;
};

}  // namespace

QuoteParser::QuoteParser() : QuoteParser(std::numeric_limits<std::size_t>::max()) {}

QuoteParser::QuoteParser(std::size_t byteCount) : QuoteParser(byteCount, PriceSeries()) {}

// Each column is allocated once, for as many rows as the bytes can hold (a row takes a line of
// more than kShortestLine bytes and a line feed), and rows are only made as lines arrive: a
// short text neither allocates nor fills the room of rows it cannot have. More lines than
// announced still fit: the table then grows as a vector does.
QuoteParser::QuoteParser(std::size_t byteCount, PriceSeries storage)
    : m_series(std::move(storage)) {
  if (m_series.columns() == kPriceColumns) {
    m_series.resizeRows(0);
  } else {
    m_series = PriceSeries(kPriceColumns, 0);
  }
  m_reservedRows = std::min(kPriceSeriesCapacity, byteCount / (kShortestLine + 1) + 1);
  m_series.reserveRows(m_reservedRows);
}

bool QuoteParser::addLine(std::string_view bytes) { return addLine(bytes, bytes.size()); }

bool QuoteParser::addLine(std::string_view bytes, std::size_t readable) {
  if (full()) {
    skipLinesBeyondCapacity(1);
    return false;
  }
  ++m_report.linesRead;
  bytes = cutLongLine(base::withoutCarriageReturn(bytes));
  // No encoding has fewer bytes than characters, so a short line is short in both.
  if (bytes.size() <= kShortestLine) {
    skipLine(SkipReason::TooShort, bytes);
    return true;
  }

  makeRowRoom();
  LineVerdict verdict;
  m_lastLinePlain = readPlainQuoteLine(bytes, readable, m_series, m_rows);
  if (m_lastLinePlain) {
    verdict = LineVerdict::Accepted;
  } else if (base::isAscii(bytes)) {
    verdict = readQuoteLine(bytes, m_line, m_series, m_rows);
  } else {
    const std::string text = base::decodeLine(bytes);
    if (base::countCharacters(text) <= kShortestLine) {
      skipLine(SkipReason::TooShort, bytes);
      return true;
    }
    const std::u32string characters = base::toUtf32(text);
    verdict = readQuoteLine(std::u32string_view(characters), m_wideLine, m_series, m_rows);
  }
  switch (verdict) {
    case LineVerdict::Accepted:
      ++m_rows;
      ++m_report.accepted;
      break;
    case LineVerdict::NoSecondField:
      skipLine(SkipReason::NoSecondField, bytes);
      break;
    case LineVerdict::ShortSecondField:
      skipLine(SkipReason::ShortSecondField, bytes);
      break;
  }
  return !full();
}

std::size_t QuoteParser::addPlainLines(std::string_view text, std::size_t readable) {
  std::size_t taken = 0;
  while (!full()) {
    makeRowRoom();
    const std::size_t room = m_series.rows() - m_rows;
    const PlainLines read =
        readPlainQuoteLines(text.substr(taken), readable - taken, m_series, m_rows, room, m_scan);
    taken += read.bytes;
    m_rows += read.lines;
    m_report.linesRead += read.lines;
    m_report.accepted += read.lines;
    if (read.lines < room) break;
  }
  return taken;
}

// Rows are made a stretch at a time within the room reserved (finish() cuts the rest), so that
// the columns are not resized on every line; a line that gives no row leaves its row empty for
// the next.
void QuoteParser::makeRowRoom() {
  if (m_series.rows() > m_rows) return;
  constexpr std::size_t kRowsMadeAtOnce = 256;
  m_series.resizeRows(std::max(std::min(m_rows + kRowsMadeAtOnce, m_reservedRows), m_rows + 1));
}

void QuoteParser::skipLine(SkipReason reason, std::string_view bytes) {
  ++m_report.skipped;
  ++m_report.byReason[static_cast<std::size_t>(reason)];
  if (m_report.firstSkips.size() < kReportedSkips)
    m_report.firstSkips.push_back({m_report.linesRead, reason, reportedText(bytes)});
}

void QuoteParser::skipLinesBeyondCapacity(std::size_t count) {
  m_report.linesRead += count;
  m_report.skipped += count;
  m_report.byReason[static_cast<std::size_t>(SkipReason::BeyondCapacity)] += count;
}

PriceSeries QuoteParser::finish() {
  m_series.resizeRows(m_rows);
  return std::move(m_series);
}

PriceSeries parseQuoteText(std::string_view bytes) {
  LoadReport report;
  return parseQuoteText(bytes, report);
}

PriceSeries parseQuoteText(std::string_view bytes, LoadReport& report) {
  return parseQuoteText(bytes, report, bestByteScan());
}

PriceSeries parseQuoteText(std::string_view bytes, LoadReport& report, ByteScan scan) {
  QuoteParser parser(bytes.size());
  parser.setByteScan(scan);
  LineAssembler lines(parser);
  lines.addBlock(bytes);
  lines.finish();
  PriceSeries series = parser.finish();
  report = parser.report();
  return series;
}

LoadResult loadQuoteFile(const std::string& path) { return loadQuoteFile(path, PriceSeries()); }

LoadResult loadQuoteFile(const std::string& path, PriceSeries storage) {
  // The parser's table is large: it is made only once the file turns out readable.
  std::optional<QuoteParser> parser;
  std::optional<LineAssembler> lines;
  const base::FileOutcome read =
      base::readRegularFileInBlocks(path, kBlockSize, [&](std::string_view block) {
        if (!parser) {
          // A first block shorter than a whole block is the whole file, unless it grows.
          parser.emplace(
              block.size() < kBlockSize ? block.size() : std::numeric_limits<std::size_t>::max(),
              std::move(storage));
          lines.emplace(*parser);
        }
        lines->addBlock(block);
        return true;
      });

  if (!read.ok()) {
    // The storage goes back without rows, also when a read failed part way through.
    LoadedSeries handedBack{parser ? parser->finish() : std::move(storage), {}};
    handedBack.series.resizeRows(0);
    switch (read.status()) {
      case base::FileStatus::Missing:
        return LoadResult::failure(LoadStatus::Missing, path + " 文件不存在!",
                                   std::move(handedBack));
      case base::FileStatus::NotRegular:
        return LoadResult::failure(LoadStatus::NotRegular, path + " 不是普通文件，无法读取!",
                                   std::move(handedBack));
      case base::FileStatus::Ok:
      case base::FileStatus::Unreadable:
      case base::FileStatus::TooLarge:
        break;
    }
    return LoadResult::failure(LoadStatus::Unreadable, path + " 无法读取: " + read.reason(),
                               std::move(handedBack));
  }

  if (!parser) parser.emplace(0, std::move(storage));  // an empty file
  if (lines) lines->finish();
  LoadedSeries loaded{parser->finish(), parser->report()};
  return LoadResult::success(std::move(loaded));
}

}  // namespace quotes
