#include "quotes/plain_quote_line.h"

// Two readings of the same form: from masks of the line's bytes (SSE2, part of every x86-64
// processor) for lines of up to 64 bytes, and from 8-byte words for longer lines and other
// processors. Both are checked against the full reader by tests/quotes/plain_quote_line_test.cpp
// and the quote_file fuzz target.
#include <fast_float/fast_float.h>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>

#include "base/decimal_quotient.h"
#include "base/text_decoding.h"
#include "quotes/bar_date.h"

namespace quotes {

namespace {

static_assert(std::endian::native == std::endian::little, "the words below are little-endian");

// Lines longer than this are for the full reader.
constexpr std::size_t kLongestPlainLine = 224;
// A separator the quick reading takes is a run of one to seven blanks; longer runs (eleven
// blanks and more make an empty field) are for the full reader.
constexpr std::size_t kLongestRun = 7;
// Up to this many digits, the digits as an integer and any power of ten they are divided by
// are exact doubles; longer numbers are read by fast_float.
constexpr std::size_t kExactDigits = 15;
// A number longer than this is for the full reader (it may not fit a double).
constexpr std::size_t kLongestNumber = 20;
// A price above this is two prices run together: the full reader repairs the line.
constexpr double kHighestPrice = 30000.0;
constexpr std::size_t kDateLength = 10;

constexpr double kPowersOfTen[kExactDigits + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
// The same powers as integers.
constexpr auto kIntegerPowersOfTen = [] {
  std::array<std::uint64_t, kExactDigits + 1> powers{};
  std::uint64_t power = 1;
  for (std::uint64_t& entry : powers) {
    entry = power;
    power *= 10;
  }
  return powers;
}();

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;
constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Fu;

std::uint64_t wordAt(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The high bit of every byte of `word` that is 0, and of no other byte.
constexpr std::uint64_t zeroBytes(std::uint64_t word) {
  return ~(((word & kLowBits) + kLowBits) | word | kLowBits);
}

// The high bit of the first byte that is not an ASCII digit, and of others: a carry or borrow
// out of a byte (above '9' + 0x39, or below '0') only spoils the bytes after it, so the lowest
// marked byte is always the first non-digit.
constexpr std::uint64_t nonDigitBytes(std::uint64_t word) {
  return ((word + kOnes * (0x7F - '9')) | (word - kOnes * '0')) & kHighBits;
}

// The number of leading bytes before the first marked one, 8 when none is marked.
constexpr std::size_t leadingUnmarked(std::uint64_t marks) {
  return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
}

// Digits before the first non-digit at `p`, at most kLongestNumber + 1 (reading stops there),
// not beyond `end`.
inline std::size_t digitRun(const char* p, const char* end) {
  const std::size_t first = leadingUnmarked(nonDigitBytes(wordAt(p)));
  if (first < 8) return first;
  const std::size_t second = 8 + leadingUnmarked(nonDigitBytes(wordAt(p + 8)));
  if (second < 16) return second;
  std::size_t run = 16;
  while (run <= kLongestNumber && p + run < end && isDigit(p[run])) ++run;
  return run;
}

// The value of the `n` (0 ... 8) ASCII digits at the start of `word`.
constexpr std::uint64_t digitsValue(std::uint64_t word, std::size_t n) {
  if (n == 0) return 0;
  // The digits to the high end, zero bytes (leading zeros) below them.
  word = (word & (kOnes * 0x0F)) << (8 * (8 - n));
  word = (word * (1 + (10 << 8))) >> 8 & 0x00FF00FF00FF00FFu;
  word = (word * (1 + (100 << 16))) >> 16 & 0x0000FFFF0000FFFFu;
  return (word * (1 + (std::uint64_t{10000} << 32))) >> 32;
}

// The value of the `n` (0 ... 16) digits at `p`.
inline std::uint64_t digitsValueAt(const char* p, std::size_t n) {
  if (n <= 8) return digitsValue(wordAt(p), n);
  return digitsValue(wordAt(p), 8) * kIntegerPowersOfTen[n - 8] + digitsValue(wordAt(p + 8), n - 8);
}

// All the digits of the number of `length` bytes at `p` as one integer, the point (at offset
// `point`, or `length` when there is none) left out; at most kExactDigits digits. A number of
// up to 8 bytes is one word with the bytes after its point moved down over it.
inline std::uint64_t digitsOfNumber(const char* p, std::size_t length, std::size_t point) {
  if (length <= 8) {
    std::uint64_t word = wordAt(p);
    if (point == length) return digitsValue(word, length);
    const std::uint64_t before = (std::uint64_t{1} << (8 * point)) - 1;
    word = (word & before) | ((word >> 8) & ~before);
    return digitsValue(word, length - 1);
  }
  if (point == length) return digitsValueAt(p, length);
  const std::size_t fraction = length - point - 1;
  return digitsValueAt(p, point) * kIntegerPowersOfTen[fraction] +
         digitsValueAt(p + point + 1, fraction);
}

// Blanks at `p`, up to 8.
inline std::size_t blankRun(const char* p) {
  return leadingUnmarked(~zeroBytes(wordAt(p) ^ (kOnes * ' ')) & kHighBits);
}

// A plain number of the line: digits, or digits "." digits.
struct PlainNumber {
  const char* begin;
  const char* end;
  std::uint64_t digits;  // all its digits as one integer, when exact
  std::size_t decimals;  // digits after the point
  bool exact;            // at most kExactDigits digits
};

// Finds the plain number at `p`, which must end at a blank or at `end`; returns false when the
// field is not such a number.
inline bool scanPlainNumber(const char* p, const char* end, PlainNumber& number) {
  const std::size_t whole = digitRun(p, end);
  if (whole == 0) return false;
  const char* stop = p + whole;
  std::size_t fraction = 0;
  if (stop < end && *stop == '.') {
    fraction = digitRun(stop + 1, end);
    if (fraction == 0) return false;
    stop += 1 + fraction;
  }
  if (stop > end || (stop != end && *stop != ' ')) return false;
  number.begin = p;
  number.end = stop;
  number.decimals = fraction;
  number.exact = whole + fraction <= kExactDigits;
  if (number.exact) {
    number.digits = digitsOfNumber(p, static_cast<std::size_t>(stop - p), whole);
  } else if (static_cast<std::size_t>(stop - p) > kLongestNumber) {
    return false;
  }
  return true;
}

// A price above kHighestPrice asks for the full reader. Tested on the digits: the exact value
// is at most kHighestPrice exactly when its correctly rounded double is (kHighestPrice is a
// double, rounding keeps order), and a long number goes to the full reader anyway.
// (30000 with k decimals is 30000 * 10^k as digits; none has kExactDigits decimals.)
constexpr auto kHighestPriceDigits = [] {
  std::array<std::uint64_t, kExactDigits + 1> digits{};
  for (std::size_t k = 0; k < kExactDigits; ++k) {
    digits[k] = static_cast<std::uint64_t>(kHighestPrice) * kIntegerPowersOfTen[k];
  }
  return digits;
}();
static_assert(kHighestPriceDigits[0] == 30000 && kHighestPriceDigits[14] == 3000000000000000000u);

inline bool isPlainPrice(const PlainNumber& number) {
  return number.exact && number.decimals < kExactDigits &&
         number.digits <= kHighestPriceDigits[number.decimals];
}

// The value of a number found by scanPlainNumber. Exact: the digits as an integer over a power
// of ten, both exact doubles, so the one division rounds correctly. Longer: fast_float.
inline double valueOf(const PlainNumber& number) {
  if (number.exact) {
    const auto digits = static_cast<double>(number.digits);
    return number.decimals == 0 ? digits : digits / kPowersOfTen[number.decimals];
  }
  double value = 0;
  fast_float::from_chars(number.begin, number.end, value, fast_float::chars_format::fixed);
  return value;
}

constexpr std::size_t kNumbers = kVolume - kOpen + 1;

// The cells of row `row` on, one pointer per column.
struct RowCells {
  base::Cell* column[kPriceColumns];

  RowCells(PriceSeries& series, std::size_t row) {
    for (std::size_t c = 0; c < kPriceColumns; ++c) column[c] = &series(c, row);
  }

  // Row `at` (counted from the first) from its date and five numbers. The cells are made anew,
  // whatever they held.
  void write(std::size_t at, const std::optional<double>& date, const double (&values)[kNumbers]) {
    if (date) {
      std::construct_at(&column[kDate][at], *date);
    } else {
      std::construct_at(&column[kDate][at]);
    }
    for (std::size_t c = kOpen; c <= kVolume; ++c) {
      std::construct_at(&column[c][at], values[c - kOpen]);
    }
  }
};

// Row `row` from the date field and the five numbers of a line found plain.
void writeRow(std::string_view dateField, const double (&values)[kNumbers], PriceSeries& series,
              std::size_t row) {
  RowCells(series, row).write(0, readCommonBarDate(dateField), values);
}

bool readLine(const char* begin, const char* end, PriceSeries& series, std::size_t row) {
  const char* p = begin;
  // f0, not read: any ASCII characters but a blank or a bar.
  while (p != end && *p != ' ') {
    if (*p == '|' || static_cast<unsigned char>(*p) >= 0x80) return false;
    ++p;
  }
  const auto separator = [&] {
    const std::size_t run = blankRun(p);
    p += run;
    return run != 0 && run <= kLongestRun && p < end;
  };
  if (!separator() || static_cast<std::size_t>(end - p) < kDateLength) return false;
  const std::string_view dateField(p, kDateLength);
  if (!isCommonBarDate(dateField)) return false;
  p += kDateLength;

  PlainNumber numbers[kNumbers];
  for (PlainNumber& number : numbers) {
    if (!separator() || !scanPlainNumber(p, end, number)) return false;
    p = number.end;
  }
  // What follows the volume is not read, but decides how the line is decoded.
  if (!base::isAscii(std::string_view(p, static_cast<std::size_t>(end - p)))) return false;
  for (std::size_t price = 0; price <= kClose - kOpen; ++price) {
    if (!isPlainPrice(numbers[price])) return false;
  }
  // The prices' divisions do not wait for one another.
  double values[kNumbers];
  for (std::size_t k = 0; k < kNumbers; ++k) values[k] = valueOf(numbers[k]);
  writeRow(dateField, values, series, row);
  return true;
}

#if defined(__SSE2__)
// A line of at most 64 bytes, read from masks of its bytes (bit i for byte i): the fields are
// found from the blanks' mask, and each check covers all fields at once. The masks of 64 bytes
// also hold the line feed that ends a line of up to 63 bytes: a run of such lines is read line
// after line without looking for line ends first, and a line whose blanks and points stand
// where the last line's did is read without finding its fields again.
constexpr std::size_t kMaskedLine = 64;
// Bytes readable from the line's start that the masked reading needs: the 64 bytes of the
// masks and the 16 bytes of a number's digits read from the last of them.
constexpr std::size_t kMaskedReadable = kMaskedLine + 16;

struct ByteMasks {
  std::uint64_t blank = 0, digit = 0, dot = 0, bar = 0, high = 0, lineFeed = 0;
};

inline ByteMasks masksOf(const char* p) {
  ByteMasks masks;
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i dot = _mm_set1_epi8('.');
  const __m128i bar = _mm_set1_epi8('|');
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i belowZero = _mm_set1_epi8('0' - 1);
  const __m128i aboveNine = _mm_set1_epi8('9' + 1);
  for (std::size_t chunk = 0; chunk < kMaskedLine; chunk += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + chunk));
    const auto bits = [&](__m128i hits) {
      return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(hits)))
             << chunk;
    };
    masks.blank |= bits(_mm_cmpeq_epi8(bytes, blank));
    masks.dot |= bits(_mm_cmpeq_epi8(bytes, dot));
    masks.bar |= bits(_mm_cmpeq_epi8(bytes, bar));
    masks.lineFeed |= bits(_mm_cmpeq_epi8(bytes, lineFeed));
    // Signed compares: bytes of 0x80 and above are negative, so no digits.
    masks.digit |=
        bits(_mm_and_si128(_mm_cmpgt_epi8(bytes, belowZero), _mm_cmplt_epi8(bytes, aboveNine)));
    masks.high |= bits(bytes);
  }
  return masks;
}

