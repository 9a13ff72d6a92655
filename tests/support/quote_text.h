#pragma once

// Quote file text for tests, as the quotation software exports it: a header line, then one data
// line per bar, " date open high low close volume", each line ended by CR LF or LF.

#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>

namespace testing_support {

enum class LineEnd { CrLf, Lf };

inline std::string_view lineEndText(LineEnd end) { return end == LineEnd::CrLf ? "\r\n" : "\n"; }

// The export's header line, without its line end: in UTF-8, and the same text in GB18030 bytes.
inline constexpr std::string_view kQuoteHeader = " 日期 开盘 最高 最低 收盘 成交量";
inline constexpr std::string_view kQuoteHeaderGb18030 =
    " \xC8\xD5\xC6\xDA \xBF\xAA\xC5\xCC \xD7\xEE\xB8\xDF \xD7\xEE\xB5\xCD \xCA\xD5\xC5\xCC "
    "\xB3\xC9\xBD\xBB\xC1\xBF";

// The header line with its line end.
inline std::string quoteHeader(LineEnd end = LineEnd::CrLf) {
  return std::string(kQuoteHeader) + std::string(lineEndText(end));
}

// One bar's fields as they stand in the file.
struct QuoteBar {
  std::string date, open, high, low, close, volume;
};

// A data line, without its line end: a blank (the empty first field), then the six fields,
// one blank apart.
inline std::string quoteLine(const QuoteBar& bar) {
  std::string line;
  for (const std::string* field :
       {&bar.date, &bar.open, &bar.high, &bar.low, &bar.close, &bar.volume})
    (line += ' ') += *field;
  return line;
}

// Data lines of the given bars, each with its line end.
inline std::string quoteLines(std::initializer_list<QuoteBar> bars, LineEnd end = LineEnd::CrLf) {
  std::string text;
  for (const QuoteBar& bar : bars) (text += quoteLine(bar)) += lineEndText(end);
  return text;
}

// `count` data lines, bar i being `barAt(i)`, each with its line end.
template <class BarAt>
std::string quoteLines(std::size_t count, BarAt barAt, LineEnd end = LineEnd::CrLf) {
  std::string text;
  text.reserve(count * 40);
  for (std::size_t i = 0; i < count; ++i) (text += quoteLine(barAt(i))) += lineEndText(end);
  return text;
}

// The shortest text that reads back as `value` ("10.5", "1000", "3700.25").
inline std::string numberText(double value) {
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

// `value` with a fixed number of decimals ("9.80" for two).
inline std::string fixedText(double value, int decimals) {
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return std::string(buffer, static_cast<std::size_t>(length));
}

// The date `daysAfter` days after `first`, as "yyyy-mm-dd".
inline std::string dateText(std::chrono::year_month_day first, long daysAfter = 0) {
  const std::chrono::year_month_day day{std::chrono::sys_days{first} +
                                        std::chrono::days{daysAfter}};
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  return buffer;
}

// The time `minutesAfter` minutes after `first`, as "yyyy-mm-dd-hh:mm" (an intraday bar's date).
inline std::string minuteText(std::chrono::sys_time<std::chrono::minutes> first,
                              long minutesAfter) {
  const auto at = first + std::chrono::minutes{minutesAfter};
  const auto day = std::chrono::floor<std::chrono::days>(at);
  const std::chrono::hh_mm_ss<std::chrono::minutes> time{at - day};
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "-%02d:%02d", static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()));
  return dateText(std::chrono::year_month_day{day}) + buffer;
}

// The first day of risingDailyBars unless told: 2019-01-01.
inline constexpr std::chrono::year_month_day kFirstDailyBar{
    std::chrono::year{2019}, std::chrono::January, std::chrono::day{1}};

// A header line and `count` daily bars from `firstDay` on, closes rising by 1 from `firstClose`:
// bar i has close c = firstClose + i, open c - 0.5, high c + 1, low c - 1 and volume 1000 + i.
inline std::string risingDailyBars(std::size_t count, double firstClose = 10.0,
                                   std::chrono::year_month_day firstDay = kFirstDailyBar,
                                   LineEnd end = LineEnd::CrLf) {
  const auto barAt = [&](std::size_t i) {
    const double close = firstClose + static_cast<double>(i);
    return QuoteBar{dateText(firstDay, static_cast<long>(i)),
                    numberText(close - 0.5),
                    numberText(close + 1),
                    numberText(close - 1),
                    numberText(close),
                    std::to_string(1000 + i)};
  };
  return quoteHeader(end) + quoteLines(count, barAt, end);
}

// `count` data lines all on 2019-06-28 with prices 1 2 3 4, their volumes numbering them from
// `firstVolume` on: lines that fill a table whatever their values.
inline std::string numberedLines(std::size_t firstVolume, std::size_t count,
                                 LineEnd end = LineEnd::CrLf) {
  const auto barAt = [&](std::size_t i) {
    return QuoteBar{"2019-06-28", "1", "2", "3", "4", std::to_string(firstVolume + i)};
  };
  return quoteLines(count, barAt, end);
}

}  // namespace testing_support
