#pragma once

// The quick reading of the common line (quotes::readPlainQuoteLine) checked against the full
// line reader (quotes::readQuoteLine), line by line: a line the quick reading takes must give
// the full reader's row bit for bit, and a line it leaves must leave the row untouched. Each
// line is tried twice: read in place with the text after it in memory, and from a copy.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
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

// The rows and report of `text` read line by line, each line by QuoteParser::addLine (the quick
// reading of one line, else the full reader), as the loader reads a line it does not take in
// a run of plain lines.
inline quotes::PriceSeries readLineByLine(std::string_view text, quotes::LoadReport& report) {
  quotes::QuoteParser parser(text.size());
  const char* const end = text.data() + text.size();
  base::forEachLine(text, [&](std::string_view line) {
    parser.addLine(line, static_cast<std::size_t>(end - line.data()));
  });
  report = parser.report();
  return parser.finish();
}

// What differs between two loads of the same text, empty when nothing does.
inline std::vector<std::string> loadDifferences(const quotes::PriceSeries& a,
                                                const quotes::LoadReport& aReport,
                                                const quotes::PriceSeries& b,
                                                const quotes::LoadReport& bReport) {
  std::vector<std::string> differences;
  if (a.rows() != b.rows() || a.columns() != b.columns()) {
    differences.push_back("rows " + std::to_string(a.rows()) + " against " +
                          std::to_string(b.rows()));
    return differences;
  }
  for (std::size_t row = 0; row < a.rows() && differences.size() < 5; ++row) {
    for (std::size_t column = 0; column < a.columns(); ++column) {
      if (!sameBits(a(column, row), b(column, row))) {
        differences.push_back("row " + std::to_string(row) + " column " + std::to_string(column));
        break;
      }
    }
  }
  if (aReport.linesRead != bReport.linesRead || aReport.accepted != bReport.accepted ||
      aReport.skipped != bReport.skipped || aReport.byReason != bReport.byReason ||
      aReport.firstSkips.size() != bReport.firstSkips.size()) {
    differences.emplace_back("reports differ");
  } else {
    for (std::size_t k = 0; k < aReport.firstSkips.size(); ++k) {
      const auto& x = aReport.firstSkips[k];
      const auto& y = bReport.firstSkips[k];
      if (x.lineNumber != y.lineNumber || x.reason != y.reason || x.text != y.text) {
        differences.push_back("skip " + std::to_string(k) + " differs");
      }
    }
  }
  return differences;
}

// `text` read as the loader reads it, in runs of plain lines (with each byte scan this
// processor has), against the same text read line by line: the same rows bit for bit and the
// same report.
inline std::vector<std::string> compareRunReading(std::string_view text) {
  quotes::LoadReport lineReport;
  const quotes::PriceSeries byLine = readLineByLine(text, lineReport);
  std::vector<std::string> failures;
  for (const quotes::ByteScan scan : {quotes::ByteScan::Narrow, quotes::ByteScan::Wide}) {
    if (scan == quotes::ByteScan::Wide && quotes::bestByteScan() != quotes::ByteScan::Wide)
      continue;
    quotes::LoadReport runReport;
    const quotes::PriceSeries inRuns = quotes::parseQuoteText(text, runReport, scan);
    const std::string name = scan == quotes::ByteScan::Wide ? "wide: " : "narrow: ";
    for (const std::string& difference : loadDifferences(inRuns, runReport, byLine, lineReport))
      failures.push_back(name + difference);
  }
  return failures;
}

}  // namespace testing_support