// The high bits of the 32 bytes of `hits`, as bits `shift` on.
__attribute__((target("avx2"))) inline std::uint64_t wideBits(__m256i hits, std::size_t shift) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hits)))
         << shift;
}

// The same masks from two 32-byte loads, for processors with AVX2.
__attribute__((target("avx2"))) inline ByteMasks masksOfWide(const char* p) {
  ByteMasks masks;
  const __m256i blank = _mm256_set1_epi8(' ');
  const __m256i dot = _mm256_set1_epi8('.');
  const __m256i bar = _mm256_set1_epi8('|');
  const __m256i lineFeed = _mm256_set1_epi8('\n');
  const __m256i belowZero = _mm256_set1_epi8('0' - 1);
  const __m256i aboveNine = _mm256_set1_epi8('9' + 1);
  for (std::size_t chunk = 0; chunk < kMaskedLine; chunk += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + chunk));
    masks.blank |= wideBits(_mm256_cmpeq_epi8(bytes, blank), chunk);
    masks.dot |= wideBits(_mm256_cmpeq_epi8(bytes, dot), chunk);
    masks.bar |= wideBits(_mm256_cmpeq_epi8(bytes, bar), chunk);
    masks.lineFeed |= wideBits(_mm256_cmpeq_epi8(bytes, lineFeed), chunk);
    masks.digit |= wideBits(
        _mm256_and_si256(_mm256_cmpgt_epi8(bytes, belowZero), _mm256_cmpgt_epi8(aboveNine, bytes)),
        chunk);
    masks.high |= wideBits(bytes, chunk);
  }
  return masks;
}

