#include "quotes/quote_file.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "base/date.h"
#include "base/file_reading.h"
#include "base/number_reading.h"
#include "base/text_decoding.h"

namespace quotes {

namespace {

// Lines of this many characters or fewer carry no bar.
constexpr std::size_t kShortestLine = 10;
// A second field of this many characters or fewer marks a header line.
constexpr std::size_t kShortestDateField = 5;
// A second field longer than this holds the whole line joined by another separator.
constexpr std::size_t kLongestDateField = 25;
// The character after a ten-character date (2019-06-28) is that separator.
constexpr std::size_t kSeparatorAfterDate = 10;
// A price above this is two prices run together.
constexpr double kHighestPrice = 30000.0;

constexpr std::size_t kBlockSize = std::size_t{1} << 20;

// Only f0 ... f6 are ever read.
constexpr std::size_t kReadFields = 7;
constexpr std::size_t kFirstNumberField = 2;

// Bars left of a run of k bars by the passes "||||" -> "|", "|||" -> "|", "||" -> "|", each
// replacing left to right without overlap.
constexpr std::size_t afterThreePasses(std::size_t k) {
  k = k / 4 + k % 4;
  k = k / 3 + k % 3;
  return k / 2 + k % 2;
}

// Bars left of a run of k bars by the one pass "||" -> "|".
constexpr std::size_t afterPairPass(std::size_t k) { return k / 2 + k % 2; }

static_assert(afterThreePasses(1) == 1 && afterThreePasses(10) == 1);
static_assert(afterThreePasses(11) == 2 && afterThreePasses(21) == 1 && afterThreePasses(22) == 2);

// Copies src[0, n) to dst (which may be src itself), turning every run of characters for which
// isBar holds into afterCollapse(run length) bars. Returns the length written; never more than n,
// so the rewrite can work in place.
template <class CharT, class IsBar, class Collapse>
std::size_t rewriteBarRuns(const CharT* src, std::size_t n, CharT* dst, IsBar isBar,
                           Collapse afterCollapse) {
  std::size_t out = 0;
  std::size_t i = 0;
  while (i < n) {
    const CharT c = src[i];
    if (!isBar(c)) {
      dst[out++] = c;
      ++i;
      continue;
    }
    std::size_t run = 1;
    ++i;
    while (i < n && isBar(src[i])) {
      ++run;
      ++i;
    }
    for (std::size_t bars = afterCollapse(run); bars != 0; --bars) dst[out++] = CharT('|');
  }
  return out;
}

// A line held in a reused buffer: buffer[0, length) is the text.
template <class CharT>
struct LineText {
  std::basic_string<CharT>& buffer;
  std::size_t length = 0;

  std::basic_string_view<CharT> view() const { return {buffer.data(), length}; }
};

// The fields f0 ... f6 of a line split at "|"; count is the number of fields, up to 7, so field
// i exists exactly when i < count. Only the slots below count are set (the line is read once per
// line, so the slots are left uninitialised rather than cleared each time).
template <class CharT>
class Fields {
 public:
  std::size_t count() const { return m_count; }
  bool has(std::size_t i) const { return i < m_count; }
  bool full() const { return m_count == kReadFields; }
  std::basic_string_view<CharT> operator[](std::size_t i) const { return {m_begin[i], m_size[i]}; }

  void push(const CharT* begin, std::size_t size) {
    m_begin[m_count] = begin;
    m_size[m_count] = size;
    ++m_count;
  }

