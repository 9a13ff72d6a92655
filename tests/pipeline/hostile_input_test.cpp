// Hostile files through the readers of outside input: the quote file loader, the code table
// (dm.txt) and the quote file list. Each case runs in a forked child under a watchdog, so a
// hang or a crash fails only its own case; the child measures its peak memory and, for the
// loader, draws the loaded bars through the three panel renderers on a canvas that refuses
// non-finite coordinates.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_reading.h"
#include "base/text_decoding.h"
#include "quotes/code_table.h"
#include "quotes/quote_file.h"
#include "quotes/quote_list.h"
#include "session/chart_session.h"
#include "support/child_run.h"
#include "support/quote_text.h"
#include "support/temp_dir.h"

namespace quotes {
namespace {

namespace fs = std::filesystem;
using testing_support::QuoteBar;
using testing_support::quoteHeader;
using testing_support::quoteLine;
using testing_support::quoteLines;
using testing_support::TempDir;

constexpr unsigned kWatchdogSeconds = 60;  // a hang, not a speed limit (see bench/)
constexpr long kMiB = 1024 * 1024;
// The reading block, heap bookkeeping and page granularity: what any load costs.
constexpr long kFixedCostBytes = 3 * kMiB;

// The loader's table at capacity, as the large-block allocator lays it out (2 MiB pages).
long capacityTableBytes() {
  const long column = static_cast<long>(kPriceSeriesCapacity * sizeof(base::Cell));
  const long page = 2 * kMiB;
  return kPriceColumns * ((column + page - 1) / page * page);
}

std::string cellText(const base::Cell& cell) {
  if (!cell) return "-";
  std::ostringstream out;
  out.precision(12);
  out << *cell;
  return out.str();
}

std::string rowText(const PriceSeries& series, std::size_t row) {
  std::string text;
  for (std::size_t column = 0; column < kPriceColumns; ++column) {
    if (column) text += ' ';
    text += cellText(series(column, row));
  }
  return text;
}

// What the user is shown of a load: the message, or the rows (first and last).
std::string loadResult(const LoadResult& load) {
  if (!load.ok()) return "message: " + load.reason();
  const PriceSeries& series = load.value().series;
  std::string text = "rows " + std::to_string(series.rows());
  if (series.rows() > 0) text += "; first " + rowText(series, 0);
  if (series.rows() > 1) text += "; last " + rowText(series, series.rows() - 1);
  return text;
}

// A canvas that notes the first command with a coordinate that is not finite, or a mapping
// that collapses an axis (which would scale by an infinite factor), and counts the rest.
class CheckingCanvas : public charts::Canvas {
 public:
  CheckingCanvas(double width, double height) : m_width(width), m_height(height) {}

  double extentWidth() const override { return m_width; }
  double extentHeight() const override { return m_height; }
  void setCoordinates(double left, double top, double right, double bottom) override {
    check("coordinates", {left, top, right, bottom});
    if (left == right || top == bottom) fault("coordinates collapse an axis");
  }
  void clear(charts::Rgb) override {}
  void line(charts::Point from, charts::Point to, charts::Rgb, int, charts::LineStyle) override {
    check("line", {from.x, from.y, to.x, to.y});
    ++m_shapes;
  }
  void box(charts::Point corner, charts::Point opposite, charts::Rgb) override {
    check("box", {corner.x, corner.y, opposite.x, opposite.y});
    ++m_shapes;
  }
  void text(charts::Point topLeft, std::string_view, double points, bool, charts::Rgb) override {
    check("text", {topLeft.x, topLeft.y, points});
  }

  const std::string& firstFault() const { return m_fault; }
  int shapes() const { return m_shapes; }

 private:
  void check(const char* kind, std::initializer_list<double> values) {
    for (double value : values)
      if (!std::isfinite(value)) return fault(std::string(kind) + " with a non-finite coordinate");
  }
  void fault(const std::string& what) {
    if (m_fault.empty()) m_fault = what;
  }