// Bits [0, n) set, n below 64.
constexpr std::uint64_t lowBits(std::size_t n) { return (std::uint64_t{1} << n) - 1; }

// The date's dashes, bits 4 and 7 of 2019-06-28.
constexpr std::uint64_t kDateDashes = 0b10010000;

// Where the fields of a plain line stand, found from its blanks and points alone; a line whose
// blanks and points match is plain when its bytes are (fitsShape) and its prices are in range.
struct LineShape {
  // The line's bytes; before the first shape is found, a size no line of the masks has.
  std::size_t size = kMaskedLine + 1;
  std::uint64_t blank = 0, dot = 0;
  std::uint64_t fields = 0;  // the bytes of the date and the five numbers
  std::uint64_t digits = 0;  // those that must be digits: all but the date's dashes and the points
  std::uint64_t beforeTail = 0;  // the bytes up to the end of the volume, where no bar may be
  std::size_t date = 0;          // the date's first byte
  std::size_t from[kNumbers] = {}, length[kNumbers] = {}, point[kNumbers] = {};
  std::size_t decimals[kNumbers] = {};
  bool longVolume = false;  // the volume has more than kExactDigits digits
  // For the wide reading of the four prices (prepareWideNumbers): each price's digits moved
  // into eight bytes (the point left out), their greatest digits, their powers of ten and
  // those powers' reciprocals.
  bool wideNumbers = false;
  alignas(32) std::uint8_t gather[4][16] = {};
  alignas(32) std::int32_t greatest[8] = {};
  alignas(32) double divisor[4] = {};
  alignas(32) double reciprocal[4] = {};
};

