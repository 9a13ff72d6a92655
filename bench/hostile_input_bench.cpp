// The slow hostile inputs, timed: a sparse 1 GiB quote file (one line of NUL bytes), one
// 64 MiB line without a line end (ASCII, GB18030, bytes that are never valid), more than
// 100001 lines, a 16 MiB dm.txt of line feeds, and a 1 MB set.ini (the quote directory read by
// TPATH, when the window library is built). tests/pipeline/hostile_input_test.cpp checks what
// each gives and the memory it takes; this measures the time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "quotes/code_table.h"
#include "quotes/quote_file.h"

#ifdef QUORVEL_BENCH_SETTINGS
#include <QString>

#include "app/settings.h"
#endif

namespace {

// One temporary directory for the run, removed at exit.
const std::string& benchDirectory() {
  // The initialiser runs on the first call only. If mkdtemp fails, the exception leaves the static
  // uninitialised, so a later call would try again.
  static const std::string directory = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so it needs the string's writable buffer; afterwards
    // `pattern` holds the real path.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    // std::atexit takes a plain function pointer, so the handler cannot capture the path and reads
    // this static instead. It is constructed before the handler is registered and therefore
    // outlives it; `directory` finishes initialising later and would already be destroyed when the
    // handler runs.
    static const std::string made = pattern;
    std::atexit([] { std::filesystem::remove_all(made); });
    return pattern;
  }();
  return directory;
}

// The file `name` in the bench directory, made once by `make`.
const std::string& fixture(const std::string& name,
                           const std::function<void(const std::string&)>& make) {
  // Keyed by name alone: a second call with the same name returns the first file and ignores its
  // `make`, so different contents need different names. References into a std::map stay valid as
  // entries are added, so the returned path can be kept.
  static std::map<std::string, std::string> made;
  const auto found = made.find(name);
  if (found != made.end()) return found->second;
  const std::string path = benchDirectory() + "/" + name;
  // Recorded only after `make` returns, so a maker that throws leaves no entry behind.
  make(path);
  return made.emplace(name, path).first->second;
}

void writeBytes(const std::string& path, const std::string& bytes) {
  // Binary mode keeps the bytes exactly as given, since line ends and invalid bytes are what is
  // being tested.
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// ftruncate sets the length without writing data, so the whole file is a hole that reads back as
// NUL bytes. O_TRUNC first drops any old contents that would otherwise remain in it.
void writeSparse(const std::string& path, off_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::ftruncate(fd, size) != 0) throw std::runtime_error("sparse file");
  ::close(fd);
}

constexpr std::size_t k64MiB = std::size_t{64} << 20;

