#include "quotes/quote_line.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>

#include "base/date.h"
#include "base/number_reading.h"
#include "base/text_decoding.h"
#include "quotes/bar_date.h"

namespace quotes {

namespace {

// A second field of this many characters or fewer marks a header line.
constexpr std::size_t kShortestDateField = 5;
// A second field longer than this holds the whole line joined by another separator.
constexpr std::size_t kLongestDateField = 25;
// The character after a ten-character date (2019-06-28) is that separator.
constexpr std::size_t kSeparatorAfterDate = 10;
// A price above this is two prices run together.
constexpr double kHighestPrice = 30000.0;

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

std::optional<double> readFieldDate(std::string_view field) { return readBarDate(field); }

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

// The separators a raw line's fields stand between, before the normalisation makes them bars.
template <class CharT>
constexpr bool isBlankOrBar(CharT c) {
  return c == CharT(' ') || c == CharT('|');
}

// The position of the first blank or bar at or after `i`, or `n`. Eight bytes at a time while
// eight are left, as one little-endian word: the high bit of each byte that equals neither is
// cleared, so the lowest bit left marks the first one that does.
template <class CharT>
std::size_t nextBar(const CharT* begin, std::size_t i, std::size_t n) {
  if constexpr (std::is_same_v<CharT, char> && std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Fu;
    // The high bit of every byte of `word` that is 0, and of no other byte.
    const auto zeroBytes = [](std::uint64_t word) {
      return ~(((word & kLowBits) + kLowBits) | word | kLowBits);
    };
    for (; i + sizeof(std::uint64_t) <= n; i += sizeof(std::uint64_t)) {
      std::uint64_t word;
      std::memcpy(&word, begin + i, sizeof word);
      const std::uint64_t hits = zeroBytes(word ^ (kOnes * ' ')) | zeroBytes(word ^ (kOnes * '|'));
      if (hits != 0) return i + static_cast<std::size_t>(std::countr_zero(hits)) / 8;
    }
  }
  while (i < n && !isBlankOrBar(begin[i])) ++i;
  return i;
}

// The fields the normalisation would give, split straight from the raw line: every field is a
// stretch of the line without blanks or bars, and a run that collapses to b bars stands between
// two fields with b - 1 empty fields. Stops after f6.
template <class CharT>
Fields<CharT> splitNormalising(std::basic_string_view<CharT> text) {
  Fields<CharT> fields;
  const CharT* const begin = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (;;) {
    const std::size_t start = i;
    i = nextBar(begin, i, n);
    fields.push(begin + start, i - start);
    if (i == n || fields.full()) break;
    std::size_t run = 0;
    while (i < n && isBlankOrBar(begin[i])) {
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

}  // namespace

LineVerdict readQuoteLine(std::string_view text, std::string& buffer, PriceSeries& series,
                          std::size_t row) {
  return readLine(text, buffer, series, row);
}

LineVerdict readQuoteLine(std::u32string_view text, std::u32string& buffer, PriceSeries& series,
                          std::size_t row) {
  return readLine(text, buffer, series, row);
}

}  // namespace quotes
