// Reading a full quote file (100001 bars, about 6.5 MB): from memory, from a file, and the
// floor any line-based reader has to pay, a memchr count of the line feeds.
//
//   quote_file_bench [--quotes FILE] [BENCHMARK OPTIONS...]
//
// With --quotes the benchmarks read FILE (a peer's test file, say) in place of the generated
// text; each load must give as many rows as the first reading of FILE did.
//
// BM_ParseFromMemoryNarrowScan reads the text as a processor without AVX2 and FMA does.
//
// BM_Lines*/N load files of N lines (a header line and N - 1 bars) side by side with their
// peer and floor, each reporting ns_per_line:
//   BM_LinesLoad         loadQuoteFile into fresh storage (a new table every load)
//   BM_LinesLoadReused   loadQuoteFile into the table of the previous load
//   BM_LinesFromChars    the peer: the whole file read, lines and words cut, std::from_chars
//                        (bench/from_chars_reader.h), into a new vector every time
//   BM_LinesFromCharsReused  the same into the vector of the previous read
//   BM_LinesMemchr       the floor: the whole file read, its line feeds counted with memchr
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "from_chars_reader.h"
#include "long_quote_file.h"
#include "quotes/quote_file.h"

namespace {

// " 2019-06-28 3414.52 3474.92 3414.52 3473.07 375555000" with dates and prices that vary
// from line to line, CR LF line ends.
std::string makeQuoteText() {
  std::string text;
  // Each line below comes to 55 bytes, under the 70 or so reserved per line, so appending does not
  // reallocate.
  text.reserve(7'000'000);
  // A linear congruential generator with a fixed seed, so runs of the program time the same text.
  // Unsigned overflow wraps by definition. The shift drops the lowest bits, which repeat with
  // short periods, and leaves values from 0 to 65535.
  unsigned state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (state >> 8) & 0xFFFFu;
  };
  char line[128];
  for (std::size_t i = 0; i < quotes::kPriceSeriesCapacity; ++i) {
    // 3000 rows make a year and 250 a month, and days stay within 1 to 28, so each date exists in
    // the calendar. Dates repeat and are not in ascending order: row 28 is 1990-01-01 again, and
    // row 250 is 1990-02-27.
    const int year = 1990 + static_cast<int>(i / 3000);
    const int month = 1 + static_cast<int>(i / 250 % 12);
    const int dayOfMonth = 1 + static_cast<int>(i % 28);
    // Prices are whole hundredths: 341452 prints as 3414.52. `open` is at least 200000 and `low`
    // at most 5999 below it, so the unsigned subtraction cannot wrap.
    const unsigned base = 2000 + next() % 2000;
    const unsigned open = base * 100 + next() % 100;
    const unsigned high = open + next() % 6000;
    const unsigned low = open - next() % 6000;
    // The + 1 lets the close reach the high and keeps the divisor from being zero when high equals
    // low.
    const unsigned close = low + next() % (high - low + 1);
    const unsigned long volume = 100000000ul + next() * 4000ul + next();
    // %02u keeps the leading zero of the hundredths: 341405 has to print as 3414.05, not 3414.5.
    const int length =
        std::snprintf(line, sizeof line, " %04d-%02d-%02d %u.%02u %u.%02u %u.%02u %u.%02u %lu\r\n",
                      year, month, dayOfMonth, open / 100, open % 100, high / 100, high % 100,
                      low / 100, low % 100, close / 100, close % 100, volume);
    text.append(line, static_cast<std::size_t>(length));
  }
  return text;
}

// --quotes FILE, empty when not given.
std::string& givenQuotesFile() {
  static std::string path;
  return path;
}

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string& quoteText() {
  static const std::string text =
      givenQuotesFile().empty() ? makeQuoteText() : readWhole(givenQuotesFile());
  return text;
}

// The rows a load of the text gives: every bar of the generated text.
std::size_t expectedRows() {
  static const std::size_t rows = quotes::parseQuoteText(quoteText()).rows();
  return rows;
}

