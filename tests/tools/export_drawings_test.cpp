// quorvel-export with the stock's drawings over the price and dispersion panels.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/number_format.h"
#include "charts/drawing_file.h"
#include "support/temp_dir.h"
#include "tools/export_run.h"

namespace tools {
namespace {

using testing::ExportRun;
using testing::runWith;

// One bar per calendar day, weekends included, so the last bar is 2020-07-18. The anchors in
// drawingsText() must stay inside that range: 2020-06-01 is bar 152 and 2020-07-01 is bar 182,
// counting from 0.
constexpr int kBars = 200;

// A 200-bar daily file 600000.txt from 2020-01-01, and a settings folder of its own as the
// per-user one (XDG_CONFIG_HOME) for the run.
class ExportDrawingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Binary mode keeps the "\r\n" endings as written. The stream is closed, and so flushed, when
    // SetUp returns, before a test body runs the export.
    std::ofstream quotes(quotePath(), std::ios::binary);
    const double first = *base::serialDay(2020, 1, 1);
    for (int i = 0; i < kBars; ++i) {
      const base::DateParts day = base::dateParts(first + i);
      char date[16];
      std::snprintf(date, sizeof date, "%04d-%02d-%02d", day.year, day.month, day.day);
      // A slow rise with a repeatable jitter of 0 to 1.76 on top: bar 0 closes at 20.00, bar 1 at
      // 20 + 0.03 + 3 * 0.11 = 20.36.
      const double close = 20.0 + 0.03 * i + ((i * 37) % 17) * 0.11;
      // Fields padded as the quote files' are: a field of five characters or fewer is no price.
      quotes << "   " << date << "   " << base::formatFixed(close - 0.1, 2) << "   "
             << base::formatFixed(close + 0.3, 2) << "   " << base::formatFixed(close - 0.4, 2)
             << "   " << base::formatFixed(close, 2) << "   " << 100000 + i << "\r\n";
    }
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because the setenv below may invalidate the pointer getenv returned.
    if (old) m_oldConfigHome = old;
    // Kept apart from the string so that TearDown can tell a variable that was unset from one that
    // was set but empty.
    m_hadConfigHome = old != nullptr;
    ::setenv("XDG_CONFIG_HOME", m_dir.path("config").c_str(), 1);
  }
  // The environment belongs to the whole process, so the old state must come back before another
  // test runs.
  void TearDown() override {
    if (m_hadConfigHome) {
      ::setenv("XDG_CONFIG_HOME", m_oldConfigHome.c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
  }

  std::string quotePath() const { return m_dir.path("600000.txt"); }
  std::string ownDrawingsPath() const { return m_dir.path("config/quorvel/drawings/600000.json"); }

  // A trend line from 2020-06-01 to 2020-07-01 in RGB(1, 2, 3), width 2, and a note.
  static std::string drawingsText() {
    return R"({"version": 1, "drawings": [
      {"id": "t", "tool": "trend", "colour": "#010203", "width": 2,
       "anchors": [{"time": "2020-06-01", "price": 21}, {"time": "2020-07-01", "price": 27}]},
      {"id": "n", "tool": "note", "colour": "#010203", "text": "记号",
       "anchors": [{"time": "2020-06-15", "price": 24}]}]})";
  }

  std::string writeOwnDrawings() const {
    // SetUp only points the variable at the config folder; the folders below it are made here.
    std::filesystem::create_directories(std::filesystem::path(ownDrawingsPath()).parent_path());
    return m_dir.file("config/quorvel/drawings/600000.json", drawingsText());
  }

  // Splits at '\n' without keeping it. A final newline adds no empty entry, so "a\nb\n" gives two
  // lines; a last line without a newline is still taken, and empty text gives no lines.
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> all;
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      all.push_back(text.substr(start, end - start));
      start = end == std::string::npos ? text.size() : end + 1;
    }
    return all;
  }

  // The search resumes one byte after each hit, so overlapping matches count too: "aa" is found
  // twice in "aaa".
  static std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
      ++n;
    return n;
  }

  // GoogleTest builds a new fixture for each test, so drawings written by one test are not found
  // by the next.
  testing_support::TempDir m_dir;
  std::string m_oldConfigHome;
  bool m_hadConfigHome = false;
};

TEST_F(ExportDrawingsTest, DrawListsEndWithTheDrawingsAfterThePanelsOwnCommands) {
  const std::string file = m_dir.file("mine.json", drawingsText());
  for (const std::string panel : {"price", "dispersion"}) {
    SCOPED_TRACE(panel);
    const ExportRun plain = runWith({"--draw", panel, quotePath()});
    const ExportRun drawn = runWith({"--draw", panel, "--drawings", file, quotePath()});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
    const std::vector<std::string> before = lines(plain.out);
    const std::vector<std::string> after = lines(drawn.out);
    // Must be an ASSERT: the iterator range and the two indexes below are only valid when exactly
    // two lines were added.
    ASSERT_EQ(after.size(), before.size() + 2);
    EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + before.size()), before);
    // rfind with position 0 can match only at the start, so this is a "begins with" test.
    EXPECT_EQ(after[before.size()].rfind("line ", 0), 0u);
    // Colour #010203 comes out as 1,2,3, followed by the width 2 from the drawing.
    EXPECT_NE(after[before.size()].find(" 1,2,3 2 solid"), std::string::npos);
    EXPECT_EQ(after[before.size() + 1].rfind("text ", 0), 0u);
    EXPECT_NE(after[before.size() + 1].find("\"记号\" 10 normal 1,2,3"), std::string::npos);
  }
  // The volume panel has no prices: its list stays as it is.
  EXPECT_EQ(runWith({"--draw", "volume", "--drawings", file, quotePath()}).out,
            runWith({"--draw", "volume", quotePath()}).out);
}

