// The stock finder over a whole market: one keystroke (a find over the index) for typical
// queries, and building the index from a 6000-row code table and 6000 quote file names, from
// memory and from a directory of 6000 files (readdir included).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "quotes/code_table.h"
#include "quotes/stock_finder.h"

namespace {

// Divisible by three, so codeOf gives each board the same share: 2000 codes.
constexpr int kStocks = 6000;

// Characters of stock names with their pinyin initials (none is W or U).
struct NameCharacter {
  const char* character;
  char initial;
};
// With no W or U here, the query "wu" of BM_FindNothing occurs in no generated pinyin, and 茅 and 台
// are absent for BM_FindNothingChinese. Adding such characters could turn those misses into hits.
constexpr std::array<NameCharacter, 32> kCharacters{{
    {"中", 'Z'}, {"国", 'G'}, {"华", 'H'}, {"东", 'D'}, {"方", 'F'}, {"科", 'K'}, {"技", 'J'},
    {"电", 'D'}, {"子", 'Z'}, {"银", 'Y'}, {"行", 'H'}, {"金", 'J'}, {"融", 'R'}, {"能", 'N'},
    {"源", 'Y'}, {"新", 'X'}, {"材", 'C'}, {"料", 'L'}, {"汽", 'Q'}, {"车", 'C'}, {"药", 'Y'},
    {"业", 'Y'}, {"股", 'G'}, {"份", 'F'}, {"信", 'X'}, {"息", 'X'}, {"海", 'H'}, {"南", 'N'},
    {"天", 'T'}, {"山", 'S'}, {"长", 'C'}, {"城", 'C'},
}};

// Codes of the three boards: 000001…, 300001…, 600001….
std::string codeOf(int stock) {
  const int board = stock % 3;
  // Stock 5 is on board 2 and gets 600001 + 1 = 600002; stock 3 is on board 0 and gets 1 + 1 = 2,
  // padded below to 000002.
  const int number = (board == 0 ? 1 : board == 1 ? 300001 : 600001) + stock / 3;
  std::string code = std::to_string(number);
  // The number must fit in six digits: 6 - code.size() is unsigned and would wrap round for a
  // longer one.
  return std::string(6 - code.size(), '0') + code;
}

struct Market {
  quotes::CodeTable table;
  std::vector<std::string> fileNames;  // in no particular order, as a directory gives them
};

const Market& market() {
  static const Market made = [] {
    Market m;
    // The fixed seed repeats the same market in every run with one standard library, which keeps
    // timings comparable.
    std::mt19937 random(20261224);
    std::uniform_int_distribution<std::size_t> pick(0, kCharacters.size() - 1);
    // Takes row 0, which code lookups in the table never return, so that the first stock lands in
    // row 1.
    std::string dm = "000000,零行\tLH\t1\t2\t3\t4\t5\t6\t7\t8\t9\r\n";
    for (int stock = 0; stock < kStocks; ++stock) {
      std::string name;
      std::string pinyin;
      for (int i = 0; i < 4; ++i) {
        const NameCharacter& c = kCharacters[pick(random)];
        name += c.character;
        pinyin += c.initial;
      }
      const std::string code = codeOf(stock);
      dm += code + "," + name + "\t" + pinyin +
            "\t12.5\t3.1\t0.4\t5.2\t18.0\t行业\t地区\t2026-09-30\t2001-01-01\r\n";
      m.fileNames.push_back(code + ".txt");
    }
    m.table.reload(dm);
    std::shuffle(m.fileNames.begin(), m.fileNames.end(), random);
    return m;
  }();
  return made;
}

const quotes::StockFinder& finder() {
  // market() is completed while this is being built, so it is also destroyed after the finder.
  static const quotes::StockFinder made(market().table, market().fileNames);
  return made;
}

void findOnce(benchmark::State& state, std::string_view query) {
  // Fetched before the loop: the first call builds the market and the index, which must not count
  // as search time.
  const quotes::StockFinder& index = finder();
  std::size_t found = 0;
  for (auto _ : state) {
    const auto matches = index.find(query);
    found = matches.size();
    benchmark::DoNotOptimize(matches.data());
  }
  state.counters["matches"] = static_cast<double>(found);
  state.counters["entries"] = static_cast<double>(index.entries().size());
}

void BM_FindOneDigit(benchmark::State& state) { findOnce(state, "6"); }
// 99 generated codes begin with 6000 (600001 to 600099), against 2000 that begin with 6.
void BM_FindFourDigits(benchmark::State& state) { findOnce(state, "6000"); }
void BM_FindPinyin(benchmark::State& state) { findOnce(state, "ql"); }
// Each of the two characters stands once in kCharacters, so the pair falls on one of three places
// in a four-character name with a chance of about 3/1024: some 18 of the 6000 names.
void BM_FindChineseName(benchmark::State& state) { findOnce(state, "银行"); }
void BM_FindNothing(benchmark::State& state) { findOnce(state, "wu"); }
void BM_FindNothingChinese(benchmark::State& state) { findOnce(state, "茅台"); }
BENCHMARK(BM_FindOneDigit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindFourDigits)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindPinyin)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindChineseName)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindNothing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindNothingChinese)->Unit(benchmark::kMicrosecond);

void BM_BuildFromNames(benchmark::State& state) {
  const Market& m = market();
  for (auto _ : state) {
    // Destroyed at the end of each pass, so the time covers freeing the index as well as building
    // it.
    const quotes::StockFinder index(m.table, m.fileNames);
    benchmark::DoNotOptimize(index.entries().data());
  }
}
BENCHMARK(BM_BuildFromNames)->Unit(benchmark::kMillisecond);

// A quote directory of 6000 empty files, removed at exit.
const std::string& quoteDir() {
  static const std::string path = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
    // mkdtemp replaces the X's inside pattern itself, which from here on is the real path.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    for (const std::string& name : market().fileNames) std::ofstream(pattern + "/" + name);
    std::atexit([] { std::filesystem::remove_all(quoteDir()); });
    return pattern;
  }();
  return path;
}

void BM_BuildFromDirectory(benchmark::State& state) {
  // Creating the files happens here, outside the timed loop.
  const std::string& dir = quoteDir();
  std::size_t entries = 0;
  for (auto _ : state) {
    const quotes::StockFinder index = quotes::StockFinder::ofDirectory(market().table, dir);
    // Copied out because the index ends with the pass, while the counter is set after the loop.
    entries = index.entries().size();
    benchmark::DoNotOptimize(index.entries().data());
  }
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_BuildFromDirectory)->Unit(benchmark::kMillisecond);

}  // namespace
