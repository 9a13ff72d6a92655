// The quote file loader on arbitrary bytes: parseQuoteText on the buffer and loadQuoteFile on
// the same bytes written to a file must agree, keep within the capacity, give no more rows
// than lines, report every line, and hold only finite numbers or empty cells. Every line the
// quick reading of the common line takes must give the full line reader's row bit for bit,
// and every line it leaves must leave the row untouched. Read in runs of plain lines (with
// each byte scan the processor has), the text must give the rows and report it gives read line
// by line.

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/text_decoding.h"
#include "fuzz_support.h"
#include "quotes/quote_file.h"
#include "support/quick_line_check.h"

namespace {

// One file per process, rewritten for every input.
const std::string& scratchFile() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvel-fuzz-quote-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) std::abort();
    ::close(fd);
    std::atexit([] { ::unlink(scratchFile().c_str()); });
    return pattern;
  }();
  return path;
}

bool sameCell(const base::Cell& a, const base::Cell& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  // Bit for bit: -0 and 0 differ here too.
  return std::signbit(*a) == std::signbit(*b) && (*a == *b || (std::isnan(*a) && std::isnan(*b)));
}

void checkReport(const quotes::LoadReport& report, std::size_t rows, std::size_t lines) {
  FUZZ_CHECK(report.accepted == rows);
  FUZZ_CHECK(report.linesRead == report.accepted + report.skipped);
  FUZZ_CHECK(report.linesRead == lines);
  std::size_t byReason = 0;
  for (const std::size_t count : report.byReason) byReason += count;
  FUZZ_CHECK(byReason == report.skipped);
  FUZZ_CHECK(report.firstSkips.size() <= quotes::kReportedSkips);
  FUZZ_CHECK(report.firstSkips.size() <= report.skipped);
  std::size_t previous = 0;
  for (const auto& skip : report.firstSkips) {
    FUZZ_CHECK(skip.lineNumber > previous && skip.lineNumber <= report.linesRead);
    previous = skip.lineNumber;
    FUZZ_CHECK(base::isValidUtf8(skip.text));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::asText(data, size);
  const std::size_t lines = base::splitLines(bytes).size();

  const testing_support::QuickLineComparison quick =
      testing_support::compareQuickReadingOfText(bytes);
  if (!quick.failures.empty()) std::fprintf(stderr, "%s\n", quick.failures.front().c_str());
  FUZZ_CHECK(quick.failures.empty());
  const std::vector<std::string> runs = testing_support::compareRunReading(bytes);
  if (!runs.empty()) std::fprintf(stderr, "%s\n", runs.front().c_str());
  FUZZ_CHECK(runs.empty());

  quotes::LoadReport report;
  const quotes::PriceSeries series = quotes::parseQuoteText(bytes, report);
  const std::size_t rows = series.rows();

  FUZZ_CHECK(series.columns() == quotes::kPriceColumns);
  FUZZ_CHECK(rows <= quotes::kPriceSeriesCapacity);
  FUZZ_CHECK(rows <= lines);
  checkReport(report, rows, lines);
  for (std::size_t column = 0; column < quotes::kPriceColumns; ++column) {
    for (std::size_t row = 0; row < rows; ++row) {
      const base::Cell& cell = series(column, row);
      FUZZ_CHECK(!cell || std::isfinite(*cell));
    }
  }

  {
    std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
  }
  const quotes::LoadResult load = quotes::loadQuoteFile(scratchFile());
  FUZZ_CHECK(load.status() == quotes::LoadStatus::Ok);
  FUZZ_CHECK(load.value().series.rows() == rows);
  FUZZ_CHECK(load.value().report.linesRead == report.linesRead);
  FUZZ_CHECK(load.value().report.accepted == report.accepted);
  FUZZ_CHECK(load.value().report.byReason == report.byReason);
  FUZZ_CHECK(load.value().report.firstSkips.size() == report.firstSkips.size());
  for (std::size_t i = 0; i < report.firstSkips.size(); ++i) {
    FUZZ_CHECK(load.value().report.firstSkips[i].lineNumber == report.firstSkips[i].lineNumber);
    FUZZ_CHECK(load.value().report.firstSkips[i].reason == report.firstSkips[i].reason);
    FUZZ_CHECK(load.value().report.firstSkips[i].text == report.firstSkips[i].text);
  }
  for (std::size_t column = 0; column < quotes::kPriceColumns; ++column) {
    for (std::size_t row = 0; row < rows; ++row) {
      FUZZ_CHECK(sameCell(load.value().series(column, row), series(column, row)));
    }
  }

  // The same file read into the table of the previous input, as the window reloads: the same
  // rows, whatever that table held.
  static quotes::PriceSeries earlier;
  quotes::LoadResult reused = quotes::loadQuoteFile(scratchFile(), std::move(earlier));
  FUZZ_CHECK(reused.status() == quotes::LoadStatus::Ok);
  FUZZ_CHECK(reused.value().series.rows() == rows &&
             reused.value().series.columns() == quotes::kPriceColumns);
  for (std::size_t column = 0; column < quotes::kPriceColumns; ++column) {
    for (std::size_t row = 0; row < rows; ++row) {
      FUZZ_CHECK(sameCell(reused.value().series(column, row), series(column, row)));
    }
  }
  earlier = std::move(reused.value().series);
  return 0;
}