  double m_width, m_height;
  std::string m_fault;
  int m_shapes = 0;
};

// Runs the window's session on the series (the sequence after a load) and draws the
// three panels at the window's usual extent and at a tiny one. Empty when every coordinate
// was finite and shapes were drawn; else what went wrong.
std::string drawFaults(const PriceSeries& series) {
  session::ChartSession chart;
  chart.setCurrentFile("999999.txt");
  chart.show(series);
  std::string faults;
  for (const auto& [width, height] : {std::pair{12655.0, 3255.0}, std::pair{15.0, 15.0}}) {
    CheckingCanvas price(width, height), dispersion(width, height), volume(width, height);
    chart.paint(session::kPricePanel, price);
    chart.paint(session::kDispersionPanel, dispersion);
    chart.paint(session::kVolumePanel, volume);
    for (const auto& [name, canvas] :
         {std::pair{"price", &price}, std::pair{"dispersion", &dispersion},
          std::pair{"volume", &volume}}) {
      if (!canvas->firstFault().empty())
        faults += std::string(name) + ": " + canvas->firstFault() + "; ";
      if (canvas->shapes() == 0) faults += std::string(name) + ": nothing drawn; ";
    }
  }
  return faults;
}

// ---- fixtures -------------------------------------------------------------------------------

const std::string kBar = quoteLine({"2019-06-28", "10.5", "11", "9.5", "10.25", "1000"});
// 2019-06-28 as a serial day.
const char* const kJune28 = "43644";

std::string sparseFile(const TempDir& dir, const char* name, off_t size) {
  std::string path = dir.path(name);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::ftruncate(fd, size) != 0) throw std::runtime_error("sparse file");
  ::close(fd);
  return path;
}

// A header and `count` bars, all on 2019-06-28, prices and volume from the bar index.
std::string manyBars(std::size_t count) {
  return quoteHeader() + quoteLines(count, [](std::size_t i) {
           const std::size_t price = i % 1000;
           return QuoteBar{"2019-06-28",
                           std::to_string(10 + price) + ".5",
                           std::to_string(11 + price),
                           std::to_string(9 + price),
                           std::to_string(10 + price) + ".25",
                           std::to_string(i)};
         });
}

std::string expectedManyBarsRow(std::size_t i) {
  return std::string(kJune28) + " " + std::to_string(10 + i % 1000) + ".5 " +
         std::to_string(11 + i % 1000) + " " + std::to_string(9 + i % 1000) + " " +
         std::to_string(10 + i % 1000) + ".25 " + std::to_string(i);
}

// A header and `count` copies of one bar.
std::string sameBars(std::size_t count, const QuoteBar& bar) {
  return quoteHeader() + quoteLines(count, [&](std::size_t) { return bar; });
}

std::string flatBars(std::size_t count, const char* price, const char* volume) {
  return sameBars(count, {"2019-06-28", price, price, price, price, volume});
}

struct LoaderCase {
  const char* name;
  // Makes the fixture in the directory; returns the path to load.
  std::function<std::string(const TempDir&)> make;
  // What the user sees; "{path}" stands for the path.
  std::string expected;
};

void PrintTo(const LoaderCase& c, std::ostream* out) { *out << c.name; }

std::string withPath(std::string text, const std::string& path) {
  const std::size_t at = text.find("{path}");
  if (at != std::string::npos) text.replace(at, 6, path);
  return text;
}

const std::string kBarRow = std::string(kJune28) + " 10.5 11 9.5 10.25 1000";
const std::string kOneBar = "rows 1; first " + kBarRow;
const std::size_t k64MiB = 64u << 20;

std::vector<LoaderCase> loaderCases() {
  // The bytes are made when the case runs, so the big ones are not all held at once.
  using Bytes = std::function<std::string()>;
  auto file = [](const char* name, Bytes bytes) {
    return [name, bytes = std::move(bytes)](const TempDir& dir) { return dir.file(name, bytes()); };
  };
  auto fixed = [](const std::string& bytes) -> Bytes { return [bytes] { return bytes; }; };
  std::vector<LoaderCase> cases = {
      {"Fifo",
       [](const TempDir& dir) {
         std::string path = dir.path("999999.txt");
         if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo");
         return path;
       },
       "message: {path} 不是普通文件，无法读取!"},
      {"Directory",
       [](const TempDir& dir) {
         fs::create_directory(dir.path("999999.txt"));
         return dir.path("999999.txt");
       },
       "message: {path} 不是普通文件，无法读取!"},
      {"SymlinkToDevZero",
       [](const TempDir& dir) {
         fs::create_symlink("/dev/zero", dir.path("999999.txt"));
         return dir.path("999999.txt");
       },
       "message: {path} 不是普通文件，无法读取!"},
      {"Missing", [](const TempDir& dir) { return dir.path("999999.txt"); },
       "message: {path} 文件不存在!"},
      // The system would stop at the NUL and open the file before it.
      {"PathWithANulByte",
       [](const TempDir& dir) { return dir.file("999999.txt", kBar) + std::string("\0.bak", 5); },
       "message: {path} 文件不存在!"},
      // A line of 1 GiB of NUL bytes without a line end: one field, so no row.
      {"Sparse1GiB",
       [](const TempDir& dir) { return sparseFile(dir, "999999.txt", off_t{1} << 30); }, "rows 0"},
      {"MoreThan100001Lines",
       file("999999.txt", [] { return manyBars(100050) + " 数据来源: 导出\r\n"; }),
       "rows 100001; first " + expectedManyBarsRow(0) + "; last " + expectedManyBarsRow(100000)},
      {"Line64MiBOfLettersWithoutLineEnd",
       file("999999.txt", [] { return std::string(k64MiB, 'x'); }), "rows 0"},
      {"Line64MiBAfterABar",
       file("999999.txt",
            [] {
              return (kBar + std::string(k64MiB, ' ')).replace(kBar.size() + 100, 8, "12345678");
            }),
       kOneBar},
      {"Line64MiBOfGb18030",
       file("999999.txt",
            [] {
              std::string text;
              std::string bytes;
              for (std::size_t i = 0; i < k64MiB / 2; ++i) bytes += "\xD0\xD0";
              return bytes;
            }),
       "rows 0"},
      {"Line64MiBOfInvalidBytes", file("999999.txt", [] { return std::string(k64MiB, '\xFF'); }),
       "rows 0"},
      {"Line64MiBOfUtf8WithOneChineseCharacter",
       file("999999.txt", [] { return kBar + " 行" + std::string(k64MiB, '7'); }), kOneBar},
      // A NUL ends a number like any other character that cannot continue it.
      {"NulBytes",
       file("999999.txt",
            fixed(std::string("\0\0\0\0\0\0\0\0\0\0\0\0\r\n", 14) + kBar.substr(0, 14) +
                  std::string("\0", 1) + kBar.substr(14) + "\r\n" +
                  std::string(" 2019-06-28 10\0 11 9.5 10.25 1000\r\n", 35))),
       "rows 2; first " + std::string(kJune28) + " 10 11 9.5 10.25 1000; last " + kJune28 +
           " 10 11 9.5 10.25 1000"},
      {"InvalidGb18030",
       file("999999.txt",
            fixed("\x81\x30 \xFE\xFF \x80\x80 \x84\x31\xA4\r\n" + kBar + " \x81\x7F\xFF\r\n")),
       kOneBar},
      {"InvalidUtf8",
       file("999999.txt",
            fixed(" \xC0\xAF\xED\xA0\x80 \xF4\x90\x80\x80 \xE6\x97\r\n" + kBar + " \xC3\r\n" +
                  quoteLine({"2019-06-28", "10.5", "11", "9.5", "10.25", "1000\xE6\x97"}))),
       "rows 2; first " + kBarRow + "; last " + kBarRow},
      {"ByteOrderMark", file("999999.txt", fixed("\xEF\xBB\xBF" + kBar + "\r\n")), kOneBar},
      {"ByteOrderMarkOnly", file("999999.txt", fixed("\xEF\xBB\xBF")), "rows 0"},
      // CR alone ends no line: the third and fourth bars are one line, of which the fourth is
      // beyond the seventh field.
      {"MixedLineEnds",
       file("999999.txt",
            fixed(quoteLine({"2019-06-26", "1", "2", "0.5", "1.5", "10"}) + "\r\n" +
                  quoteLine({"2019-06-27", "2", "3", "1.5", "2.5", "20"}) + "\n" +
                  quoteLine({"2019-06-28", "3", "4", "2.5", "3.5", "30"}) + "\r" +
                  quoteLine({"2019-06-29", "4", "5", "3.5", "4.5", "40"}) + "\r\n\r\r\n")),
       "rows 3; first 43642 1 2 0.5 1.5 10; last " + std::string(kJune28) + " 3 4 2.5 3.5 30"},
      {"OutOfRangeAndSignedZero",
       file("999999.txt",
            fixed(quoteHeader() +
                  quoteLines({{"2019-06-28", "1e309", "-0", "-1e309", "1e-400", "1e309"},
                              {"2019-06-28", "nan", "inf", "-0.0", "0x1p3", "-0"}}))),
       "rows 2; first " + std::string(kJune28) + " - -0 - 0 -; last " + kJune28 + " 0 0 -0 0 -0"},
      {"NegativePrices",
       file("999999.txt", fixed(quoteHeader() +
                                quoteLines({{"2019-06-27", "-10", "-5", "-20", "-15", "-1000"},
                                            {"2019-06-28", "-11", "-6", "-21", "-16", "-1000"}}))),
       "rows 2; first 43643 -10 -5 -20 -15 -1000; last " + std::string(kJune28) +
           " -11 -6 -21 -16 -1000"},
      // Trend fits and bands of such prices overflow to infinities and NaN; none may be drawn.
      {"ExtremeNegativePricesAndHugeVolumes",
       file("999999.txt", fixed(sameBars(160, {"2019-06-28", "-1.7e308", "-1e308", "-1.7e308",
                                               "-1.7e308", "1.7e308"}))),
       "rows 160; first " + std::string(kJune28) +
           " -1.7e+308 -1e+308 -1.7e+308 -1.7e+308 1.7e+308; last " + kJune28 +
           " -1.7e+308 -1e+308 -1.7e+308 -1.7e+308 1.7e+308"},
      {"AllEqualPrices", file("999999.txt", fixed(flatBars(300, "10", "1000"))),
       "rows 300; first " + std::string(kJune28) + " 10 10 10 10 1000; last " + kJune28 +
           " 10 10 10 10 1000"},
      {"AllEqualZeroPricesAndVolumes", file("999999.txt", fixed(flatBars(300, "0", "0"))),
       "rows 300; first " + std::string(kJune28) + " 0 0 0 0 0; last " + kJune28 + " 0 0 0 0 0"},
      {"SingleBar", file("999999.txt", fixed(quoteHeader() + kBar + "\r\n")), kOneBar},
      {"SingleFlatBar", file("999999.txt", fixed(flatBars(1, "10", "0"))),
       "rows 1; first " + std::string(kJune28) + " 10 10 10 10 0"},
      {"Empty", file("999999.txt", fixed("")), "rows 0"},
  };
  return cases;
}

class HostileQuoteFileTest : public testing::TestWithParam<LoaderCase> {};

TEST_P(HostileQuoteFileTest, LoadsWithADefinedResultInBoundedMemoryAndDrawsFinitely) {
  const LoaderCase& c = GetParam();
  TempDir dir;
  const std::string path = c.make(dir);
  struct stat info {};
  const long bytesRead = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)
                             ? static_cast<long>(info.st_size)
                             : 0;