// The shape of a line of `size` bytes from its masks; false when no plain line has it.
bool findShape(const ByteMasks& masks, std::size_t size, LineShape& shape) {
  const std::uint64_t inLine = size == kMaskedLine ? ~std::uint64_t{0} : lowBits(size);
  const std::uint64_t word = ~masks.blank & inLine;
  const std::uint64_t wordStarts = word & ~(word << 1);
  const std::uint64_t wordEnds = word & ~(word >> 1);  // the last byte of each word
  std::uint64_t starts = wordStarts;
  std::uint64_t ends = wordEnds;
  // The end of the field before f1: f0's, or the line's start when it begins with a blank.
  std::size_t previousEnd = 0;
  if ((word & 1) != 0) {
    previousEnd = static_cast<std::size_t>(std::countr_zero(ends)) + 1;
    starts &= starts - 1;
    ends &= ends - 1;
  }
  std::size_t start[kNumbers + 1];
  std::size_t end[kNumbers + 1];
  for (std::size_t k = 0; k <= kNumbers; ++k) {
    if (starts == 0) return false;
    start[k] = static_cast<std::size_t>(std::countr_zero(starts));
    end[k] = static_cast<std::size_t>(std::countr_zero(ends)) + 1;
    starts &= starts - 1;
    ends &= ends - 1;
    const std::size_t run = start[k] - previousEnd;
    if (run == 0 || run > kLongestRun) return false;
    previousEnd = end[k];
  }
  // f1: the date.
  if (end[0] - start[0] != kDateLength || (masks.dot >> start[0] & lowBits(kDateLength)) != 0) {
    return false;
  }
  // f2 ... f6: a point neither first nor last in its field (nor in f0's).
  const std::uint64_t beforeTail =
      end[kNumbers] == kMaskedLine ? ~std::uint64_t{0} : lowBits(end[kNumbers]);
  if ((masks.dot & (wordStarts | wordEnds) & beforeTail) != 0) return false;
  shape.longVolume = false;
  for (std::size_t k = 0; k < kNumbers; ++k) {
    const std::size_t from = start[k + 1];
    const std::size_t length = end[k + 1] - from;
    const std::uint64_t points = masks.dot >> from & lowBits(length);
    if ((points & (points - 1)) != 0) return false;  // two points
    const std::size_t point =
        points == 0 ? length : static_cast<std::size_t>(std::countr_zero(points));
    if (length - (points != 0) > kExactDigits) {
      // Too many digits for the exact division: fast_float, for the volume only.
      if (k != kVolume - kOpen || length > kLongestNumber) return false;
      shape.longVolume = true;
    }
    shape.from[k] = from;
    shape.length[k] = length;
    shape.point[k] = point;
    shape.decimals[k] = points == 0 ? 0 : length - point - 1;
  }
  shape.size = size;
  shape.blank = masks.blank & inLine;
  shape.dot = masks.dot & inLine;
  shape.fields = word & beforeTail & ~lowBits(start[0]);
  shape.digits = shape.fields & ~shape.dot & ~(kDateDashes << start[0]);
  shape.beforeTail = beforeTail;
  shape.date = start[0];
  return true;
}