// Times the loader on a file that already exists: callers build the fixture while evaluating the
// arguments, before the timed loop starts. `bytes` is the file's size and serves only the
// throughput figure.
void loadQuoteFile(benchmark::State& state, const std::string& path, std::size_t bytes) {
  for (auto _ : state) {
    // The result lives for one iteration, so freeing it is part of the measured time.
    quotes::LoadResult load = quotes::loadQuoteFile(path);
    if (!load.ok()) state.SkipWithError("not loaded");
    benchmark::DoNotOptimize(load);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_LoadSparse1GiB(benchmark::State& state) {
  loadQuoteFile(state,
                fixture("sparse.txt", [](const std::string& p) { writeSparse(p, off_t{1} << 30); }),
                std::size_t{1} << 30);
}
BENCHMARK(BM_LoadSparse1GiB)->Unit(benchmark::kMillisecond)->MinTime(2);

// The first read of a fresh sparse file, while the kernel fills its page cache with zeros.
void BM_LoadSparse1GiBFirstRead(benchmark::State& state) {
  // Does not go through fixture(), which would hand back the same file, already read, on every
  // iteration.
  const std::string path = benchDirectory() + "/fresh_sparse.txt";
  for (auto _ : state) {
    state.PauseTiming();
    // On the first pass there may be nothing to remove; std::filesystem::remove then just returns
    // false. Removal and creation both happen while the clock is paused.
    std::filesystem::remove(path);
    writeSparse(path, off_t{1} << 30);
    state.ResumeTiming();
    quotes::LoadResult load = quotes::loadQuoteFile(path);
    if (!load.ok()) state.SkipWithError("not loaded");
    benchmark::DoNotOptimize(load);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (std::int64_t{1} << 30)));
}
// The fixed count bounds the untimed file making as well: five iterations read 5 GiB in total.
BENCHMARK(BM_LoadSparse1GiBFirstRead)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadLine64MiBAscii(benchmark::State& state) {
  loadQuoteFile(
      state,
      fixture("ascii.txt", [](const std::string& p) { writeBytes(p, std::string(k64MiB, 'x')); }),
      k64MiB);
}
BENCHMARK(BM_LoadLine64MiBAscii)->Unit(benchmark::kMillisecond);

void BM_LoadLine64MiBGb18030(benchmark::State& state) {
  loadQuoteFile(state,
                fixture("gb18030.txt",
                        [](const std::string& p) {
                          std::string text;
                          // Reserved up front because the loop appends two bytes at a time,
                          // 33554432 times. The target size is even, so the text ends on a whole
                          // pair at exactly 64 MiB.
                          text.reserve(k64MiB);
                          while (text.size() < k64MiB) text += "\xD0\xD0";
                          writeBytes(p, text);
                        }),
                k64MiB);
}
BENCHMARK(BM_LoadLine64MiBGb18030)->Unit(benchmark::kMillisecond);

void BM_LoadLine64MiBInvalidBytes(benchmark::State& state) {
  loadQuoteFile(state,
                fixture("invalid.txt",
                        [](const std::string& p) { writeBytes(p, std::string(k64MiB, '\xFF')); }),
                k64MiB);
}
BENCHMARK(BM_LoadLine64MiBInvalidBytes)->Unit(benchmark::kMillisecond);

// 100050 bars and a trailer: the table fills at 100001 rows, the rest is only counted.
std::string manyBarsText() {
  std::string text = " 日期 开盘 最高 最低 收盘 成交量\r\n";
  char line[96];
  // Every bar has the same date, and its prices cycle every 1000 rows while the volume is the row
  // index: i = 1005 gives open 15.5, high 16, low 14, close 15.25, volume 1005. Low stays below
  // open and close, and high above them.
  for (std::size_t i = 0; i < 100050; ++i) {
    const int length = std::snprintf(line, sizeof line, " 2019-06-28 %zu.5 %zu %zu %zu.25 %zu\r\n",
                                     10 + i % 1000, 11 + i % 1000, 9 + i % 1000, 10 + i % 1000, i);
    // snprintf returns the length without the terminating NUL, and the longest line is 44
    // characters, so the buffer never truncates and exactly the line is appended.
    text.append(line, static_cast<std::size_t>(length));
  }
  return text + " 数据来源: 导出\r\n";
}

void BM_LoadMoreThan100001Lines(benchmark::State& state) {
  // Static because the library may call this function several times while it settles the iteration
  // count, and each call needs the size even when the file already exists. It also lets the lambda
  // use the text without a capture.
  static const std::string text = manyBarsText();
  loadQuoteFile(state, fixture("many.txt", [](const std::string& p) { writeBytes(p, text); }),
                text.size());
}
BENCHMARK(BM_LoadMoreThan100001Lines)->Unit(benchmark::kMillisecond);

// The code-table counterpart of loadQuoteFile above. Each iteration starts from an empty table, so
// no load sees rows left by the one before.
void loadCodeTable(benchmark::State& state, const std::string& path, std::size_t bytes) {
  for (auto _ : state) {
    quotes::CodeTable table;
    if (!quotes::loadCodeTableFile(table, path)) state.SkipWithError("not read");
    benchmark::DoNotOptimize(table);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_CodeTableOfLineFeeds16MiB(benchmark::State& state) {
  // 16777215 bytes, one short of 16 MiB, every one of them a line feed, so the cost is that of
  // very many empty lines.
  constexpr std::size_t kSize = (std::size_t{16} << 20) - 1;
  loadCodeTable(
      state,
      fixture("dm_lf.txt", [](const std::string& p) { writeBytes(p, std::string(kSize, '\n')); }),
      kSize);
}
BENCHMARK(BM_CodeTableOfLineFeeds16MiB)->Unit(benchmark::kMillisecond);

void BM_CodeTableOfInvalidBytes16MiB(benchmark::State& state) {
  // Same size as the line-feed file but without a single line feed, so the whole file is one line.
  constexpr std::size_t kSize = (std::size_t{16} << 20) - 1;
  loadCodeTable(
      state,
      fixture("dm_ff.txt", [](const std::string& p) { writeBytes(p, std::string(kSize, '\xFF')); }),
      kSize);
}
BENCHMARK(BM_CodeTableOfInvalidBytes16MiB)->Unit(benchmark::kMillisecond);

#ifdef QUORVEL_BENCH_SETTINGS
// TPATH over a set.ini in its own program directory.
void readQuoteDir(benchmark::State& state, const std::string& name, const std::string& bytes) {
  // Each caller passes its own `name`, which keeps the set.ini files apart. Directory and file are
  // written again on every call, before timing starts; create_directories accepts a directory that
  // already exists.
  const std::string directory = benchDirectory() + "/" + name;
  std::filesystem::create_directories(directory);
  writeBytes(directory + "/set.ini", bytes);
  const QString programDir = QString::fromStdString(directory);
  for (auto _ : state) {
    // Building the ProgramFolders value is timed together with the read.
    std::string quoteDir = app::readQuoteDir(app::ProgramFolders::beside(programDir));
    benchmark::DoNotOptimize(quoteDir);
  }
}

// The file is one unbroken line, with no line end to stop at.
void BM_SetIniOneMegabyteLine(benchmark::State& state) {
  readQuoteDir(state, "ini_line", std::string(1000000, 'a'));
}
BENCHMARK(BM_SetIniOneMegabyteLine)->Unit(benchmark::kMicrosecond);

// An 11-byte first line, CR LF included, comes before the megabyte. Set against the benchmark
// above, it shows what the bulk costs when it lies behind a short first line instead of in it.
void BM_SetIniOneMegabyteAfterTheFirstLine(benchmark::State& state) {
  readQuoteDir(state, "ini_lines", "/data/hq/\r\n" + std::string(1000000, 'z'));
}
BENCHMARK(BM_SetIniOneMegabyteAfterTheFirstLine)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