  const testing_support::ChildRun run = testing_support::runInChild(
      [&] {
        LoadResult load = loadQuoteFile(path);
        std::string report = loadResult(load) + "\n";
        if (load.status() == LoadStatus::Ok) report += drawFaults(load.value().series);
        return report;
      },
      kWatchdogSeconds);
  ASSERT_TRUE(run.finished) << run.failure;

  const std::size_t lineEnd = run.output.find('\n');
  EXPECT_EQ(run.output.substr(0, lineEnd), withPath(c.expected, path));
  EXPECT_EQ(run.output.substr(lineEnd + 1), "") << "not finite, or nothing drawn";

  // The peak covers the load and the drawing of a 145-row window, which adds next to nothing.
  const long allowed = 3 * bytesRead + capacityTableBytes() + kFixedCostBytes;
  if (testing_support::kPeakMemoryMeaningful) {
    EXPECT_LT(run.peakGrowthKiB * 1024, allowed)
        << "peak growth " << run.peakGrowthKiB << " KiB for " << bytesRead << " bytes read";
  }
  RecordProperty("peak_growth_kib", std::to_string(run.peakGrowthKiB));
  RecordProperty("bytes_read", std::to_string(bytesRead));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, HostileQuoteFileTest, testing::ValuesIn(loaderCases()),
                         [](const testing::TestParamInfo<LoaderCase>& param) {
                           return std::string(param.param.name);
                         });

