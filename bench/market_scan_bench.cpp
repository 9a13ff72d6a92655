// The market scan over the whole market's size: 5300 quote files of 2500 daily bars each,
// generated once into a temporary directory and read once before timing (a warm cache). The
// scan beside its floor (the same bytes read by the same reader on the same number of threads,
// their lines only counted) and its peer (each file read whole and its bars read with
// std::from_chars, bench/from_chars_reader.h, on as many threads). Each runs on 1, 2, 4 threads
// and on one per usable CPU (the argument 0); floor_ratio and peer_ratio are the scan's time
// over the floor's and the peer's at the same thread count.
//
// Under `taskset -c 0,1` the usable count is 2.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/cpu_count.h"
#include "base/file_reading.h"
#include "from_chars_reader.h"
#include "long_quote_file.h"
#include "quotes/code_table.h"
#include "session/market_scan.h"

namespace {

constexpr std::size_t kFiles = 5300;
constexpr std::size_t kBarsPerFile = 2500;
constexpr std::size_t kReadBlock = std::size_t{1} << 20;  // the loader's block size

unsigned threadCount() { return base::usableCpuCount(); }

// The benchmark's thread count: its argument, 0 for one per usable CPU.
unsigned threadsOf(const benchmark::State& state) {
  return state.range(0) == 0 ? threadCount() : static_cast<unsigned>(state.range(0));
}

void threadArguments(benchmark::internal::Benchmark* benchmark) {
  for (const int threads : {1, 2, 4, 0}) benchmark->Arg(threads);
}

// Runs `work(index)` for every index below `count` on `threads` threads, indexes handed out
// one at a time as the scan hands out its files.
template <class Work>
void onThreads(unsigned threads, std::size_t count, const Work& work) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      for (std::size_t k; (k = next.fetch_add(1)) < count;) work(k);
    });
  for (std::thread& worker : workers) worker.join();
}

// The generated quote directory, removed at exit.
class MarketDirectory {
 public:
  MarketDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quorvel-scan-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
    std::vector<std::string> names(kFiles);
    for (std::size_t k = 0; k < kFiles; ++k) names[k] = std::to_string(600000 + k) + ".txt";
    onThreads(threadCount(), kFiles, [&](std::size_t k) {
      const std::string text = bench::quoteFileText(kBarsPerFile, static_cast<unsigned>(k + 1));
      std::ofstream out(m_path + "/" + names[k], std::ios::binary);
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      if (!out) throw std::runtime_error("cannot write " + names[k]);
    });
    m_names = session::listedQuoteFiles(m_path);
    if (m_names.size() != kFiles) throw std::runtime_error("not every file is listed");
  }
  ~MarketDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  MarketDirectory(const MarketDirectory&) = delete;
  MarketDirectory& operator=(const MarketDirectory&) = delete;

  const std::string& path() const { return m_path; }
  const std::vector<std::string>& names() const { return m_names; }

 private:
  std::string m_path;
  std::vector<std::string> m_names;
};

const MarketDirectory& market() {
  static const MarketDirectory directory;
  return directory;
}

// Reads every file and counts its lines, on `threads` threads; the bytes read.
std::size_t countLines(const MarketDirectory& dir, unsigned threads, std::size_t& lines) {
  std::atomic<std::size_t> bytes{0};
  std::atomic<std::size_t> allLines{0};
  onThreads(threads, dir.names().size(), [&](std::size_t k) {
    std::size_t fileBytes = 0;
    std::size_t fileLines = 0;
    base::readRegularFileInBlocks(
        session::quoteFilePath(dir.path(), dir.names()[k]), kReadBlock,
        [&](std::string_view block) {
          fileBytes += block.size();
          const char* at = block.data();
          const char* const end = at + block.size();
          while ((at = static_cast<const char*>(std::memchr(at, '\n', end - at))) != nullptr) {
            ++fileLines;
            ++at;
          }
          return true;
        });
    bytes += fileBytes;
    allLines += fileLines;
  });
  lines = allLines;
  return bytes;
}

// Seconds of one floor pass and one peer pass by thread count, from their benchmarks' runs.
std::map<unsigned, double> g_floorSeconds;
std::map<unsigned, double> g_peerSeconds;

void BM_LineCountFloor(benchmark::State& state) {
  const MarketDirectory& dir = market();
  const unsigned threads = threadsOf(state);
  std::size_t lines = 0;
  std::size_t bytes = countLines(dir, threads, lines);  // warms the cache
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    bytes = countLines(dir, threads, lines);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(lines);
  }
  g_floorSeconds[threads] = seconds / static_cast<double>(state.iterations());
  state.counters["files_per_second"] = benchmark::Counter(
      static_cast<double>(dir.names().size() * state.iterations()), benchmark::Counter::kIsRate);
  state.counters["threads"] = threads;
  state.counters["lines"] = static_cast<double>(lines);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}
BENCHMARK(BM_LineCountFloor)
    ->Apply(threadArguments)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);

// Every file read whole and its bars read by the from_chars peer; the bars read.
std::size_t readWithPeer(const MarketDirectory& dir, unsigned threads) {
  std::atomic<std::size_t> bars{0};
  onThreads(threads, dir.names().size(), [&](std::size_t k) {
    thread_local std::string bytes;
    thread_local std::vector<bench::PeerBar> fileBars;
    if (!bench::readWholeFile(session::quoteFilePath(dir.path(), dir.names()[k]), bytes)) return;
    bench::readBarsWithFromChars(bytes, fileBars);
    bars += fileBars.size();
  });
  return bars;
}

void BM_FromCharsPeer(benchmark::State& state) {
  const MarketDirectory& dir = market();
  const unsigned threads = threadsOf(state);
  std::size_t bars = readWithPeer(dir, threads);  // warms the cache
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    bars = readWithPeer(dir, threads);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(bars);
  }
  if (bars != kFiles * kBarsPerFile) state.SkipWithError("the peer did not read every bar");
  g_peerSeconds[threads] = seconds / static_cast<double>(state.iterations());
  state.counters["threads"] = threads;
}
BENCHMARK(BM_FromCharsPeer)
    ->Apply(threadArguments)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);

void BM_MarketScan(benchmark::State& state) {
  const MarketDirectory& dir = market();
  const quotes::CodeTable codes;
  const unsigned threads = threadsOf(state);
  std::size_t lines = 0;
  countLines(dir, threads, lines);  // warms the cache
  double seconds = 0;
  std::size_t bars = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::vector<session::ScanRow> rows = session::scanMarket(
        dir.path(), dir.names(), codes, session::ScanOptions{144, threads, std::nullopt});
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bars = 0;
    for (const session::ScanRow& row : rows) bars += row.barsRead;
    benchmark::DoNotOptimize(bars);
  }
  if (bars != kFiles * kBarsPerFile) state.SkipWithError("the scan did not read every bar");
  const double scanSeconds = seconds / static_cast<double>(state.iterations());
  state.counters["files_per_second"] = benchmark::Counter(
      static_cast<double>(dir.names().size() * state.iterations()), benchmark::Counter::kIsRate);
  state.counters["threads"] = threads;
  if (g_floorSeconds.contains(threads)) {
    state.counters["floor_ratio"] = scanSeconds / g_floorSeconds[threads];
  }
  if (g_peerSeconds.contains(threads)) {
    state.counters["peer_ratio"] = scanSeconds / g_peerSeconds[threads];
  }
}
BENCHMARK(BM_MarketScan)
    ->Apply(threadArguments)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);

}  // namespace