 private:
  const CharT* m_begin[kReadFields];
  std::size_t m_size[kReadFields];
  std::size_t m_count = 0;
};

template <class CharT>
Fields<CharT> splitAtBars(std::basic_string_view<CharT> line) {
  Fields<CharT> fields;
  const CharT* const begin = line.data();
  const std::size_t n = line.size();
  std::size_t start = 0;
  while (!fields.full()) {
    std::size_t bar = start;
    while (bar < n && begin[bar] != CharT('|')) ++bar;
    fields.push(begin + start, bar - start);
    if (bar == n) break;
    start = bar + 1;
  }
  return fields;
}

// The common field, plain digits with at most one decimal point and at most 15 digits, read
// directly: the digits as an integer and the power of ten are both exact doubles, so one
// division gives the correctly rounded value, the same as base::readNumber. Any other field
// goes to base::readNumber.
constexpr std::size_t kExactDigits = 15;
constexpr double kPowersOfTen[kExactDigits + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<double> readPlainDecimal(std::string_view field) {
  if (field.empty() || field.size() > kExactDigits + 1) return std::nullopt;
  std::uint64_t digits = 0;
  std::size_t digitCount = 0;
  std::size_t point = field.size();  // position of the decimal point, if any
  for (std::size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    if (isDigit(c)) {
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
      ++digitCount;
    } else if (c == '.' && point == field.size()) {
      point = i;
    } else {
      return std::nullopt;
    }
  }
  if (digitCount == 0 || digitCount > kExactDigits) return std::nullopt;
  const std::size_t decimals = point == field.size() ? 0 : field.size() - point - 1;
  return static_cast<double>(digits) / kPowersOfTen[decimals];
}

// Sets a cell part by part: building the optional on the stack and copying it whole stalls
// on the store forwarding of its two parts, which shows in a loop over 500000 numbers.
void setCell(base::Cell& cell, const base::Cell& value) {
  if (value) {
    cell = *value;
  } else {
    cell.reset();
  }
}

void readFieldNumber(std::string_view field, base::Cell& cell) {
  if (const std::optional<double> value = readPlainDecimal(field)) {
    cell = *value;
    return;
  }
  setCell(cell, base::readNumber(field));
}

// Back to UTF-8: a character outside ASCII becomes bytes of 0x80 and above, none of which can
// continue a number, so reading stops there as it does at the character.
void readFieldNumber(std::u32string_view field, base::Cell& cell) {
  setCell(cell, base::readNumber(base::toUtf8(field)));
}

constexpr int digitsAt(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// The common date field, 2019-06-28, read directly; it means the same date for base::readDate.
// Any other field goes to base::readDate.
std::optional<double> readFieldDate(std::string_view field) {
  const bool plainDate = field.size() == 10 && field[4] == '-' && field[7] == '-' &&
                         isDigit(field[0]) && isDigit(field[1]) && isDigit(field[2]) &&
                         isDigit(field[3]) && isDigit(field[5]) && isDigit(field[6]) &&
                         isDigit(field[8]) && isDigit(field[9]) && field[0] != '0';
  if (!plainDate) return base::readDate(field);
  const int year = digitsAt(field, 0, 4);
  const int month = digitsAt(field, 5, 2);
  const int day = digitsAt(field, 8, 2);
  // Consecutive bars mostly fall in the same month: keep its first day and length.
  struct Month {
    int year = 0, month = 0, days = 0;
    double firstDay = 0;
  };
  thread_local Month cached;
  if (year != cached.year || month != cached.month) {
    const std::optional<double> first = base::serialDay(year, month, 1);
    const std::optional<double> next =
        month == 12 ? base::serialDay(year + 1, 1, 1) : base::serialDay(year, month + 1, 1);
    if (!first || !next) return base::serialDay(year, month, day);
    cached = {year, month, static_cast<int>(*next - *first), *first};
  }
  if (day < 1 || day > cached.days) return std::nullopt;
  return cached.firstDay + (day - 1);
}

std::optional<double> readFieldDate(std::u32string_view field) {
  return base::readDate(base::toUtf8(field));
}

// Open ... Volume from f2 ... f6; a field that does not exist leaves its cell as it is.
template <class CharT>
void readNumbers(const Fields<CharT>& fields, PriceSeries& series, std::size_t row) {
  for (std::size_t column = kOpen; column <= kVolume; ++column) {
    const std::size_t index = column - kOpen + kFirstNumberField;
    if (!fields.has(index)) break;
    readFieldNumber(fields[index], series(column, row));
  }
}

// The fields the normalisation would give, split straight from the raw line: every field is a
// stretch of the line without blanks or bars, and a run that collapses to b bars stands between
// two fields with b - 1 empty fields. Stops after f6.
template <class CharT>
Fields<CharT> splitNormalising(std::basic_string_view<CharT> text) {
  auto isBar = [](CharT c) { return c == CharT(' ') || c == CharT('|'); };
  Fields<CharT> fields;
  const CharT* const begin = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (;;) {
    const std::size_t start = i;
    while (i < n && !isBar(begin[i])) ++i;
    fields.push(begin + start, i - start);
    if (i == n || fields.full()) break;
    std::size_t run = 0;
    while (i < n && isBar(begin[i])) {
      ++run;
      ++i;
    }
    if (run == 1) continue;  // the common single blank, one separator
    for (std::size_t empty = afterThreePasses(run) - 1; empty != 0; --empty) {
      fields.push(begin + i, 0);
      if (fields.full()) return fields;
    }
  }
  return fields;
}

enum class LineVerdict { Accepted, NoSecondField, ShortSecondField };

// Reads one line of more than ten characters into `row`, unless it is not a bar (no second
// field, or a short one). The normalised line is written out only when a repair needs it.
template <class CharT>
LineVerdict readLine(std::basic_string_view<CharT> text, std::basic_string<CharT>& buffer,
                     PriceSeries& series, std::size_t row) {
  Fields<CharT> fields = splitNormalising(text);
  if (!fields.has(1)) return LineVerdict::NoSecondField;
  if (fields[1].size() <= kShortestDateField) return LineVerdict::ShortSecondField;

  LineText<CharT> line{buffer};
  bool written = false;
  auto writeNormalisedLine = [&] {
    if (written) return;
    written = true;
    if (buffer.size() < text.size()) buffer.resize(text.size());
    line.length = rewriteBarRuns(
        text.data(), text.size(), buffer.data(),
        [](CharT c) { return c == CharT(' ') || c == CharT('|'); }, afterThreePasses);
  };

  // A long second field: the fields are separated by the character after the date.
  if (fields[1].size() > kLongestDateField) {
    const CharT sep = fields[1][kSeparatorAfterDate];
    writeNormalisedLine();
    line.length = rewriteBarRuns(
        buffer.data(), line.length, buffer.data(),
        [sep](CharT c) { return c == CharT('|') || c == sep; }, afterThreePasses);
    fields = splitAtBars(line.view());
  }

  setCell(series(kDate, row), readFieldDate(fields[1]));
  readNumbers(fields, series, row);

  // Prices run together: the last character of f2 separates them.
  for (std::size_t column = kOpen; column <= kClose; ++column) {
    const base::Cell& price = series(column, row);
    if (!price || !(*price > kHighestPrice)) continue;
    // After an earlier repair the line may have lost its f2: nothing to take a separator from.
    const std::basic_string_view<CharT> f2 =
        fields.has(kFirstNumberField) ? fields[kFirstNumberField] : std::basic_string_view<CharT>{};
    const CharT sep = f2.empty() ? CharT('|') : f2.back();  // an empty f2 replaces nothing
    writeNormalisedLine();
    line.length = rewriteBarRuns(
        buffer.data(), line.length, buffer.data(),
        [sep](CharT c) { return c == CharT('|') || c == sep; }, afterPairPass);
    fields = splitAtBars(line.view());
    readNumbers(fields, series, row);
  }
  return LineVerdict::Accepted;
}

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
      const std::size_t lineFeed = block.find('\n', start);
      if (lineFeed == std::string_view::npos) break;
      const std::string_view piece = block.substr(start, lineFeed - start);
      bool more;
      if (m_tail.empty()) {
        more = feed(base::withoutCarriageReturn(piece));
      } else {
        keep(piece);
        more = feed(base::withoutCarriageReturn(m_tail));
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
    if (!m_tail.empty()) feed(m_tail);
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

  bool feed(std::string_view line) {
    if (m_first) {
      m_first = false;
      constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
      if (line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
    }
    return m_parser.addLine(line);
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
QuoteParser::QuoteParser(std::size_t byteCount, PriceSeries storage) : m_series(std::move(storage)) {
  if (m_series.columns() == kPriceColumns) {
    m_series.resizeRows(0);
  } else {
    m_series = PriceSeries(kPriceColumns, 0);
  }
  m_series.reserveRows(std::min(kPriceSeriesCapacity, byteCount / (kShortestLine + 1) + 1));
}

bool QuoteParser::addLine(std::string_view bytes) {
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

  // The row the line may fill, empty; a line that gives no row leaves it empty for the next.
  if (m_series.rows() == m_rows) m_series.resizeRows(m_rows + 1);
  LineVerdict verdict;
  if (base::isAscii(bytes)) {
    verdict = readLine(bytes, m_line, m_series, m_rows);
  } else {
    const std::string text = base::decodeLine(bytes);
    if (base::countCharacters(text) <= kShortestLine) {
      skipLine(SkipReason::TooShort, bytes);
      return true;
    }
    const std::u32string characters = base::toUtf32(text);
    verdict = readLine(std::u32string_view(characters), m_wideLine, m_series, m_rows);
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
  QuoteParser parser(bytes.size());
  base::forEachLine(bytes, [&](std::string_view line) { parser.addLine(line); });
  PriceSeries series = parser.finish();
  report = parser.report();
  return series;
}

QuoteLoad loadQuoteFile(const std::string& path) { return loadQuoteFile(path, PriceSeries()); }

QuoteLoad loadQuoteFile(const std::string& path, PriceSeries storage) {
  // The parser's table is large: it is made only once the file turns out readable.
  std::optional<QuoteParser> parser;
  std::optional<LineAssembler> lines;
  const base::FileRead read =
      base::readRegularFileInBlocks(path, kBlockSize, [&](std::string_view block) {
        if (!parser) {
          // A first block shorter than a whole block is the whole file, unless it grows.
          parser.emplace(block.size() < kBlockSize ? block.size()
                                                   : std::numeric_limits<std::size_t>::max(),
                         std::move(storage));
          lines.emplace(*parser);
        }
        lines->addBlock(block);
        return true;
      });

  QuoteLoad load;
  if (read.status != base::FileStatus::Ok) {
    // The storage goes back without rows, also when a read failed part way through.
    load.series = parser ? parser->finish() : std::move(storage);
    load.series.resizeRows(0);
  }
  switch (read.status) {
    case base::FileStatus::Ok:
      break;
    case base::FileStatus::Missing:
      load.status = LoadStatus::Missing;
      load.message = path + " 文件不存在!";
      return load;
    case base::FileStatus::NotRegular:
      load.status = LoadStatus::NotRegular;
      load.message = path + " 不是普通文件，无法读取!";
      return load;
    case base::FileStatus::Unreadable:
    case base::FileStatus::TooLarge:
      load.status = LoadStatus::Unreadable;
      load.message = path + " 无法读取: " + read.errorText;
      return load;
  }

  if (!parser) parser.emplace(0, std::move(storage));  // an empty file
  if (lines) lines->finish();
  load.status = LoadStatus::Ok;
  load.series = parser->finish();
  load.report = parser->report();
  return load;
}

}  // namespace quotes