// A line longer than kLongestLine is read as its cut text, the same from memory as from a file
// (where the line may span the loader's 1 MiB blocks), whatever stands at the cut.
TEST(HostileQuoteLineCut, ALongLineIsCutAlikeFromMemoryAndFromAFile) {
  // A bar whose close runs on over tabs (which number reading skips) to a 7, the last byte
  // kept, and a 8 beyond the cut: the close reads 107 exactly when the cut falls there.
  const std::string head = " 2019-06-28 10.5 11 9.5 10";
  const std::string probe = head + std::string(kLongestLine - 1 - head.size(), '\t') + "7";
  const std::string probeRow = std::string(kJune28) + " 10.5 11 9.5 107 -";
  // A line of UTF-8 text with a character across the cut, which goes whole: the rest is still
  // UTF-8 and no GB18030 misreading of it.
  const std::string wide = "行" + std::string(kLongestLine - 4, 'x') + "行行";
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;  // row 0, or the text of the first skipped line
  };
  const Case cases[] = {
      {"cut after the 7", probe + "8\r\n" + kBar, probeRow},
      {"after a byte order mark", "\xEF\xBB\xBF" + probe + "8", probeRow},
      {"with CRs after the 7", probe + "\r\r\n" + kBar, probeRow},
      {"across the 1 MiB block boundary",
       std::string((1u << 20) - 100, 'f') + "\r\n" + probe + "88", probeRow},
      {"a UTF-8 character across the cut", wide + "\r\n",
       "行" + std::string(kReportedSkipLength - 1, 'x') + "…"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadReport fromMemory;
    const PriceSeries series = parseQuoteText(c.bytes, fromMemory);
    TempDir dir;
    const LoadResult load = loadQuoteFile(dir.file("999999.txt", c.bytes));
    ASSERT_EQ(load.status(), LoadStatus::Ok);
    EXPECT_TRUE(load.value().series == series) << loadResult(load);
    EXPECT_EQ(loadSummary(load.value().report), loadSummary(fromMemory));
    ASSERT_EQ(load.value().report.firstSkips.size(), fromMemory.firstSkips.size());
    for (std::size_t i = 0; i < fromMemory.firstSkips.size(); ++i)
      EXPECT_EQ(load.value().report.firstSkips[i].text, fromMemory.firstSkips[i].text);
    const std::string first = series.rows() > 0               ? rowText(series, 0)
                              : fromMemory.firstSkips.empty() ? std::string("nothing")
                                                              : fromMemory.firstSkips.back().text;
    EXPECT_EQ(first, c.expected);
  }
}

