#pragma once

// Generated quote files: the longest one the window loads, a header line and 100000 daily bars
// (100001 lines, about 6.5 MB), and files of any length like it.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <random>
#include <string>

#include "base/date.h"
#include "quotes/quote_file.h"

namespace bench {

// A header line and `bars` daily bars from 1800-01-02 on, a random walk of closes seeded by
// `seed`, CR LF line ends. Byte-identical on every call with the same arguments.
inline std::string quoteFileText(std::size_t bars, unsigned seed = 19900102u) {
  std::string text = " 日期 开盘 最高 最低 收盘 成交量\r\n";
  text.reserve(bars * 70);
  std::mt19937 engine(seed);
  std::normal_distribution<double> step(0.0, 0.015);
  std::uniform_real_distribution<double> spread(0.0, 0.02);
  const double firstDay = *base::serialDay(1800, 1, 2);
  double close = 3000;
  char line[160];
  for (std::size_t k = 0; k < bars; ++k) {
    const double open = close;
    close = std::max(1.0, close * (1.0 + step(engine)));
    const base::DateParts day = base::dateParts(firstDay + static_cast<double>(k));
    std::snprintf(line, sizeof line, " %04d-%02d-%02d %.2f %.2f %.2f %.2f %.0f\r\n", day.year,
                  day.month, day.day, open, std::max(open, close) * (1 + spread(engine)),
                  std::min(open, close) * (1 - spread(engine)), close,
                  1e6 * (1 + 10 * spread(engine)));
    text += line;
  }
  return text;
}

inline std::string longQuoteFileText() { return quoteFileText(quotes::kPriceSeriesCapacity - 1); }

}  // namespace bench
