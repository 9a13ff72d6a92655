#pragma once

// The longest quote file the window loads: a header line and 100000 daily bars (100001 lines,
// about 6.5 MB), a seeded random walk of closes, CR LF line ends. Byte-identical on every call.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <random>
#include <string>

#include "base/date.h"
#include "quotes/quote_file.h"

namespace bench {

inline std::string longQuoteFileText() {
  std::string text = " 日期 开盘 最高 最低 收盘 成交量\r\n";
  text.reserve(7'000'000);
  std::mt19937 engine(19900102u);
  std::normal_distribution<double> step(0.0, 0.015);
  std::uniform_real_distribution<double> spread(0.0, 0.02);
  const double firstDay = *base::serialDay(1800, 1, 2);
  double close = 3000;
  char line[160];
  for (std::size_t k = 0; k + 1 < quotes::kPriceSeriesCapacity; ++k) {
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

}  // namespace bench