// ---- the code table (DMB) ---------------------------------------------------------------

std::string record(const std::string& name) {
  return "\"" + name + "\tx\tfmv\trr\teps\tnav\tpe\tind\treg\trp\tld\"";
}

// The table before each load: row 0 (never matched), 600000 and 000001.
const std::string kKnownCodes = "0," + record("首行") + "\r\n600000," + record("浦发银行") +
                                "\r\n1," + record("平安银行") + "\r\n";
const std::string kKnownNames = "rows 3; 600000.txt=600000 浦发银行; 000001.txt=000001 平安银行";
const std::string kBareNames = "600000.txt=600000.txt; 000001.txt=000001.txt";

// What the user sees of a code table: the list texts of two quote files.
std::string tableResult(const CodeTable& table) {
  return "rows " + std::to_string(table.rows()) + "; 600000.txt=" + CODENAME(table, "600000.txt") +
         "; 000001.txt=" + CODENAME(table, "000001.txt");
}

// Every cell of the table, to compare two tables.
std::string tableDump(const CodeTable& table) {
  std::string dump;
  for (std::size_t row = 0; row < table.rows(); ++row) {
    for (std::size_t column = 0; column < kCodeColumns; ++column) {
      dump += table.cell(column, row);
      dump += '\x1F';
    }
    dump += '\x1E';
  }
  return dump;
}

// What the table holds on the heap: its cells, the columns' growth (a column that doubles its
// way up to a capacity of at most twice its rows has allocated less than twice that capacity
// on the way, which the heap may keep), and the code index.
long tableBytes(const CodeTable& table) {
  long bytes = 4 * static_cast<long>(table.rows() * kCodeColumns * sizeof(std::string));
  for (std::size_t row = 0; row < table.rows(); ++row)
    for (std::size_t column = 0; column < kCodeColumns; ++column) {
      const std::string& cell = table.cell(column, row);
      if (cell.capacity() > 15) bytes += static_cast<long>(cell.capacity()) + 1;
    }
  return bytes + 64 * static_cast<long>(table.rows());
}

struct CodeTableCase {
  const char* name;
  std::function<std::string(const TempDir&)> make;
  // "read; " or "kept; " and the table's result; empty where only the comparison with
  // reading the decoded text whole is checked (random bytes).
  std::string expected;
  // The peak allowed, in bytes read. A line of invalid bytes alone decodes to three bytes
  // each (U+FFFD) while the file is still held, so it may take one more.
  long bytesFactor = 3;
};

void PrintTo(const CodeTableCase& c, std::ostream* out) { *out << c.name; }