// A line of `size` bytes has the shape of an earlier one.
inline bool hasShape(const ByteMasks& masks, std::size_t size, const LineShape& shape) {
  const std::uint64_t inLine = lowBits(size);
  return size == shape.size && (masks.blank & inLine) == shape.blank &&
         (masks.dot & inLine) == shape.dot;
}

// The bytes at `begin`, with the masks `masks`, are those of a plain line of shape `shape`
// (prices apart): ASCII, digits where the shape has digits and nothing else there but its
// points and the date's dashes, no bar before the end of the volume, a date not starting with 0.
inline bool fitsShape(const char* begin, const ByteMasks& masks, const LineShape& shape) {
  const std::uint64_t inLine = shape.size == kMaskedLine ? ~std::uint64_t{0} : lowBits(shape.size);
  return (masks.high & inLine) == 0 && (masks.digit & shape.fields) == shape.digits &&
         (masks.bar & shape.beforeTail) == 0 && begin[shape.date + 4] == '-' &&
         begin[shape.date + 7] == '-' && begin[shape.date] != '0';
}

// The volume of a line of shape `shape`, mostly whole (no division); fast_float reads one
// of more than kExactDigits digits.
inline double readShapedVolume(const char* begin, const LineShape& shape) {
  constexpr std::size_t kVolumeNumber = kVolume - kOpen;
  const char* const from = begin + shape.from[kVolumeNumber];
  if (shape.longVolume) {
    double value = 0;
    fast_float::from_chars(from, from + shape.length[kVolumeNumber], value,
                           fast_float::chars_format::fixed);
    return value;
  }
  const auto digits = static_cast<double>(
      digitsOfNumber(from, shape.length[kVolumeNumber], shape.point[kVolumeNumber]));
  return shape.decimals[kVolumeNumber] == 0 ? digits
                                            : digits / kPowersOfTen[shape.decimals[kVolumeNumber]];
}

// The five numbers of a line of shape `shape`; false when a price is out of range.
inline bool readShapedNumbers(const char* begin, const LineShape& shape,
                              double (&values)[kNumbers]) {
  // The digits and powers of ten of the four prices, divided two at a time below.
  double digitValues[4];
  double divisors[4];
  for (std::size_t k = 0; k < 4; ++k) {
    const std::uint64_t digits =
        digitsOfNumber(begin + shape.from[k], shape.length[k], shape.point[k]);
    if (digits > kHighestPriceDigits[shape.decimals[k]]) return false;
    digitValues[k] = static_cast<double>(digits);
    divisors[k] = kPowersOfTen[shape.decimals[k]];
  }
  // Each lane's division is the correctly rounded quotient, as the scalar one is.
  _mm_storeu_pd(values, _mm_div_pd(_mm_loadu_pd(digitValues), _mm_loadu_pd(divisors)));
  _mm_storeu_pd(values + 2, _mm_div_pd(_mm_loadu_pd(digitValues + 2), _mm_loadu_pd(divisors + 2)));
  values[kVolume - kOpen] = readShapedVolume(begin, shape);
  return true;
}

// Prices of up to this many digits are read eight digits to a lane.
constexpr std::size_t kWideDigits = 8;

