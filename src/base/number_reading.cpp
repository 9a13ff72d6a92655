#include "base/number_reading.h"

#include <charconv>
#include <string>
#include <system_error>

namespace base {

namespace {

constexpr bool isSkipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// For a number std::from_chars found out of range: true when it is too large (rather than
// too small). `text` holds only the number's own characters, without blanks or "+".
bool isTooLarge(std::string_view text) {
  // Decimal position of the first significant digit (> 0 in the integer part), plus the
  // exponent, tells the magnitude well enough: out of range is far from 1 either way.
  long long position = 0;
  bool significant = false;
  bool point = false;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  for (; i < text.size() && (isDigit(text[i]) || text[i] == '.'); ++i) {
    if (text[i] == '.') {
      point = true;
      continue;
    }
    if (text[i] != '0') significant = true;
    if (!point && significant) ++position;
    if (point && !significant) --position;
  }
  if (!significant) return false;
  long long exponent = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      negative = text[i] == '-';
      ++i;
    }
    for (; i < text.size() && isDigit(text[i]); ++i) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
    }
  }
  return position + (negative ? -exponent : exponent) > 0;
}

Cell convert(std::string_view number) {
  double value = 0.0;
  const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    if (isTooLarge(number)) return std::nullopt;
    return number.front() == '-' ? -0.0 : 0.0;
  }
  if (result.ec != std::errc()) return 0.0;
  return value;
}

// Blanks inside the number (or a "+"): gathers the number's own characters first.
[[gnu::noinline]] Cell convertGathered(const char* start, const char* end) {
  char buffer[128];
  std::string longNumber;
  const auto length = static_cast<std::size_t>(end - start);
  char* out = buffer;
  if (length > sizeof buffer) {
    longNumber.resize(length);
    out = longNumber.data();
  }
  std::size_t size = 0;
  for (const char* q = start; q != end; ++q) {
    if (isSkipped(*q) || (*q == '+' && q == start)) continue;
    out[size++] = *q;
  }
  return convert(std::string_view(out, size));
}

// The general reading, for numbers with blanks inside or a "+".
Cell readNumberWithBlanks(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  auto skipBlanks = [&] {
    const char* const before = p;
    while (p != end && isSkipped(*p)) ++p;
    return p != before;
  };

  // First pass over the text: find where the number ends and whether it can be converted
  // in place (no blanks inside, no "+").
  skipBlanks();
  const char* const start = p;
  bool inPlace = true;
  if (p != end && (*p == '+' || *p == '-')) {
    if (*p == '+') inPlace = false;
    ++p;
  }
  bool seenDigit = false;
  bool seenPoint = false;
  const char* numberEnd = p;
  bool blanks = false;  // blanks skipped since the last character taken into the number
  for (;;) {
    blanks = skipBlanks();
    if (p == end) break;
    if (isDigit(*p)) {
      seenDigit = true;
    } else if (*p == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
    inPlace = inPlace && !blanks;
    ++p;
    numberEnd = p;
  }
  if (!seenDigit) return 0.0;

  // The exponent counts only when digits follow the e (after an optional sign).
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    blanks |= skipBlanks();
    if (p != end && (*p == '+' || *p == '-')) ++p;
    for (;;) {
      blanks |= skipBlanks();
      if (p == end || !isDigit(*p)) break;
      ++p;
      numberEnd = p;
      inPlace = inPlace && !blanks;
    }
  }

  if (inPlace) return convert(std::string_view(start, static_cast<std::size_t>(numberEnd - start)));

  return convertGathered(start, numberEnd);
}

}  // namespace

Cell readNumber(std::string_view text) {
  // Fast path: std::from_chars straight on the text for the common form
  // [-]digits[.digits][e[sign]digits]. When blanks continue the number, or a "+" leads,
  // the general reading takes over.
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end && isSkipped(*p)) ++p;
  const char* const start = p;
  const char* const afterSign = p != end && *p == '-' ? p + 1 : p;
  if (afterSign == end || !(isDigit(*afterSign) || *afterSign == '.')) {
    return readNumberWithBlanks(text);
  }
  double value = 0.0;
  const auto result = std::from_chars(start, end, value);
  if (result.ec == std::errc::invalid_argument) return readNumberWithBlanks(text);
  const char* stop = result.ptr;
  if (stop != end) {
    if (isSkipped(*stop)) {
      while (stop != end && isSkipped(*stop)) ++stop;
      if (stop != end && (isDigit(*stop) || *stop == '.' || *stop == 'e' || *stop == 'E')) {
        return readNumberWithBlanks(text);
      }
    } else if (*stop == 'e' || *stop == 'E') {
      // An exponent from_chars did not take: blanks may stand inside it.
      const char* q = stop + 1;
      if (q != end && (*q == '+' || *q == '-')) ++q;
      if (q != end && isSkipped(*q)) return readNumberWithBlanks(text);
    }
  }
  if (result.ec == std::errc::result_out_of_range) {
    return convert(std::string_view(start, static_cast<std::size_t>(result.ptr - start)));
  }
  return value;
}

double readNumberOr0(std::string_view text) { return valueOr0(readNumber(text)); }

}  // namespace base