std::vector<CodeTableCase> codeTableCases() {
  using Bytes = std::function<std::string()>;
  auto file = [](Bytes bytes) {
    return [bytes = std::move(bytes)](const TempDir& dir) { return dir.file("dm.txt", bytes()); };
  };
  auto fixed = [](const std::string& bytes) -> Bytes { return [bytes] { return bytes; }; };
  const std::string kept = "kept; " + kKnownNames;
  return {
      {"Fifo",
       [](const TempDir& dir) {
         std::string path = dir.path("dm.txt");
         if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo");
         return path;
       },
       kept},
      {"Directory",
       [](const TempDir& dir) {
         fs::create_directory(dir.path("dm.txt"));
         return dir.path("dm.txt");
       },
       kept},
      {"SymlinkToDevZero",
       [](const TempDir& dir) {
         fs::create_symlink("/dev/zero", dir.path("dm.txt"));
         return dir.path("dm.txt");
       },
       kept},
      {"Missing", [](const TempDir& dir) { return dir.path("dm.txt"); }, kept},
      {"PathWithANulByte",
       [](const TempDir& dir) {
         return dir.file("dm.txt", "1," + record("万科企业股份")) + std::string("\0.bak", 5);
       },
       kept},
      {"Sparse1GiB", [](const TempDir& dir) { return sparseFile(dir, "dm.txt", off_t{1} << 30); },
       kept},
      {"Line64MiBWithoutLineEnd", file([] { return std::string(k64MiB, 'x'); }), kept},
      // 16 MiB of NUL bytes is at the size limit: one record item, before any code.
      {"Sparse16MiB", [](const TempDir& dir) { return sparseFile(dir, "dm.txt", off_t{16} << 20); },
       "read; rows 1; " + kBareNames},
      {"MoreThan100001Lines", file([] {
         std::string text;
         for (int i = 0; i < 100050; ++i)
           text += std::to_string(599999 + i) + "," + record("名" + std::to_string(i)) + "\r\n";
         return text;
       }),
       "read; rows 100050; 600000.txt=600000 名1; 000001.txt=000001.txt"},
      {"NulBytes",
       file(fixed("0," + record("首行") + "\r\n600000," + record(std::string("浦发\0银行", 13)) +
                  "\r\n")),
       "read; rows 2; 600000.txt=600000 " + std::string("浦发\0银行", 13) +
           "; 000001.txt=000001.txt"},
      {"InvalidGb18030",
       file(fixed("0," + record("\xCA\xD7\xD0\xD0") + "\r\n600000," +
                  record("\xC6\xD6\xB7\xA2\xFF\x80") + "\r\n")),
       "read; rows 2; 600000.txt=600000 浦发\xEF\xBF\xBD\xEF\xBF\xBD; 000001.txt=000001.txt"},
      // Not UTF-8 (a lead byte without its continuation), so the line is read as GB18030.
      {"InvalidUtf8",
       file(fixed("0," + record("首行") + "\r\n600000," + record("\xE6\xB5\xA6\xE5\x8F\x91\xC3") +
                  "\r\n")),
       "read; rows 2; 600000.txt=600000 " + base::decodeGb18030("\xE6\xB5\xA6\xE5\x8F\x91\xC3") +
           "; 000001.txt=000001.txt"},
      // The mark is no part of the first code, which carries over to the records below it.
      {"ByteOrderMark",
       file(fixed("\xEF\xBB\xBF"
                  "600000\r\n" +
                  record("首行") + "\r\n" + record("浦发银行") + "\r\n")),
       "read; rows 2; 600000.txt=600000 浦发银行; 000001.txt=000001.txt"},
      // CR alone ends no line; what follows a closing quote up to the next comma is dropped.
      {"MixedLineEnds",
       file(fixed("0," + record("首行") + "\n600000," + record("浦发银行") + "\r\n1," +
                  record("平安银行") + "\r2," + record("万科") + "\n")),
       "read; rows 4; 600000.txt=600000 浦发银行; 000001.txt=000001 平安银行"},
      {"HtmlErrorPage",
       file(fixed("<html><head><title>404 Not Found</title></head>\r\n<body><h1>Not "
                  "Found</h1></body></html>\r\n")),
       "read; rows 2; " + kBareNames},
      {"OnlyLineFeeds16MiB", file([] { return std::string((16u << 20) - 1, '\n'); }),
       "read; " + kKnownNames},
      {"InvalidBytesInShortLines", file([] {
         std::string text;
         while (text.size() + 4 < (16u << 20)) text += "\xFF\xFF\xFF\n";
         return text;
       }),
       "read; " + kKnownNames},
      {"OneLineOfInvalidBytes16MiB", file([] { return std::string((16u << 20) - 1, '\xFF'); }),
       "read; rows 1; " + kBareNames, 4},
      {"RandomBytes", file([] {
         std::string text(4u << 20, '\0');
         unsigned state = 20261222;
         for (char& c : text) {
           state = state * 1103515245u + 12345u;
           c = static_cast<char>(state >> 23);
         }
         return text;
       }),
       ""},
  };
}

class HostileCodeTableTest : public testing::TestWithParam<CodeTableCase> {};

