#pragma once

// The quick reading of the common line (quotes::readPlainQuoteLine) checked against the full
// line reader (quotes::readQuoteLine), line by line: a line the quick reading takes must give
// the full reader's row bit for bit, and a line it leaves must leave the row untouched. Each
// line is tried twice: read in place with the text after it in memory, and from a copy.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/cell.h"
#include "base/text_decoding.h"
#include "quotes/plain_quote_line.h"
#include "quotes/quote_file.h"
#include "quotes/quote_line.h"

namespace testing_support {

struct QuickLineComparison {
  std::size_t taken = 0;              // lines the quick reading took (in place and from a copy)
  std::vector<std::string> failures;  // what went wrong, one text per line
};

inline bool sameBits(const base::Cell& a, const base::Cell& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return std::bit_cast<std::uint64_t>(*a) == std::bit_cast<std::uint64_t>(*b);
}

// A value no reader makes, to see that a line the quick reading leaves writes nothing.
inline constexpr double kUntouched = -123456.75;

// Compares the readers on `line` (without its line end), read with `readable` bytes from its
// start (the line and what follows it).
inline void compareQuickReading(std::string_view line, std::size_t readable,
                                QuickLineComparison& result) {
  if (line.size() <= 10 || line.size() > quotes::kLongestLine) return;
  quotes::PriceSeries quick(quotes::kPriceColumns, 1);
  for (std::size_t column = 0; column < quotes::kPriceColumns; ++column)
    quick(column, 0) = kUntouched;
  const bool taken = quotes::readPlainQuoteLine(line, readable, quick, 0);
  if (!taken) {
    for (std::size_t column = 0; column < quotes::kPriceColumns; ++column) {
      if (!sameBits(quick(column, 0), kUntouched)) {
        result.failures.push_back("left but written: [" + std::string(line) + "]");
        return;
      }
    }
    return;
  }
  ++result.taken;
  if (!base::isAscii(line)) {
    result.failures.push_back("taken but not ASCII: [" + std::string(line) + "]");
    return;
  }
  quotes::PriceSeries full(quotes::kPriceColumns, 1);
  std::string buffer;
  if (quotes::readQuoteLine(line, buffer, full, 0) != quotes::LineVerdict::Accepted) {
    result.failures.push_back("taken but not a bar: [" + std::string(line) + "]");
    return;
  }
  for (std::size_t column = 0; column < quotes::kPriceColumns; ++column) {
    if (!sameBits(quick(column, 0), full(column, 0))) {
      result.failures.push_back("column " + std::to_string(column) + " differs: [" +
                                std::string(line) + "]");
      return;
    }
  }
}

// Every line of `text` as QuoteParser is given it (line feeds cut, CR before them dropped),
// in place and from a copy.
inline QuickLineComparison compareQuickReadingOfText(std::string_view text) {
  QuickLineComparison result;
  const char* const end = text.data() + text.size();
  base::forEachLine(text, [&](std::string_view line) {
    compareQuickReading(line, static_cast<std::size_t>(end - line.data()), result);
    compareQuickReading(line, line.size(), result);
  });
  return result;
}

}  // namespace testing_support