// Fills in the wide reading of a shape found by findShape; leaves wideNumbers false when a
// price has more than kWideDigits digits, or more decimals than base::fusedQuotient is
// checked for.
void prepareWideNumbers(LineShape& shape) {
  shape.wideNumbers = false;
  for (std::size_t k = 0; k < 4; ++k) {
    const std::size_t digits = shape.length[k] - (shape.point[k] != shape.length[k]);
    if (digits > kWideDigits || shape.decimals[k] > base::kFusedQuotientDecimals) return;
    // Digit j of the price goes to byte 8 - digits + j of its half of the lane (prices 0 and 2
    // in the low half, 1 and 3 in the high one); the other bytes are cleared (0x80).
    const std::size_t half = k % 2 == 0 ? 0 : 8;
    for (std::uint8_t& byte : shape.gather[k]) byte = 0x80;
    for (std::size_t j = 0; j < digits; ++j) {
      const std::size_t source = j < shape.point[k] ? j : j + 1;
      shape.gather[k][half + kWideDigits - digits + j] = static_cast<std::uint8_t>(source);
    }
    // Every price is within range when its digits are at most these; none of kWideDigits
    // digits reaches the 32-bit limit.
    const std::uint64_t greatest =
        std::min<std::uint64_t>(kHighestPriceDigits[shape.decimals[k]], 99'999'999);
    shape.greatest[k] = static_cast<std::int32_t>(greatest);
    shape.divisor[k] = kPowersOfTen[shape.decimals[k]];
    shape.reciprocal[k] = 1.0 / shape.divisor[k];
  }
  shape.wideNumbers = true;
}

// readShapedNumbers for a shape with wideNumbers: the four prices' digits gathered into two
// 16-byte lanes, each lane's two prices made from their digits by multiply-adds, the four
// quotients taken at once by base::fusedQuotient's steps (correctly rounded in the range the
// prices are checked to be in, as the division is).
__attribute__((target("avx2,fma"))) inline bool readWideShapedNumbers(const char* begin,
                                                                      const LineShape& shape,
                                                                      double (&values)[kNumbers]) {
  const __m128i zeros = _mm_set1_epi8('0');
  const auto gathered = [&](std::size_t k) __attribute__((target("avx2,fma"))) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + shape.from[k]));
    return _mm_shuffle_epi8(_mm_sub_epi8(bytes, zeros),
                            _mm_load_si128(reinterpret_cast<const __m128i*>(shape.gather[k])));
  };
  // Open and high in the low lane, low and close in the high one, eight digits each.
  const __m256i digits = _mm256_set_m128i(_mm_or_si128(gathered(2), gathered(3)),
                                          _mm_or_si128(gathered(0), gathered(1)));
  const __m256i pairs = _mm256_maddubs_epi16(digits, _mm256_set1_epi16(0x010A));
  const __m256i fours = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
  const __m256i eights =
      _mm256_madd_epi16(_mm256_packus_epi32(fours, fours), _mm256_set1_epi32(0x00012710));
  // Lanes 0, 1, 4, 5: open, high, low, close.
  const __m128i prices = _mm256_castsi256_si128(_mm256_permute4x64_epi64(eights, 0b00001000));
  const __m128i greatest = _mm_load_si128(reinterpret_cast<const __m128i*>(shape.greatest));
  if (_mm_movemask_epi8(_mm_cmpgt_epi32(prices, greatest)) != 0) return false;
  const __m256d digits4 = _mm256_cvtepi32_pd(prices);
  const __m256d reciprocals = _mm256_load_pd(shape.reciprocal);
  const __m256d product = _mm256_mul_pd(digits4, reciprocals);
  const __m256d remainder = _mm256_fnmadd_pd(product, _mm256_load_pd(shape.divisor), digits4);
  _mm256_storeu_pd(values, _mm256_fmadd_pd(remainder, reciprocals, product));
  values[kVolume - kOpen] = readShapedVolume(begin, shape);
  return true;
}

bool readMaskedLine(const char* begin, std::size_t size, PriceSeries& series, std::size_t row) {
  const ByteMasks masks = masksOf(begin);
  LineShape shape;
  double values[kNumbers];
  if (!findShape(masks, size, shape) || !fitsShape(begin, masks, shape) ||
      !readShapedNumbers(begin, shape, values)) {
    return false;
  }
  writeRow(std::string_view(begin + shape.date, kDateLength), values, series, row);
  return true;
}