TEST_P(HostileCodeTableTest, ReloadsOrKeepsTheTableInBoundedMemory) {
  const CodeTableCase& c = GetParam();
  TempDir dir;
  const std::string path = c.make(dir);
  struct stat info {};
  const bool regular = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  const long bytesRead =
      regular && info.st_size <= (16 << 20) ? static_cast<long>(info.st_size) : 0;

  CodeTable table;
  ASSERT_EQ(table.reload(kKnownCodes), 3u);
  const testing_support::ChildRun run = testing_support::runInChild(
      [&] {
        const bool read = loadCodeTableFile(table, path);
        std::string report = std::to_string(testing_support::peakGrowthSoFarKiB()) + "\n" +
                             std::to_string(tableBytes(table)) + "\n";
        // Up to a few MiB, the table is also compared with the whole file decoded line by
        // line and read as one text.
        std::string comparison = "not compared";
        if (bytesRead <= (4 << 20)) {
          CodeTable whole;
          whole.reload(kKnownCodes);
          if (read) {
            std::string text;
            for (const std::string& line :
                 base::decodeLines(base::readRegularFile(path, 4 << 20).value()))
              text += line + "\n";
            whole.reload(text);
          }
          comparison = tableDump(table) == tableDump(whole) ? "same" : "different";
        }
        return report + comparison + "\n" + (read ? "read; " : "kept; ") + tableResult(table);
      },
      kWatchdogSeconds);
  ASSERT_TRUE(run.finished) << run.failure;

  std::istringstream lines(run.output);
  std::string loadPeakKiB, heldByTable, comparison;
  std::getline(lines, loadPeakKiB);
  std::getline(lines, heldByTable);
  std::getline(lines, comparison);
  const std::string result = run.output.substr(static_cast<std::size_t>(lines.tellg()));
  if (c.expected.empty()) {
    EXPECT_TRUE(result.starts_with("read; ")) << result;
    EXPECT_EQ(comparison, "same") << "differs from reading the decoded text whole";
  } else {
    EXPECT_EQ(result, c.expected);
    EXPECT_NE(comparison, "different") << "differs from reading the decoded text whole";
  }

  const long peak = std::stol(loadPeakKiB) * 1024;
  const long allowed = c.bytesFactor * bytesRead + std::stol(heldByTable) + kFixedCostBytes;
  if (testing_support::kPeakMemoryMeaningful) {
    EXPECT_LT(peak, allowed) << "peak growth " << peak / 1024 << " KiB for " << bytesRead
                             << " bytes read, the table holding " << heldByTable << " bytes";
  }
  RecordProperty("peak_growth_kib", loadPeakKiB);
  RecordProperty("bytes_read", std::to_string(bytesRead));
  RecordProperty("table_bytes", heldByTable);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, HostileCodeTableTest, testing::ValuesIn(codeTableCases()),
                         [](const testing::TestParamInfo<CodeTableCase>& param) {
                           return std::string(param.param.name);
                         });

// ---- the quote file list ----------------------------------------------------------------

// The quote directory the list reads is itself hostile: the list is empty, nothing blocks.
struct ListDirectoryCase {
  const char* name;
  std::function<std::string(const TempDir&)> make;  // the quote directory's path
};

void PrintTo(const ListDirectoryCase& c, std::ostream* out) { *out << c.name; }

class HostileQuoteDirectoryTest : public testing::TestWithParam<ListDirectoryCase> {};

TEST_P(HostileQuoteDirectoryTest, ListsNothing) {
  TempDir dir;
  const std::string directory = GetParam().make(dir);
  const testing_support::ChildRun run = testing_support::runInChild(
      [&] {
        const CodeTable table;
        QuoteListNumbering numbering(table);
        std::string rows;
        QuoteFileNames names(directory);
        while (const std::optional<std::string> name = names.next())
          if (const auto row = numbering.addName(*name)) rows += row->text + "|";
        return std::to_string(numbering.count()) + " names: " + rows;
      },
      kWatchdogSeconds);
  ASSERT_TRUE(run.finished) << run.failure;
  EXPECT_EQ(run.output, "0 names: ");
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, HostileQuoteDirectoryTest,
    testing::Values(
        ListDirectoryCase{"Fifo",
                          [](const TempDir& dir) {
                            const std::string path = dir.path("hq");
                            if (::mkfifo(path.c_str(), 0644) != 0)
                              throw std::runtime_error("mkfifo");
                            return path + "/";
                          }},
        ListDirectoryCase{"RegularFile",
                          [](const TempDir& dir) { return dir.file("hq", kBar) + "/"; }},
        ListDirectoryCase{"SymlinkToDevZero",
                          [](const TempDir& dir) {
                            fs::create_symlink("/dev/zero", dir.path("hq"));
                            return dir.path("hq") + "/";
                          }},
        ListDirectoryCase{"Missing", [](const TempDir& dir) { return dir.path("hq") + "/"; }},
        ListDirectoryCase{"EmptyPath", [](const TempDir&) { return std::string(); }},
        ListDirectoryCase{"PathWithANulByte",
                          [](const TempDir& dir) {
                            dir.file("999999.txt", kBar);
                            return dir.path().string() + std::string("/\0/etc", 6);
                          }}),
    [](const testing::TestParamInfo<ListDirectoryCase>& param) {
      return std::string(param.param.name);
    });

// One quote directory holding every kind of hostile entry. Each entry is listed or not, and a
// click on a listed row loads it with a defined result, in bounded memory.
struct ListEntry {
  std::string name;
  std::function<void(const TempDir&, const std::string& path)> make;
  std::optional<std::string> clickResult;  // nothing: not listed
};