TEST_F(ExportDrawingsTest, DailyAnchorsStandOnTheWeeksThatHoldThem) {
  // 2020-06-01 and 2020-07-01 are a Monday and a Wednesday; the weeks carry their Sundays' dates.
  const std::string file = m_dir.file("mine.json", drawingsText());
  // Neither trend anchor is the date of a weekly bar: 2020-06-01 belongs to the week dated
  // 2020-06-07 and 2020-07-01 to that of 2020-07-05. A lookup by equal dates would find no bar for
  // them.
  const ExportRun plain = runWith({"--draw", "price", "--period", "week", quotePath()});
  const ExportRun drawn =
      runWith({"--draw", "price", "--period", "week", "--drawings", file, quotePath()});
  ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
  const std::vector<std::string> before = lines(plain.out);
  const std::vector<std::string> after = lines(drawn.out);
  ASSERT_EQ(after.size(), before.size() + 2);
  EXPECT_NE(after[before.size()].find(" 1,2,3 2 solid"), std::string::npos);
}

TEST_F(ExportDrawingsTest, TheStocksOwnFileIsDrawnUnlessNoDrawingsIsGiven) {
  // This baseline has to run before writeOwnDrawings(), while the settings folder still holds no
  // drawings for the stock.
  const ExportRun none = runWith({"--draw", "price", quotePath()});
  ASSERT_EQ(none.exitCode, 0) << none.err;
  writeOwnDrawings();
  const ExportRun own = runWith({"--draw", "price", quotePath()});
  ASSERT_EQ(own.exitCode, 0) << own.err;
  EXPECT_EQ(lines(own.out).size(), lines(none.out).size() + 2);
  // The stock's file exists by now, so equal output shows that the option keeps it out.
  EXPECT_EQ(runWith({"--draw", "price", "--no-drawings", quotePath()}).out, none.out);

  const ExportRun svg = runWith({"--svg", "-", quotePath()});
  const ExportRun bare = runWith({"--svg", "-", "--no-drawings", quotePath()});
  ASSERT_EQ(svg.exitCode, 0) << svg.err;
  // The line and the note on the price and the dispersion panel.
  EXPECT_EQ(count(svg.out, "#010203"), 4u);
  // Zero here proves that the chart itself never uses this colour, so the four above come from the
  // drawings alone.
  EXPECT_EQ(count(bare.out, "#010203"), 0u);
  // Only the note carries this text, once on each of the two panels.
  EXPECT_EQ(count(svg.out, "记号"), 2u);
}

TEST_F(ExportDrawingsTest, AFileThatCannotBeUsedIsAnErrorAndLeftAsItIs) {
  // Valid JSON up to the cut in the middle of a key, so parsing must fail.
  const std::string broken = m_dir.file("broken.json", "{\"version\": 1, \"draw");
  const ExportRun run = runWith({"--draw", "price", "--drawings", broken, quotePath()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find(broken), std::string::npos) << run.err;
  EXPECT_TRUE(std::filesystem::exists(broken));
  // The file given by the user must not be renamed aside either.
  EXPECT_FALSE(std::filesystem::exists(broken + ".bad"));
  EXPECT_EQ(
      runWith({"--draw", "price", "--drawings", m_dir.path("none.json"), quotePath()}).exitCode, 1);

  // Wrong option combinations end with 2, where an unusable file ends with 1. Two rows pass the
  // broken file on purpose: getting 2 for them shows that the combination is reported rather than
  // the file's contents.
  const struct {
    std::vector<std::string> args;
    const char* says;
  } usage[] = {
      {{"--drawings", broken, quotePath()}, "--drawings needs --svg or --draw"},
      {{"--table", "window", "--no-drawings", quotePath()}, "--no-drawings needs --svg or --draw"},
      {{"--svg", "-", "--drawings", broken, "--no-drawings", quotePath()},
       "--drawings cannot be combined with --no-drawings"},
      {{"--scan", m_dir.path(""), "--no-drawings"}, "--scan cannot be combined with --no-drawings"},
  };
  for (const auto& c : usage) {
    const ExportRun bad = runWith(c.args);
    EXPECT_EQ(bad.exitCode, 2) << c.says;
    EXPECT_NE(bad.err.find(c.says), std::string::npos) << bad.err;
  }
}

}  // namespace
}  // namespace tools