// The run of lines of readPlainQuoteLines, with the masks of `Masks`.
template <ByteMasks (*Masks)(const char*), bool kWide>
[[gnu::always_inline]] inline PlainLines readMaskedLines(const char* text, std::size_t size,
                                                         std::size_t readable, PriceSeries& series,
                                                         std::size_t row, std::size_t rows) {
  PlainLines read;
  if (rows == 0) return read;
  RowCells cells(series, row);
  const char* p = text;
  const char* const end = text + size;
  const char* const readableEnd = text + readable;
  LineShape shape;
  CommonBarDateReader dates;
  while (read.lines < rows && static_cast<std::size_t>(readableEnd - p) >= kMaskedReadable) {
    const ByteMasks masks = Masks(p);
    if (masks.lineFeed == 0) break;  // a line of 64 bytes or more
    const auto lineFeed = static_cast<std::size_t>(std::countr_zero(masks.lineFeed));
    if (lineFeed >= static_cast<std::size_t>(end - p)) break;
    const std::size_t lineSize = lineFeed - (lineFeed != 0 && p[lineFeed - 1] == '\r');
    if (!hasShape(masks, lineSize, shape)) {
      if (!findShape(masks, lineSize, shape)) break;
      if constexpr (kWide) prepareWideNumbers(shape);
    }
    if (!fitsShape(p, masks, shape)) break;
    double values[kNumbers];
    if constexpr (kWide) {
      if (shape.wideNumbers ? !readWideShapedNumbers(p, shape, values)
                            : !readShapedNumbers(p, shape, values)) {
        break;
      }
    } else if (!readShapedNumbers(p, shape, values)) {
      break;
    }
    cells.write(read.lines, dates.read(std::string_view(p + shape.date, kDateLength)), values);
    ++read.lines;
    p += lineFeed + 1;
  }
  read.bytes = static_cast<std::size_t>(p - text);
  return read;
}

PlainLines readNarrowMaskedLines(const char* text, std::size_t size, std::size_t readable,
                                 PriceSeries& series, std::size_t row, std::size_t rows) {
  return readMaskedLines<masksOf, false>(text, size, readable, series, row, rows);
}

__attribute__((target("avx2,fma"))) PlainLines readWideMaskedLines(
    const char* text, std::size_t size, std::size_t readable, PriceSeries& series, std::size_t row,
    std::size_t rows) {
  return readMaskedLines<masksOfWide, true>(text, size, readable, series, row, rows);
}
#endif

}  // namespace

bool readPlainQuoteLine(std::string_view text, std::size_t readable, PriceSeries& series,
                        std::size_t row) {
  if (text.size() > kLongestPlainLine) return false;
#if defined(__SSE2__)
  if (text.size() <= kMaskedLine) {
    if (readable >= kMaskedReadable) return readMaskedLine(text.data(), text.size(), series, row);
    alignas(16) char copy[kMaskedReadable] = {};
    std::memcpy(copy, text.data(), text.size());
    return readMaskedLine(copy, text.size(), series, row);
  }
#endif
  if (readable >= text.size() + kPlainLineSlack) {
    return readLine(text.data(), text.data() + text.size(), series, row);
  }
  // Near the end of its buffer: a copy with room behind it, zeros (neither digits nor blanks).
  char copy[kLongestPlainLine + kPlainLineSlack] = {};
  std::memcpy(copy, text.data(), text.size());
  return readLine(copy, copy + text.size(), series, row);
}

ByteScan bestByteScan() {
#if defined(__SSE2__)
  static const ByteScan best = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")
                                   ? ByteScan::Wide
                                   : ByteScan::Narrow;
  return best;
#else
  return ByteScan::Narrow;
#endif
}

PlainLines readPlainQuoteLines(std::string_view text, std::size_t readable, PriceSeries& series,
                               std::size_t row, std::size_t rows, ByteScan scan) {
#if defined(__SSE2__)
  if (scan == ByteScan::Wide && bestByteScan() == ByteScan::Wide) {
    return readWideMaskedLines(text.data(), text.size(), readable, series, row, rows);
  }
  return readNarrowMaskedLines(text.data(), text.size(), readable, series, row, rows);
#else
  (void)text, (void)readable, (void)series, (void)row, (void)rows, (void)scan;
  return {};
#endif
}

}  // namespace quotes