TEST(HostileQuoteListTest, ListsRegularFilesOnlyAndEveryClickLoadsWithADefinedResult) {
  TempDir outside;
  const std::string outsideBars = outside.file("bars.txt", quoteHeader() + kBar + "\r\n");
  auto bars = [](const TempDir&, const std::string& path) {
    std::ofstream(path, std::ios::binary) << quoteHeader() << kBar << "\r\n";
  };
  auto fifo = [](const TempDir&, const std::string& path) {
    if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo");
  };
  const std::vector<ListEntry> entries = {
      {"600000.txt", bars, kOneBar},
      {"600001.txt", fifo, std::nullopt},
      {"600002.txt", [](const TempDir&, const std::string& path) { fs::create_directory(path); },
       std::nullopt},
      {"600003.txt",
       [](const TempDir&, const std::string& path) { fs::create_symlink("/dev/zero", path); },
       std::nullopt},
      {"600004.txt",
       [](const TempDir&, const std::string& path) {
         const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
         if (fd < 0 || ::ftruncate(fd, off_t{1} << 30) != 0)
           throw std::runtime_error("sparse file");
         ::close(fd);
       },
       "rows 0"},
      {"600005.txt",
       [](const TempDir& dir, const std::string& path) {
         fs::create_symlink(dir.path("gone.txt"), path);
       },
       std::nullopt},
      {"600006.TXT", bars, kOneBar},
      {"\xFF\xFE"
       "0007.txt",
       bars, kOneBar},
      {"60\n008.txt", bars, kOneBar},
      {"60\r009.txt", bars, kOneBar},
      {"600010.txt",
       [&](const TempDir&, const std::string& path) { fs::create_symlink(outsideBars, path); },
       kOneBar},
      // Counted but not listed: not ten characters.
      {"\xEF\xBB\xBF"
       "600.txt",
       bars, std::nullopt},
      {"6000011.txt", bars, std::nullopt},
      {".txt", bars, std::nullopt},
  };
  TempDir quoteDir;
  for (const ListEntry& entry : entries) entry.make(quoteDir, quoteDir.path(entry.name));
  const std::string directory = quoteDir.path().string() + "/";
  CodeTable table;
  table.reload(kKnownCodes);

  // Fill the list the way GZLS does, in a child under the watchdog.
  const testing_support::ChildRun listed = testing_support::runInChild(
      [&] {
        QuoteListNumbering numbering(table);
        std::string rows;
        QuoteFileNames names(directory);
        while (const std::optional<std::string> name = names.next())
          if (const auto row = numbering.addName(*name))
            rows += row->text + '\0' + row->fileName + '\0';
        return std::to_string(numbering.count()) + "\n" + rows;
      },
      kWatchdogSeconds);
  ASSERT_TRUE(listed.finished) << listed.failure;
  const std::size_t countEnd = listed.output.find('\n');
  EXPECT_EQ(listed.output.substr(0, countEnd), "10") << "every *.txt that is a regular file counts";

  std::map<int, std::string> listFileNames;
  std::map<std::string, std::string> textOf;
  for (std::size_t at = countEnd + 1; at < listed.output.size();) {
    const std::size_t textEnd = listed.output.find('\0', at);
    const std::size_t nameEnd = listed.output.find('\0', textEnd + 1);
    const std::string text = listed.output.substr(at, textEnd - at);
    const std::string name = listed.output.substr(textEnd + 1, nameEnd - textEnd - 1);
    listFileNames[*rowNumber(text)] = name;
    textOf[name] = text;
    at = nameEnd + 1;
  }

  for (const ListEntry& entry : entries) {
    SCOPED_TRACE(testing::PrintToString(entry.name));
    const auto found = textOf.find(entry.name);
    ASSERT_EQ(found != textOf.end(), entry.clickResult.has_value());
    if (!entry.clickResult) continue;
    const std::string& text = found->second;
    EXPECT_EQ(text.substr(text.find(' ') + 1), CODENAME(table, entry.name));

    // The click: the row's text leads to its file, which the loader reads.
    const std::string file = fileOfRow(listFileNames, text, "999999.txt");
    EXPECT_EQ(file, entry.name);
    const testing_support::ChildRun click = testing_support::runInChild(
        [&] {
          const LoadResult load = loadQuoteFile(directory + file);
          return loadResult(load) + "\n" + (load.ok() ? drawFaults(load.value().series) : "");
        },
        kWatchdogSeconds);
    ASSERT_TRUE(click.finished) << click.failure;
    EXPECT_EQ(click.output, *entry.clickResult + "\n");
    if (testing_support::kPeakMemoryMeaningful) {
      EXPECT_LT(click.peakGrowthKiB * 1024,
                3 * long{64 << 10} + capacityTableBytes() + kFixedCostBytes)
          << "a click on a file of one long line holds at most a cut line's worth";
    }
  }
}

}  // namespace
}  // namespace quotes