// The text written once to a file that is removed at exit.
const std::string& quoteFilePath() {
  static const std::string path = [] {
    if (!givenQuotesFile().empty()) return givenQuotesFile();
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    std::string file = pattern + "/999999.txt";
    std::ofstream out(file, std::ios::binary);
    out.write(quoteText().data(), static_cast<std::streamsize>(quoteText().size()));
    out.close();
    static const std::string directory = pattern;
    std::atexit([] { std::filesystem::remove_all(directory); });
    return file;
  }();
  return path;
}

void BM_ParseFromMemory(benchmark::State& state) {
  const std::string& text = quoteText();
  for (auto _ : state) {
    quotes::PriceSeries series = quotes::parseQuoteText(text);
    if (series.rows() != expectedRows()) state.SkipWithError("rows missing");
    benchmark::DoNotOptimize(series);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseFromMemory)->Unit(benchmark::kMillisecond);

// The same text read with the 16-byte scan only, as on a processor without AVX2 and FMA.
void BM_ParseFromMemoryNarrowScan(benchmark::State& state) {
  const std::string& text = quoteText();
  for (auto _ : state) {
    quotes::LoadReport report;
    quotes::PriceSeries series = quotes::parseQuoteText(text, report, quotes::ByteScan::Narrow);
    if (series.rows() != expectedRows()) state.SkipWithError("rows missing");
    benchmark::DoNotOptimize(series);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseFromMemoryNarrowScan)->Unit(benchmark::kMillisecond);

void BM_LoadFromFile(benchmark::State& state) {
  const std::string& path = quoteFilePath();
  for (auto _ : state) {
    quotes::LoadResult load = quotes::loadQuoteFile(path);
    if (load.value().series.rows() != expectedRows()) state.SkipWithError("rows missing");
    benchmark::DoNotOptimize(load);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * quoteText().size()));
}
BENCHMARK(BM_LoadFromFile)->Unit(benchmark::kMillisecond);

// The peer on the same file (bench/from_chars_reader.h), into a new vector every time.
void BM_FromCharsFromFile(benchmark::State& state) {
  const std::string& path = quoteFilePath();
  for (auto _ : state) {
    std::string bytes;
    std::vector<bench::PeerBar> bars;
    if (!bench::readWholeFile(path, bytes)) state.SkipWithError("cannot read");
    bench::readBarsWithFromChars(bytes, bars);
    benchmark::DoNotOptimize(bars.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * quoteText().size()));
}
BENCHMARK(BM_FromCharsFromFile)->Unit(benchmark::kMillisecond);

// A short file: the first 250 bars (a year of trading days), read from a file.
void BM_LoadShortFile(benchmark::State& state) {
  static const std::string text = [] {
    std::size_t end = 0;
    for (int line = 0; line < 250; ++line) end = quoteText().find('\n', end) + 1;
    return quoteText().substr(0, end);
  }();
  static const std::size_t rows = quotes::parseQuoteText(text).rows();
  static const std::string path = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quorvel-bench-short-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    static const std::string directory = pattern;
    std::atexit([] { std::filesystem::remove_all(directory); });
    std::string file = pattern + "/999999.txt";
    std::ofstream out(file, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return file;
  }();
  for (auto _ : state) {
    quotes::LoadResult load = quotes::loadQuoteFile(path);
    if (load.value().series.rows() != rows) state.SkipWithError("rows missing");
    benchmark::DoNotOptimize(load);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadShortFile)->Unit(benchmark::kMicrosecond);

// The fixed part of every load: a parser with room for the table at full capacity.
void BM_AllocatePriceSeries(benchmark::State& state) {
  for (auto _ : state) {
    quotes::QuoteParser parser;
    benchmark::DoNotOptimize(parser);
  }
  // No text is read here; the full text's size is counted so that the rate can be set beside
  // BM_LoadFromFile's.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * quoteText().size()));
}
BENCHMARK(BM_AllocatePriceSeries)->Unit(benchmark::kMillisecond);

void BM_CountNewlinesMemchr(benchmark::State& state) {
  const std::string& text = quoteText();
  for (auto _ : state) {
    std::size_t lines = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    // The text ends in a line feed, so `p` finally equals `end`; memchr over zero bytes returns
    // null and ends the loop.
    while (const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
      ++lines;
      p = static_cast<const char*>(found) + 1;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CountNewlinesMemchr)->Unit(benchmark::kMillisecond);

// A generated file of `lines` lines, written once, removed at exit.
const std::string& linesFilePath(std::size_t lines) {
  static std::vector<std::pair<std::size_t, std::string>> paths;
  for (const auto& [count, path] : paths) {
    if (count == lines) return path;
  }
  std::string pattern =
      (std::filesystem::temp_directory_path() / "quorvel-bench-lines-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  static std::vector<std::string> directories;
  if (directories.empty()) {
    std::atexit([] {
      for (const std::string& directory : directories) std::filesystem::remove_all(directory);
    });
  }
  directories.push_back(pattern);
  const std::string file = pattern + "/600000.txt";
  const std::string text = bench::quoteFileText(lines - 1);
  std::ofstream out(file, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) throw std::runtime_error("cannot write " + file);
  paths.emplace_back(lines, file);
  return paths.back().second;
}

void countLines(benchmark::State& state, std::size_t lines) {
  state.counters["ns_per_line"] = benchmark::Counter(
      static_cast<double>(lines) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LinesLoad(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  const std::string& path = linesFilePath(lines);
  for (auto _ : state) {
    quotes::LoadResult load = quotes::loadQuoteFile(path);
    if (load.value().series.rows() != lines - 1) state.SkipWithError("rows missing");
    benchmark::DoNotOptimize(load);
  }
  countLines(state, lines);
}
BENCHMARK(BM_LinesLoad)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_LinesLoadReused(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  const std::string& path = linesFilePath(lines);
  quotes::PriceSeries storage = quotes::loadQuoteFile(path).value().series;
  for (auto _ : state) {
    quotes::LoadResult load = quotes::loadQuoteFile(path, std::move(storage));
    if (load.value().series.rows() != lines - 1) state.SkipWithError("rows missing");
    storage = std::move(load.value().series);
    benchmark::DoNotOptimize(storage);
  }
  countLines(state, lines);
}
BENCHMARK(BM_LinesLoadReused)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_LinesFromChars(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  const std::string& path = linesFilePath(lines);
  for (auto _ : state) {
    std::string bytes;
    std::vector<bench::PeerBar> bars;
    if (!bench::readWholeFile(path, bytes)) state.SkipWithError("cannot read");
    bench::readBarsWithFromChars(bytes, bars);
    if (bars.size() != lines - 1) state.SkipWithError("bars missing");
    benchmark::DoNotOptimize(bars.data());
  }
  countLines(state, lines);
}
BENCHMARK(BM_LinesFromChars)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_LinesFromCharsReused(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  const std::string& path = linesFilePath(lines);
  std::string bytes;
  std::vector<bench::PeerBar> bars;
  for (auto _ : state) {
    if (!bench::readWholeFile(path, bytes)) state.SkipWithError("cannot read");
    bench::readBarsWithFromChars(bytes, bars);
    if (bars.size() != lines - 1) state.SkipWithError("bars missing");
    benchmark::DoNotOptimize(bars.data());
  }
  countLines(state, lines);
}
BENCHMARK(BM_LinesFromCharsReused)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

void BM_LinesMemchr(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  const std::string& path = linesFilePath(lines);
  std::string bytes;
  for (auto _ : state) {
    if (!bench::readWholeFile(path, bytes)) state.SkipWithError("cannot read");
    std::size_t feeds = 0;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
      ++feeds;
      p = static_cast<const char*>(found) + 1;
    }
    if (feeds != lines) state.SkipWithError("lines missing");
    benchmark::DoNotOptimize(feeds);
  }
  countLines(state, lines);
}
BENCHMARK(BM_LinesMemchr)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

// The benchmark library's main, after taking --quotes FILE (or --quotes=FILE) out.
int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int k = 0; k < argc; ++k) {
    const std::string_view argument = argv[k];
    if (argument == "--quotes" && k + 1 < argc) {
      givenQuotesFile() = argv[++k];
    } else if (argument.starts_with("--quotes=")) {
      givenQuotesFile() = std::string(argument.substr(9));
    } else {
      rest.push_back(argv[k]);
    }
  }
  if (!givenQuotesFile().empty() && !std::ifstream(givenQuotesFile(), std::ios::binary)) {
    std::fprintf(stderr, "quote_file_bench: cannot read %s\n", givenQuotesFile().c_str());
    return 1;
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
