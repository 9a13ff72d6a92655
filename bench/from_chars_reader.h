#pragma once

// The peer the loader is measured against: a plain reader of the same files written the usual
// way. It reads the whole file, cuts lines at line feeds (memchr), takes the blank-separated
// words of each line, and reads the date's parts and the five numbers with std::from_chars into
// a vector of bars. It knows none of the loader's rules (no repairs, no empty fields, no
// decoding): it is what a reader of only the common line costs.
#include <charconv>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "read_whole_file.h"

namespace bench {

struct PeerBar {
  int year, month, day;
  double open, high, low, close, volume;
};

// The bars of `text`: every line of at least seven blank-separated words whose second word is
// a date y-m-d and whose next five read as numbers; `bars` is cleared first.
inline void readBarsWithFromChars(std::string_view text, std::vector<PeerBar>& bars) {
  bars.clear();
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', end - p));
    if (lineEnd == nullptr) lineEnd = end;
    // A line that starts with a blank has no first word: its date is the first word read.
    const std::size_t first = p < lineEnd && *p == ' ' ? 0 : 1;
    std::string_view words[7];
    std::size_t count = 0;
    const char* q = p;
    while (count < first + 6) {
      while (q < lineEnd && (*q == ' ' || *q == '\t' || *q == '\r')) ++q;
      if (q == lineEnd) break;
      const char* const start = q;
      while (q < lineEnd && *q != ' ' && *q != '\t' && *q != '\r') ++q;
      words[count++] = std::string_view(start, static_cast<std::size_t>(q - start));
    }
    p = lineEnd + 1;
    if (count < first + 6) continue;
    PeerBar bar{};
    const std::string_view date = words[first];
    const char* const dateEnd = date.data() + date.size();
    auto part = std::from_chars(date.data(), dateEnd, bar.year);
    if (part.ec != std::errc() || part.ptr == dateEnd) continue;
    part = std::from_chars(part.ptr + 1, dateEnd, bar.month);
    if (part.ec != std::errc() || part.ptr == dateEnd) continue;
    part = std::from_chars(part.ptr + 1, dateEnd, bar.day);
    if (part.ec != std::errc()) continue;
    double* const numbers[5] = {&bar.open, &bar.high, &bar.low, &bar.close, &bar.volume};
    bool ok = true;
    for (std::size_t k = 0; k < 5 && ok; ++k) {
      const std::string_view word = words[first + 1 + k];
      ok = std::from_chars(word.data(), word.data() + word.size(), *numbers[k]).ec == std::errc();
    }
    if (ok) bars.push_back(bar);
  }
}

}  // namespace bench
