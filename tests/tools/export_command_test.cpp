/*
 * Runs the export command through runWith and checks the exit code, standard output and error text
 * of the result. Most tests share one suite-wide directory holding a 160-bar daily quote file and
 * a code table, and take their expected values from the core library: series() loads the same
 * file, the table builders, ChartView and RecordingCanvas give the reference, and the helpers read
 * CSV, SVG and status text back for comparison. Dates, row numbers and pixel positions written out
 * as literals follow from the fixture's formulas, so changing the fixture means recomputing them.
 * Tests that need unusual files or permissions make their own TempDir.
 */
#include "tools/export_command.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QXmlStreamReader>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/chart_view.h"
#include "analysis/dispersion.h"
#include "analysis/period_bars.h"
#include "analysis/status_panels.h"
#include "analysis/trend_signal.h"
#include "analysis/window_table.h"
#include "base/date.h"
#include "base/number_format.h"
#include "base/version.h"
#include "charts/chart_svg.h"
#include "charts/dispersion_panel.h"
#include "charts/price_panel.h"
#include "charts/recording_canvas.h"
#include "charts/volume_panel.h"
#include "quotes/quote_file.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "tools/export_run.h"

namespace tools {
namespace {

// What a usage error says after its reason.
constexpr const char* kUsageHint = "用 quorvel-export --help 查看用法。";

namespace fs = std::filesystem;

// More than the 145 rows of the default view and fewer than the rows of a 233-bar view, so one
// file gives both a completely filled table and one that starts before the first bar.
constexpr int kFixtureBars = 160;
// Bar 150 lies inside the newest 145-row window, which begins at bar 15, so the missing volume
// shows up there at row 135. It is also the newest bar when the view is shifted by 150 - 159 = -9.
constexpr int kBarWithoutVolume = 150;  // a short line: six fields, no volume

using testing::ExportRun;
using testing::runWith;

// Keeps empty parts, so n separators give n + 1 parts: "a,,b" gives "a", "" and "b". Text that
// ends in the separator gives a last empty part, and empty text gives one empty part; callers that
// count lines have to allow for this.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// The CSV as lines of fields; every line must end with "\n".
std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  // A non-fatal check, because gtest's ASSERT macros need a function returning void. On empty text
  // the code goes on: size() - 1 wraps round to the largest value, substr clamps it, and the
  // result is one line with one empty field.
  EXPECT_TRUE(!text.empty() && text.back() == '\n');
  for (const std::string& line : split(text.substr(0, text.size() - 1), '\n')) {
    // Quotes get no special treatment here, so this suits the number and date tables only; the
    // scan, whose codes may hold commas, is read with parseQuotedCsv.
    lines.push_back(split(line, ','));
  }
  return lines;
}

// A field read back: empty for an empty field, else the double it denotes.
base::Cell cellOfField(const std::string& field) {
  if (field.empty()) return std::nullopt;
  // stod stops at the first character that does not belong to the number, so the used count is
  // compared with the field's length: "12x" would give 12 with 2 of 3 characters used and fail.
  // Text that starts with no number at all throws. Callers compare the double exactly, so the
  // written text must read back to the same value.
  std::size_t used = 0;
  const double value = std::stod(field, &used);
  EXPECT_EQ(used, field.size()) << field;
  return value;
}

// A row without a bar has no date cell and is expected as an empty field, not as a formatted zero.
std::string dateField(const base::Cell& cell) { return cell ? base::formatDate(*cell) : ""; }

// An SVG file read back with an XML parser: the root's attributes, the clip rectangles by id,
// and every panel group with its elements in document order.
struct SvgElement {
  std::string tag;
  std::map<std::string, std::string> attributes;
  std::string text;
  // Throws when the attribute is missing, which ends the test with an error instead of comparing a
  // made-up zero.
  double number(const std::string& name) const { return std::stod(attributes.at(name)); }
};

struct SvgGroup {
  std::string id;
  std::string clipPath;
  std::vector<SvgElement> elements;
  // Document order is kept, because the SVG test compares this list with the labels in the order
  // the renderer wrote them.
  std::vector<std::string> texts() const {
    std::vector<std::string> found;
    for (const SvgElement& element : elements)
      if (element.tag == "text") found.push_back(element.text);
    return found;
  }
};

struct SvgDocument {
  bool wellFormed = false;
  std::string error;
  std::map<std::string, std::string> root;
  // Keyed by the id of the surrounding clipPath element, not by an id of the rectangle itself.
  std::map<std::string, SvgElement> clipRects;
  std::vector<SvgGroup> groups;
};

std::map<std::string, std::string> attributesOf(const QXmlStreamReader& reader) {
  std::map<std::string, std::string> attributes;
  for (const QXmlStreamAttribute& attribute : reader.attributes())
    attributes[attribute.qualifiedName().toString().toStdString()] =
        attribute.value().toString().toStdString();
  return attributes;
}

// Walks the XML once with two pieces of state: clipId, set by a clipPath until its rectangle
// arrives, and group, set while the reader is inside a g element. A file that cannot be opened
// leaves wellFormed false and says so in error.
SvgDocument readSvg(const std::string& path) {
  SvgDocument document;
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) {
    document.error = "cannot open";
    return document;
  }
  QXmlStreamReader reader(&file);
  std::string clipId;
  SvgGroup* group = nullptr;
  // atEnd() is also true after a parse error, so malformed input ends the loop; hasError() tells
  // the two endings apart afterwards.
  while (!reader.atEnd()) {
    reader.readNext();
    // Has to come before the filter for start elements, or the group would stay open and take in
    // elements that follow it. Groups are taken to be flat: the end of a nested g would close the
    // outer one too.
    if (reader.isEndElement() && reader.name() == QLatin1String("g")) group = nullptr;
    if (!reader.isStartElement()) continue;
    const std::string tag = reader.name().toString().toStdString();
    if (tag == "svg") {
      document.root = attributesOf(reader);
    } else if (tag == "clipPath") {
      clipId = reader.attributes().value(QLatin1String("id")).toString().toStdString();
    } else if (tag == "g") {
      const auto attributes = attributesOf(reader);
      // at() throws for a group without an id or a clip path, so both attributes are required of
      // each panel.
      document.groups.push_back({attributes.at("id"), attributes.at("clip-path"), {}});
      // push_back may move the vector's storage, so the pointer is taken anew after each insertion
      // and not kept from an earlier group.
      group = &document.groups.back();
    } else if (group) {
      SvgElement element{tag, attributesOf(reader), {}};
      // readElementText() moves the reader on to the text element's end tag, so the attributes
      // must be read before it, as the initializer above does.
      if (tag == "text") element.text = reader.readElementText().toStdString();
      group->elements.push_back(element);
    } else if (tag == "rect" && !clipId.empty()) {
      // Reached only outside a group, since the group branch is tried first; a rectangle drawn by
      // a panel therefore never counts as a clip rectangle. Clearing clipId afterwards makes each
      // id take just the first rectangle that follows it.
      document.clipRects[clipId] = {tag, attributesOf(reader), {}};
      clipId.clear();
    }
  }
  document.wellFormed = !reader.hasError();
  document.error = reader.errorString().toStdString();
  return document;
}

// A temporary directory with a 160-bar daily quote file (a header line first) and a dm.txt.
class ExportCommandTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Must come first: quotePath() and codesPath() both go through s_dir. The files are written
    // once and shared, so a test that adds files here needs names that no other test relies on
    // being absent.
    s_dir = std::make_unique<testing_support::TempDir>();

    std::ofstream quotes(quotePath(), std::ios::binary);
    // The header is the one line the loader skips, which is why the report test expects 161 lines
    // read and 160 accepted. Binary mode keeps the CR LF endings exactly as written.
    quotes << "      日期\t    开盘\t    最高\t    最低\t    收盘\t    成交量\r\n";
    // Bar i falls on the first day plus i, weekends included: bar 15 is 2019-01-16, bar 150 is
    // 2019-05-31 and bar 159, the newest, is 2019-06-09. The tests use these dates as literals.
    const double first = *base::serialDay(2019, 1, 1);
    for (int i = 0; i < kFixtureBars; ++i) {
      const base::DateParts day = base::dateParts(first + i);
      char date[16];
      std::snprintf(date, sizeof date, "%04d-%02d-%02d", day.year, day.month, day.day);
      // Closes wander up and down so that the flags differ from row to row.
      const double close = 20.0 + 0.05 * i + ((i * 37) % 17) * 0.13;
      // The open is 0.10 below the close in each bar, so every candle is a rising one. Bar 1, for
      // example, has 37 % 17 = 3 and closes at 20 + 0.05 + 0.39 = 20.44 with an open of 20.34.
      quotes << "   " << date << "   " << base::formatFixed(close - 0.1, 2) << "   "
             << base::formatFixed(close + 0.35, 2) << "   " << base::formatFixed(close - 0.42, 2)
             << "   " << base::formatFixed(close, 2);
      // The volume encodes the bar number, so a value in the output identifies its bar: the newest
      // gives 100000 + 159 * 731 = 216229, the number the status test expects.
      if (i != kBarWithoutVolume) quotes << "   " << 100000 + i * 731;
      quotes << "\r\n";
    }
    ASSERT_TRUE(quotes.good());

    std::ofstream codes(codesPath(), std::ios::binary);
    codes << "1,首行记录\tx\tx\tx\tx\tx\tx\tx\tx\tx\tx\r\n"
          << "600000,示例股份\t0\t1.5\t2.5\t0.3\t4.2\t12.5\t银行\t上海\t2019-06-30\t1999-11-10\r\n";
    ASSERT_TRUE(codes.good());
  }
  // Destroying the TempDir removes the directory with its files. It happens here and not at
  // program exit, after the last test of the suite has used the paths.
  static void TearDownTestSuite() { s_dir.reset(); }

  static std::string quotePath() { return s_dir->path("600000.txt"); }
  static std::string codesPath() { return s_dir->path("dm.txt"); }

  // Loads the file anew at each call, so no test can change the bars another one sees.
  static quotes::PriceSeries series() {
    const quotes::LoadResult load = quotes::loadQuoteFile(quotePath());
    EXPECT_EQ(load.status(), quotes::LoadStatus::Ok);
    return load.value().series;
  }

  // Checks the CSV fields of the first six columns (row, date, open, high, low, close).
  static void expectBarFields(const std::vector<std::string>& fields,
                              const base::NumberTable& table, std::size_t row) {
    // The same column constants are used for the series, window and dispersion tables, so the
    // three must agree on the first five columns. The caller has to make sure that there are at
    // least six fields, since operator[] does not check.
    EXPECT_EQ(fields[0], std::to_string(row));
    EXPECT_EQ(fields[1], dateField(table(quotes::kDate, row)));
    EXPECT_EQ(cellOfField(fields[2]), table(quotes::kOpen, row));
    EXPECT_EQ(cellOfField(fields[3]), table(quotes::kHigh, row));
    EXPECT_EQ(cellOfField(fields[4]), table(quotes::kLow, row));
    EXPECT_EQ(cellOfField(fields[5]), table(quotes::kClose, row));
  }

  static void expectWindowCsv(const std::string& csv, const analysis::WindowTable& table) {
    const auto lines = parseCsv(csv);
    // A failed ASSERT leaves this helper only, not the calling test. It still protects the loop
    // below from reading past the last line.
    ASSERT_EQ(lines.size(), table.rows() + 1);
    EXPECT_EQ(lines[0], (std::vector<std::string>{"row", "Date", "Open", "High", "Low", "Close",
                                                  "Fit5", "Fit4", "Volume", "Pattern"}));
    for (std::size_t row = 0; row < table.rows(); ++row) {
      SCOPED_TRACE("row " + std::to_string(row));
      const std::vector<std::string>& fields = lines[row + 1];
      ASSERT_EQ(fields.size(), 10u);
      expectBarFields(fields, table, row);
      EXPECT_EQ(cellOfField(fields[6]), table(analysis::kFit5, row));
      EXPECT_EQ(cellOfField(fields[7]), table(analysis::kFit4, row));
      EXPECT_EQ(cellOfField(fields[8]), table(analysis::kWindowVolume, row));
      // No flags means that the row cannot be judged, and the pattern field must then be empty.
      const std::optional<analysis::TrendFlags> flags =
          analysis::trendFlagsOfRow(table, static_cast<int>(row));
      EXPECT_EQ(fields[9], flags ? flags->pattern() : "");
    }
  }

  // The view the window shows after loading the fixture with this length and shift.
  static analysis::ChartView viewOf(int kn, int viewShift) {
    analysis::ChartView view;
    analysis::StatusPanels panels;
    analysis::resetView(view);
    // Length and shift are set after the reset and before the rebuilds, so that both tables are
    // built for them.
    view.kn = kn;
    view.viewShift = viewShift;
    const quotes::PriceSeries bars = series();
    analysis::rebuildWindow(view, bars, "600000.txt", panels);
    // The dispersion panel draws from its own table, so both rebuilds are needed before the view
    // can be passed to every renderer in panelRenderers().
    analysis::rebuildDispersion(view, bars);
    return view;
  }

  static std::unique_ptr<testing_support::TempDir> s_dir;
};

using PanelRenderer = std::function<void(charts::Canvas&, const analysis::ChartView&)>;

const std::map<std::string, PanelRenderer>& panelRenderers() {
  // Keyed by the panel names that --draw takes. Lookups use at(), so a misspelt name in a test
  // throws instead of drawing nothing.
  static const std::map<std::string, PanelRenderer> renderers{
      {"price",
       [](charts::Canvas& canvas, const analysis::ChartView& view) {
         charts::drawPricePanel(canvas, view.windowTable, view.kn);
       }},
      {"dispersion",
       [](charts::Canvas& canvas, const analysis::ChartView& view) {
         charts::drawDispersionPanel(canvas, view.dispersionTable, view.kn);
       }},
      {"volume",
       [](charts::Canvas& canvas, const analysis::ChartView& view) {
         charts::drawVolumePanel(canvas, view.windowTable, view.kn);
       }},
  };
  return renderers;
}

// What the renderer records on a RecordingCanvas of this extent, one command per line.
std::string recordedDrawing(const std::string& panel, const analysis::ChartView& view, double width,
                            double height) {
  charts::RecordingCanvas canvas(width, height);
  panelRenderers().at(panel)(canvas, view);
  std::string text;
  // The line feed after every command, the last one included, is what --draw prints, so the two
  // texts can be compared whole.
  for (const std::string& command : canvas.commands()) text += command + "\n";
  return text;
}

// The class only declares the static member; this definition gives it storage.
std::unique_ptr<testing_support::TempDir> ExportCommandTest::s_dir;

// The whole CSV is compared with a table built directly by the core, then single cells are pinned
// by literal row and date, so that an error shared by both sides would still be seen.
TEST_F(ExportCommandTest, WindowTableIsTheCoreTableOfTheNewest145Bars) {
  const quotes::PriceSeries bars = series();
  ASSERT_EQ(bars.rows(), static_cast<std::size_t>(kFixtureBars));  // the header line is dropped
  ASSERT_FALSE(bars(quotes::kVolume, kBarWithoutVolume).has_value());
  const analysis::WindowTable table = analysis::buildWindowTable(bars, 144, 0);

  const ExportRun run = runWith({quotePath()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  expectWindowCsv(run.out, table);

  // Row 0 is bar 15: rows before bar 143 have no trend values; the short line no volume.
  const auto lines = parseCsv(run.out);
  // A length of 144 gives 145 rows, and the header makes 146 lines. Row r shows bar 15 + r, so the
  // last line, 145, is row 144 with bar 159.
  ASSERT_EQ(lines.size(), 146u);
  EXPECT_EQ(lines[1][1], "2019-01-16");
  EXPECT_EQ(lines[128][6], "");  // row 127, bar 142
  EXPECT_NE(lines[129][6], "");  // row 128, bar 143
  EXPECT_EQ(lines[1 + kBarWithoutVolume - 15][8], "");
  // A pattern needs the trend values of its row and of the 5 rows before it.
  EXPECT_EQ(lines[5][9], "");           // row 4 cannot look back far enough
  EXPECT_EQ(lines[6][9], "");           // row 5, bar 20: no trend values
  EXPECT_EQ(lines[133][9], "");         // row 132, bar 147: bar 142 has none
  // Row 133 looks back to row 128, the first one with trend values, and so is the first to have a
  // pattern, written with four characters.
  EXPECT_EQ(lines[134][9].size(), 4u);  // row 133, bar 148 is the first judged
  EXPECT_EQ(lines[145][1], "2019-06-09");
}

TEST_F(ExportCommandTest, ShiftAndLengthChooseTheView) {
  const quotes::PriceSeries bars = series();

  const ExportRun back = runWith({"--shift", "-30", quotePath()});
  ASSERT_EQ(back.exitCode, 0) << back.err;
  expectWindowCsv(back.out, analysis::buildWindowTable(bars, 144, -30));
  // The newest row now shows bar 159 - 30 = 129. Row 0 would be bar -15, so the comparison above
  // also covers rows that lie before the file's first bar.
  EXPECT_EQ(parseCsv(back.out)[145][1], dateField(bars(quotes::kDate, 129)));

  const ExportRun shortWindow = runWith({quotePath(), "--kn", "89"});
  ASSERT_EQ(shortWindow.exitCode, 0) << shortWindow.err;
  expectWindowCsv(shortWindow.out, analysis::buildWindowTable(bars, 89, 0));
  // A length of 89 gives 90 rows plus the header. The option also stands after the file name here,
  // which covers both orders.
  EXPECT_EQ(parseCsv(shortWindow.out).size(), 91u);

  // The view never moves past the newest bar.
  const ExportRun forward = runWith({"--shift", "30", quotePath()});
  ASSERT_EQ(forward.exitCode, 0) << forward.err;
  // Asking for 30 bars beyond the newest must give the same output as no shift at all.
  EXPECT_EQ(forward.out, runWith({quotePath()}).out);
}

TEST_F(ExportCommandTest, DispersionTableIsTheCoreTable) {
  // The newest row is bar 149 and the view reaches back 233 bars from it, to bar -84, so the table
  // holds both empty rows and rows with statistics.
  const analysis::DispersionTable table = analysis::buildDispersionTable(series(), 233, -10);
  const ExportRun run =
      runWith({"--table", "dispersion", "--kn", "233", "--shift", "-10", quotePath()});
  ASSERT_EQ(run.exitCode, 0) << run.err;

  const auto lines = parseCsv(run.out);
  ASSERT_EQ(lines.size(), table.rows() + 1);
  EXPECT_EQ(lines[0], (std::vector<std::string>{"row", "Date", "Open", "High", "Low", "Close",
                                                "AvgHigh", "AvgLow", "AvgClose", "BandUp2",
                                                "BandUp3", "BandDown2", "BandDown3"}));
  // The two flags keep the comparison from passing on trivial data: at least one row must have no
  // date and at least one must have an average close.
  bool sawEmptyRow = false;
  bool sawStatistics = false;
  for (std::size_t row = 0; row < table.rows(); ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    const std::vector<std::string>& fields = lines[row + 1];
    ASSERT_EQ(fields.size(), 13u);
    expectBarFields(fields, table, row);
    for (std::size_t column = analysis::kAvgHigh; column <= analysis::kBandDown3; ++column) {
      // Field 0 is the row number, so table column c is found in field c + 1.
      EXPECT_EQ(cellOfField(fields[column + 1]), table(column, row));
    }
    sawEmptyRow = sawEmptyRow || fields[1].empty();
    sawStatistics = sawStatistics || !fields[8].empty();
  }
  // The 233-bar view reaches before the first of the 160 bars.
  EXPECT_TRUE(sawEmptyRow);
  EXPECT_TRUE(sawStatistics);
}

// The only table that does not depend on a window: its length is that of the file, so the view's
// length and shift play no part in the expected rows.
TEST_F(ExportCommandTest, SeriesTableHasEveryBarOfTheFile) {
  const quotes::PriceSeries bars = series();
  const ExportRun run = runWith({"--table", "series", quotePath()});
  ASSERT_EQ(run.exitCode, 0) << run.err;

  const auto lines = parseCsv(run.out);
  ASSERT_EQ(lines.size(), bars.rows() + 1);
  EXPECT_EQ(lines[0],
            (std::vector<std::string>{"row", "Date", "Open", "High", "Low", "Close", "Volume"}));
  for (std::size_t row = 0; row < bars.rows(); ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    ASSERT_EQ(lines[row + 1].size(), 7u);
    expectBarFields(lines[row + 1], bars, row);
    EXPECT_EQ(cellOfField(lines[row + 1][6]), bars(quotes::kVolume, row));
  }
}

TEST_F(ExportCommandTest, StatusPrintsTheTenPanelsOfTheWindow) {
  const quotes::PriceSeries bars = series();
  analysis::ChartView view;
  analysis::StatusPanels panels;
  analysis::resetView(view);
  // The title is passed as code and name, the form the command is expected to build from the code
  // table for 600000.
  analysis::rebuildWindow(view, bars, "600000 示例股份", panels);

  const ExportRun run = runWith({"--status", "--codes", codesPath(), quotePath()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The final line feed is cut off first; otherwise split would add an empty eleventh part and the
  // count of ten would fail.
  const auto lines = split(run.out.substr(0, run.out.size() - 1), '\n');
  ASSERT_EQ(lines.size(), 10u);
  for (int panel = 1; panel <= 10; ++panel) {
    EXPECT_EQ(lines[static_cast<std::size_t>(panel - 1)],
              std::to_string(panel) + "\t" + panels.text(panel));
  }
  EXPECT_EQ(lines[0], "1\t600000 示例股份");
  EXPECT_EQ(lines[1], "2\tKN=144");
  EXPECT_EQ(lines[2], "3\t2019-06-09");
  EXPECT_EQ(lines[7], "8\t成交量: 216229");  // the volume of the bar of panels 3 ... 7
  EXPECT_NE(lines[8], "9\t");                // the newest row has a verdict
  EXPECT_EQ(lines[9], "10\t日线");

  // A view whose newest bar has no volume: the bare label.
  const ExportRun noVolume = runWith(
      {"--status", "--shift", std::to_string(kBarWithoutVolume - (kFixtureBars - 1)), quotePath()});
  ASSERT_EQ(noVolume.exitCode, 0) << noVolume.err;
  // Here the last line feed is kept, so there is an empty part at the end and the size is checked
  // with a lower bound only.
  const auto shifted = split(noVolume.out, '\n');
  ASSERT_GE(shifted.size(), 8u);
  EXPECT_EQ(shifted[2], "3\t2019-05-31");
  EXPECT_EQ(shifted[7], "8\t成交量: ");

  // Without a code table the file name stays; the index names always apply.
  const ExportRun bare = runWith({"--status", quotePath()});
  ASSERT_EQ(bare.exitCode, 0) << bare.err;
  EXPECT_EQ(split(bare.out, '\n')[0], "1\t600000.txt");
}

// The bar without a volume counts as accepted: only the header line is skipped in the fixture.
TEST_F(ExportCommandTest, ReportPrintsTheCountsAndTheSkippedLines) {
  const ExportRun fixture = runWith({"--report", quotePath()});
  EXPECT_EQ(fixture.exitCode, 0);
  EXPECT_EQ(fixture.err, "");
  EXPECT_EQ(
      fixture.out,
      "读入 161 行，接受 160 行，跳过 1 行\n"
      "  第二字段过短(≤5字符): 1\n"
      "跳过的行（前 20 行）:\n"
      "1\t第二字段过短(≤5字符)\t      日期\t    开盘\t    最高\t    最低\t    收盘\t    成交量\n");

  const std::string mixed = s_dir->path("000002.txt");
  {
    std::ofstream file(mixed, std::ios::binary);
    // Each line aims at one rule: two good bars, an empty line, a line of 13 characters with no
    // second field, and a line of exactly 10 characters, which is still too short. The report
    // numbers skipped lines from 1 as they stand in the file, hence 2, 3 and 5.
    file << " 2019-06-28 1 2 3 4 5\r\n"
         << "\r\n"
         << "nosecondfield\r\n"
         << " 2019-06-29 1 2 3 4 5\r\n"
         << " 2019-6-28\r\n";
  }
  // The length option is accepted beside --report and has no effect on the counts.
  const ExportRun run = runWith({"--kn", "233", "--report", mixed});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out,
            "读入 5 行，接受 2 行，跳过 3 行\n"
            "  过短(≤10字符): 2\n"
            "  无第二字段: 1\n"
            "跳过的行（前 20 行）:\n"
            "2\t过短(≤10字符)\t\n"
            "3\t无第二字段\tnosecondfield\n"
            "5\t过短(≤10字符)\t 2019-6-28\n");

  // Nothing skipped: the counts only.
  const std::string clean = s_dir->path("000003.txt");
  { std::ofstream(clean, std::ios::binary) << " 2019-06-28 1 2 3 4 5\r\n"; }
  EXPECT_EQ(runWith({"--report", clean}).out, "读入 1 行，接受 1 行，跳过 0 行\n");
}

TEST_F(ExportCommandTest, ReportExcludesTheTablesAndTheStatusPanels) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--report", "--status", quotePath()},
        std::vector<std::string>{"--table", "series", "--report", quotePath()}}) {
    // Options that exclude each other are a usage error with exit code 2, while the missing file
    // at the end of this test gives 1; standard output stays empty in both cases.
    const ExportRun run = runWith(args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("--report"), std::string::npos);
    EXPECT_NE(run.err.find(kUsageHint), std::string::npos);
  }
  EXPECT_NE(exportUsage().find("--report"), std::string::npos);

  const ExportRun missing = runWith({"--report", s_dir->path("none.txt")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.out, "");
}

TEST_F(ExportCommandTest, MissingFileGivesTheWindowsMessageAndExitCode1) {
  const std::string missing = s_dir->path("000001.txt");
  const ExportRun run = runWith({missing});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  // The message is the loader's own reason with a line feed added, so the command and the loader
  // cannot drift apart in wording unnoticed.
  EXPECT_EQ(run.err, quotes::loadQuoteFile(missing).reason() + "\n");
  EXPECT_NE(run.err.find(missing + " 文件不存在!"), std::string::npos);

  // A path that exists but is a directory must fail like a missing file, with some message; the
  // wording is left open because it is not compared.
  const ExportRun directory = runWith({s_dir->path().string()});
  EXPECT_EQ(directory.exitCode, 1);
  EXPECT_EQ(directory.out, "");
  EXPECT_FALSE(directory.err.empty());

  const ExportRun noCodes = runWith({"--status", "--codes", s_dir->path("none.txt"), quotePath()});
  EXPECT_EQ(noCodes.exitCode, 1);
  EXPECT_EQ(noCodes.out, "");
}

// The expected text comes from running the same renderers on a RecordingCanvas of the given
// extent, so the test holds the command to the right panel, view and extent and not to a copied
// drawing.
TEST_F(ExportCommandTest, DrawPrintsThePanelRenderersCommandsAsTheRecordingCanvasWritesThem) {
  struct DrawCase {
    std::vector<std::string> args;
    std::string panel;
    int kn, viewShift;
    double width, height;
    std::string coordinates;  // where the panel maps its extent, after clearing
  };
  // The coordinates follow from the extent: the left edge is -800 and the right one is width -
  // 800, so 13455 gives 12655. For price and dispersion the top is height - 240 and the bottom
  // -240, so 5000.5 gives 4760.5; for volume both use 50, so 4335 gives 4285. Numbers in the forms
  // 1e4 and +2.5e3 have to be accepted too.
  const std::vector<DrawCase> cases{
      {{"--draw", "price"}, "price", 144, 0, 13455, 3495, "coordinates -800 3255 12655 -240"},
      {{"--draw", "dispersion"},
       "dispersion",
       144,
       0,
       13455,
       3495,
       "coordinates -800 3255 12655 -240"},
      {{"--draw", "volume"}, "volume", 144, 0, 13455, 4335, "coordinates -800 4285 12655 -50"},
      {{"--draw", "price", "--extent", "20000", "5000.5", "--kn", "89", "--shift", "-30"},
       "price",
       89,
       -30,
       20000,
       5000.5,
       "coordinates -800 4760.5 19200 -240"},
      {{"--extent", "1e4", "+2.5e3", "--draw", "volume", "--kn", "233"},
       "volume",
       233,
       0,
       10000,
       2500,
       "coordinates -800 2450 9200 -50"},
  };
  for (const DrawCase& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(quotePath());
    SCOPED_TRACE(args[1] + " " + std::to_string(c.kn));
    const ExportRun run = runWith(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string expected =
        recordedDrawing(c.panel, viewOf(c.kn, c.viewShift), c.width, c.height);
    EXPECT_EQ(run.out, expected);
    const auto lines = split(run.out, '\n');
    ASSERT_GT(lines.size(), 3u);
    // Finds the first line that does not begin with "cl", which skips the leading clear command
    // and stops at the coordinates line.
    EXPECT_EQ(
        *std::find_if(lines.begin(), lines.end(),
                      [](const std::string& line) { return line[0] != 'c' || line[1] != 'l'; }),
        c.coordinates);
    EXPECT_EQ(lines.back(), "");  // every command ends with a line feed
  }

  // Exact lines of the default price panel: clear, map, the frame's top border and the left
  // border at width 2, then the solid grid level 0 with its tick and labels.
  const ExportRun price = runWith({"--draw", "price", quotePath()});
  const auto lines = split(price.out, '\n');
  EXPECT_EQ(lines[0], "clear 40,40,40");
  // The frame spans the plot without its side margins: 13455 - 2 * 800 = 11855 wide, with the top
  // border at 3255 - 50 = 3205.
  EXPECT_EQ(lines[2], "line 0 3205 11855 3205 128,42,42 1 solid");
  EXPECT_EQ(lines[3], "line 0 0 0 3205 128,42,42 2 solid");
  EXPECT_EQ(lines[5], "line 0 0 11855 0 128,42,42 1 solid");
  EXPECT_EQ(lines[6], "line 0 0 -50 0 128,42,42 1 solid");
  EXPECT_EQ(lines[7].substr(0, 15), "text -800 80 \" ");
  // The label itself depends on the prices, so only the 15 characters before it and the 23 after
  // it are compared.
  EXPECT_EQ(lines[7].substr(lines[7].size() - 23), "\" 10 normal 176,176,176");
  std::size_t boxes = 0;
  for (const std::string& line : lines) boxes += line.rfind("box ", 0) == 0 ? 1 : 0;
  // One box per window row, 145 at the default length.
  EXPECT_EQ(boxes, 145u);
}

// Reads the written file back as XML and checks layout, clipping, labels and a few exact shapes.
// The target already exists, so the run must also replace an older file completely; leftover text
// would break the parse.
TEST_F(ExportCommandTest, SvgIsTheThreePanelsAsTheWindowLaysThemOut) {
  const std::string out = s_dir->path("chart.svg");
  { std::ofstream(out) << "an older file"; }
  const ExportRun run = runWith({"--svg", out, quotePath()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");

  const SvgDocument svg = readSvg(out);
  ASSERT_TRUE(svg.wellFormed) << svg.error;
  // 1920 x 1080 pixels: panels 28600 twips (1907 pixels) wide, 6480, 6480 and 2065 twips
  // (432, 432 and 138 pixels) high.
  EXPECT_EQ(svg.root.at("width"), "1907");
  EXPECT_EQ(svg.root.at("height"), "1002");
  EXPECT_EQ(svg.root.at("viewBox"), "0 0 1907 1002");
  EXPECT_NE(svg.root.at("font-family").find("WenQuanYi Zen Hei"), std::string::npos);
  ASSERT_EQ(svg.groups.size(), 3u);
  // Left, top, width and height in pixels. The panels are stacked without gaps: 432 + 432 = 864 is
  // the top of the third, and 864 + 138 = 1002 is the height of the picture.
  const std::vector<std::vector<double>> places{
      {0, 0, 1907, 432}, {0, 432, 1907, 432}, {0, 864, 1907, 138}};
  const analysis::ChartView view = viewOf(144, 0);
  const std::vector<std::string> panels{"price", "dispersion", "volume"};
  for (std::size_t n = 0; n < 3; ++n) {
    SCOPED_TRACE(panels[n]);
    const SvgGroup& group = svg.groups[n];
    const std::string id = "PIC_KXT" + std::to_string(n);
    EXPECT_EQ(group.id, id);
    EXPECT_EQ(group.clipPath, "url(#" + id + "-clip)");
    // The group's clip path refers to the rectangle by id, so both names must match: PIC_KXT0 goes
    // with PIC_KXT0-clip.
    ASSERT_EQ(svg.clipRects.count(id + "-clip"), 1u);
    const SvgElement& clip = svg.clipRects.at(id + "-clip");
    EXPECT_EQ(clip.number("x"), places[n][0]);
    EXPECT_EQ(clip.number("y"), places[n][1]);
    EXPECT_EQ(clip.number("width"), places[n][2]);
    EXPECT_EQ(clip.number("height"), places[n][3]);
    // The panel is cleared first, over its whole rectangle.
    ASSERT_FALSE(group.elements.empty());
    EXPECT_EQ(group.elements[0].tag, "rect");
    EXPECT_EQ(group.elements[0].attributes.at("fill"), "#282828");
    EXPECT_EQ(group.elements[0].number("y"), places[n][1]);
    EXPECT_EQ(group.elements[0].number("height"), places[n][3]);
    // Every label lies inside the panel: the texts are those its renderer writes, in order.
    charts::RecordingCanvas recording(places[n][2] * 15, places[n][3] * 15);
    panelRenderers().at(panels[n])(recording, view);
    std::vector<std::string> recorded;
    for (const std::string& command : recording.commands()) {
      const std::size_t open = command.find('"');
      // Takes what stands between the first and the last double quote, so a quote inside a label
      // would survive. From text 0 0 "ab" 10 normal 1,2,3 the quotes are at 9 and 12, and two
      // characters from position 10 give ab.
      if (command.rfind("text ", 0) == 0)
        recorded.push_back(command.substr(open + 1, command.rfind('"') - open - 1));
    }
    EXPECT_EQ(group.texts(), recorded);
  }

  // The top borders of the price and the volume panel, 50 twips below each panel's top edge,
  // from the plot's left border 800 twips in to its right border 800 twips before the edge.
  const auto hasLine = [](const SvgGroup& group, std::vector<double> at, const std::string& colour,
                          int width) {
    for (const SvgElement& element : group.elements)
      if (element.tag == "line" && element.number("x1") == at[0] && element.number("y1") == at[1] &&
          element.number("x2") == at[2] && element.number("y2") == at[3] &&
          element.attributes.at("stroke") == colour && element.number("stroke-width") == width)
        return true;
    return false;
  };
  // At 15 twips to the pixel, 800 twips are 53.3 pixels, drawn at 53. The line of width 1 lies at
  // 3.5 and not at 3: an SVG stroke is centred on its line, so the half pixel makes it cover
  // exactly one pixel row.
  EXPECT_TRUE(hasLine(svg.groups[0], {53, 3.5, 1854, 3.5}, "#802a2a", 1));
  // A stroke of width 2 covers whole pixels when its centre is on a whole coordinate, hence 53.
  // The lower end is the zero line, (6480 - 240) / 15 = 416.
  EXPECT_TRUE(hasLine(svg.groups[0], {53, 416, 53, 3}, "#802a2a", 2));
  EXPECT_TRUE(hasLine(svg.groups[2], {53, 867.5, 1854, 867.5}, "#ff0000", 1));

  // The fixture's bars all close above their open: 145 red candles, the trend lines, one volume
  // bar per window row.
  const auto countOf = [](const SvgGroup& group, const std::string& tag,
                          const std::string& colour) {
    std::size_t count = 0;
    for (const SvgElement& element : group.elements) {
      // Lines are coloured by their stroke, rectangles by their fill, so the attribute to compare
      // depends on the tag.
      const std::string paint = tag == "line" ? "stroke" : "fill";
      if (element.tag == tag && element.attributes.at(paint) == colour) ++count;
    }
    return count;
  };
  EXPECT_EQ(countOf(svg.groups[0], "rect", "#ff0000"), 145u);
  EXPECT_EQ(countOf(svg.groups[1], "rect", "#ff0000"), 145u);
  EXPECT_EQ(countOf(svg.groups[0], "rect", "#00ff00"), 0u);
  // Rows 128 to 144 are 17 points, which are joined by 16 line segments.
  EXPECT_EQ(countOf(svg.groups[0], "line", "#ff00ff"), 144u - 128u);  // Fit5 from row 128 on
  // Row 135 has no volume and is still expected to add a rectangle, so the sum is the full row
  // count. Red and green are added because only the sum is fixed here.
  EXPECT_EQ(countOf(svg.groups[2], "rect", "#ff0000") + countOf(svg.groups[2], "rect", "#00ff00"),
            145u);

  // Another window size and view.
  const ExportRun small = runWith({"--svg", out, "--size", "947x747", "--kn", "89", quotePath()});
  ASSERT_EQ(small.exitCode, 0) << small.err;
  const SvgDocument design = readSvg(out);
  ASSERT_TRUE(design.wellFormed) << design.error;
  EXPECT_EQ(design.root.at("width"), "934");
  EXPECT_EQ(design.root.at("height"), "669");
  ASSERT_EQ(design.groups.size(), 3u);
  // A length of 89 gives 90 rows, so 90 volume bars show that --kn reaches the SVG as well.
  EXPECT_EQ(
      countOf(design.groups[2], "rect", "#ff0000") + countOf(design.groups[2], "rect", "#00ff00"),
      90u);
}

TEST_F(ExportCommandTest, SvgThatCannotBeWrittenKeepsWhatWasThereAndExitsWith1) {
  const fs::path folder = s_dir->path() / "kept";
  // The second target is a directory with the name of the output, and the first one lies in a
  // folder that does not exist. These two fail whichever user runs the tests, unlike a permission
  // check, which would not bind root.
  fs::create_directories(folder / "existing.svg");
  for (const fs::path& out : {folder / "missing" / "chart.svg", folder / "existing.svg"}) {
    SCOPED_TRACE(out.string());
    const ExportRun run = runWith({"--svg", out.string(), quotePath()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    // rfind with position 0 tests for a prefix: the message must begin with the path that could
    // not be written.
    EXPECT_EQ(run.err.rfind(out.string() + ": ", 0), 0u) << run.err;
  }
  EXPECT_TRUE(fs::is_directory(folder / "existing.svg"));
  // No temporary file is left behind.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename());
  // Comparing the whole listing catches a leftover of any name. With a single expected entry, the
  // unspecified order of directory_iterator does not matter.
  EXPECT_EQ(left, std::vector<std::string>{"existing.svg"});
}

// CSV lines as RFC 4180 writes them: fields split at commas outside double quotes, a doubled
// quote inside them one quote, every line ended by CR LF.
std::vector<std::vector<std::string>> parseQuotedCsv(const std::string& text) {
  // The last line in the list is the one being filled, and it holds at least one field at all
  // times, so lines.back().back() is valid from the first character on.
  std::vector<std::vector<std::string>> lines(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    // Bound anew for each character, since adding a field or a line may move the strings in
    // memory.
    std::string& field = lines.back().back();
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (k + 1 < text.size() && text[k + 1] == '"') {
        field += '"';
        // Skips the second quote of the pair, which would otherwise be taken as the closing one.
        // The text "60""001",, is read as the field 60"001 followed by two empty fields.
        ++k;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      lines.back().emplace_back();
    } else if (c == '\r' && k + 1 < text.size() && text[k + 1] == '\n') {
      lines.emplace_back(1);
      ++k;
    } else {
      // A CR without a LF after it also ends up here and stays part of the field, so a wrong line
      // ending shows as a wrong value.
      field += c;
    }
  }
  EXPECT_FALSE(quoted) << "an unclosed quote";
  EXPECT_EQ(lines.back(), std::vector<std::string>(1)) << "the last line has no CR LF";
  // After the last CR LF one fresh line with one empty field is open. It is checked above and then
  // removed, so the result holds the finished lines only.
  lines.pop_back();
  return lines;
}

// The ten panels that --status prints for `args`, by panel number.
std::map<int, std::string> statusPanels(std::vector<std::string> args) {
  // args is a copy, so the caller's list is not changed.
  args.insert(args.begin(), "--status");
  const ExportRun run = runWith(args);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::map<int, std::string> panels;
  for (const std::string& line : split(run.out, '\n')) {
    const std::size_t tab = line.find('\t');
    // Cuts at the first tab only; the rest of the line is the panel's text. The empty part after
    // the last line feed has no tab and is passed over.
    if (tab != std::string::npos) panels[std::stoi(line.substr(0, tab))] = line.substr(tab + 1);
  }
  return panels;
}

TEST_F(ExportCommandTest, ScanPrintsOneCsvLinePerListedFileWithWhatTheWindowShows) {
  testing_support::TempDir dir;
  std::ifstream fixture(quotePath(), std::ios::binary);
  const std::string bars((std::istreambuf_iterator<char>(fixture)), {});
  // Names in byte order: a quote and a comma in a code need quoting.
  const std::vector<std::string> listed = {"60\"001.txt", "60,000.txt", "600000.txt", "600001.txt",
                                           "999999.txt"};
  // 600001.txt is left empty to cover a listed file without bars; the others get the fixture's
  // content.
  for (const std::string& name : listed) dir.file(name, name == "600001.txt" ? "" : bars);
  dir.file("SH600000.txt", bars);  // not a listed name
  // A directory whose name looks like a quote file must not be listed; the line count below would
  // be one too high if it were.
  fs::create_directory(dir.path("600002.txt"));

  for (const std::string kn : {"144", "233"}) {
    SCOPED_TRACE("KN " + kn);
    const ExportRun run =
        runWith({"--scan", dir.path().string(), "--kn", kn, "--codes", codesPath()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Looks at the raw text once, so that the quoting itself is checked and not just that the
    // parser can undo it. The two commas show that the name is empty and unquoted.
    EXPECT_NE(run.out.find("\"60\"\"001\",,"), std::string::npos);
    const auto lines = parseQuotedCsv(run.out);
    ASSERT_EQ(lines.size(), listed.size() + 1);
    EXPECT_EQ(lines[0],
              (std::vector<std::string>{"代码", "名称", "周期", "日期", "收盘", "涨跌%", "成交量",
                                        "信号", "形态", "读入K线", "跳过行", "原因"}));
    // The name alone, as the scan window shows it; none for a file the code table does not name.
    const std::vector<std::string> names = {"", "", "示例股份", "", "上证指数"};
    for (std::size_t k = 0; k < listed.size(); ++k) {
      SCOPED_TRACE(listed[k]);
      const std::vector<std::string>& fields = lines[k + 1];
      ASSERT_EQ(fields.size(), 12u);
      EXPECT_EQ(fields[0], listed[k].substr(0, 6));
      EXPECT_EQ(fields[1], names[k]);
      std::map<int, std::string> window =
          statusPanels({"--kn", kn, "--codes", codesPath(), dir.path(listed[k])});
      // The window's title is the code and the name, or the file name when the code table has no
      // name for it; the scan has separate columns, so the title is put together again here.
      EXPECT_EQ(fields[1].empty() ? listed[k] : fields[0] + " " + fields[1], window[1]);
      EXPECT_EQ(fields[2], window[10]);
      EXPECT_EQ(fields[3], window[3]);
      // The window's panels carry a label and the CSV column does not, so the label is put in
      // front before comparing. This also works for an empty value.
      EXPECT_EQ("收盘: " + fields[4], window[7]);
      EXPECT_EQ("成交量: " + fields[6], window[8]);
      EXPECT_EQ(fields[7], window[9]);
      EXPECT_EQ(fields[11], "");
      if (listed[k] == "600001.txt") {
        // No bars: no verdict and no pattern, in the scan as in --status.
        EXPECT_EQ(fields[7], "");
        EXPECT_EQ(fields[8], "");
        EXPECT_EQ(window[9], "");
        EXPECT_EQ(fields[3], "");
        EXPECT_EQ(fields[5], "");
        EXPECT_EQ(fields[9], "0");
        EXPECT_EQ(fields[10], "0");
        continue;
      }
      EXPECT_EQ(fields[2], "日线");
      EXPECT_EQ(fields[3], "2019-06-09");
      EXPECT_EQ(fields[8].size(), 4u);
      EXPECT_EQ(fields[9], std::to_string(kFixtureBars));
      EXPECT_EQ(fields[10], "1");  // the header line
    }
  }
  // The change is the newest close against the one before, as the series holds them.
  const quotes::PriceSeries series = ExportCommandTest::series();
  const std::size_t last = series.rows() - 1;
  // With the fixture's formula the last two closes are 29.85 and 28.08, so the change is (28.08 /
  // 29.85 - 1) * 100, written as -5.93.
  const double change =
      (*series(quotes::kClose, last) / *series(quotes::kClose, last - 1) - 1) * 100;
  const auto lines = parseQuotedCsv(runWith({"--scan", dir.path().string()}).out);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[3][5], base::formatFixed(change, 2));
  EXPECT_EQ(lines[3][1], "") << "without --codes only the index names";
  EXPECT_EQ(lines[5][1], "上证指数");
}

TEST_F(ExportCommandTest, ScanOfAMissingDirectoryOrCodeTableExitsWith1) {
  testing_support::TempDir dir;
  // Three ways to fail: a path that does not exist, a path that is a regular file, and a readable
  // directory combined with a missing code table. Standard output must stay empty, so not even the
  // CSV header may be printed first.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--scan", dir.path("missing")},
        std::vector<std::string>{"--scan", quotePath()},
        std::vector<std::string>{"--scan", dir.path().string(), "--codes", dir.path("dm.txt")}}) {
    SCOPED_TRACE(args[1]);
    const ExportRun run = runWith(args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
  }
}

// Permission bits bind only an unprivileged user: the checks run as one (nobody when the
// tests run as root), in a child process.
TEST_F(ExportCommandTest, ScanOfADirectoryThatCannotBeReadExitsWith1AndTheReason) {
  testing_support::TempDir dir;
  const fs::path quotes = dir.path() / "hq";
  fs::create_directory(quotes);
  std::ifstream fixture(quotePath(), std::ios::binary);
  // The bars are read here and copied into this test's own directory, because the suite's
  // directory belongs to the user running the tests and mkdtemp gives it to that user alone.
  const std::string bars((std::istreambuf_iterator<char>(fixture)), {});
  std::ofstream(quotes / "600000.txt", std::ios::binary) << bars;
  // Must come after the files are made, as it hands over what exists at that moment. When the
  // tests do not run as root it returns an empty text and nothing is skipped.
  if (const std::string why = testing_support::handToUnprivilegedUser(dir.path()); !why.empty())
    GTEST_SKIP() << why;
  // Failures recorded by gtest in a forked child would stay in the child's memory, so the checks
  // collect their messages in a string, which is returned to the parent and compared there.
  const std::string failed = testing_support::runUnprivileged([&]() -> std::string {
    std::string problems;
    const auto check = [&](bool held, const std::string& what) {
      if (!held) problems += what + "\n";
    };
    const ExportRun readable = runWith({"--scan", quotes.string()});
    // First shows that the scan works for this user, so that the failures below can only come from
    // the changed mode. The search text starts with CR LF to find the code at the start of a data
    // line.
    check(readable.exitCode == 0 && readable.out.find("\r\n600000,") != std::string::npos,
          "the readable directory is scanned: " + readable.err);
    // Without any permission the directory can be neither entered nor listed; with execute alone
    // it can be entered but not listed. Both must give the same message. The mode is printed in
    // decimal, so owner_exec, octal 100, appears as 64.
    for (const fs::perms mode : {fs::perms::none, fs::perms::owner_exec}) {
      fs::permissions(quotes, mode);
      const ExportRun run = runWith({"--scan", quotes.string()});
      const std::string mark = " (mode " + std::to_string(static_cast<int>(mode)) + ")";
      check(run.exitCode == 1, "exit code " + std::to_string(run.exitCode) + mark);
      check(run.out.empty(), "output: " + run.out + mark);
      check(run.err == quotes.string() + ": " + std::strerror(EACCES) + "\n",
            "message: " + run.err + mark);
    }
    // TempDir restores permissions on its top directory only, so an unreadable hq below it could
    // not be emptied by an ordinary user when the test ends.
    fs::permissions(quotes, fs::perms::owner_all);
    return problems;
  });
  EXPECT_EQ(failed, "");
}

TEST_F(ExportCommandTest, EveryFormOfAnOptionGivesTheSameOutput) {
  const std::string file = quotePath();
  // The reference for all the forms below: "=" instead of a blank, options after the file, names
  // shortened as far as they stay unambiguous, and "--" before the file.
  const ExportRun apart = runWith({"--kn", "233", "--table", "dispersion", file});
  ASSERT_EQ(apart.exitCode, 0) << apart.err;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--kn=233", "--table=dispersion", file},
        std::vector<std::string>{file, "--kn", "233", "--table", "dispersion"},
        std::vector<std::string>{"--k", "233", "--ta=dispersion", file},
        std::vector<std::string>{"--kn", "233", "--table", "dispersion", "--", file}}) {
    const ExportRun run = runWith(args);
    EXPECT_EQ(run.exitCode, 0) << args[0] << run.err;
    EXPECT_EQ(run.out, apart.out) << args[0];
  }
  // A negative shift is a value, after a blank or an "=".
  EXPECT_EQ(runWith({"--shift", "-30", "--status", file}).out,
            runWith({"--shift=-30", "--status", file}).out);

  for (const std::string help : {"-h", "--help", "--he"}) {
    const ExportRun run = runWith({help});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, exportUsage());
  }
  for (const std::string version : {"-v", "--version"}) {
    const ExportRun run = runWith({version});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, std::string("quorvel-export ") + base::kVersion + "\n");
  }
}

TEST_F(ExportCommandTest, ByteOrderMarkGoesBeforeTheCsvTablesAndTheScanOnly) {
  const std::string bom = "\xEF\xBB\xBF";
  for (const std::string table : {"window", "dispersion", "series"}) {
    const ExportRun plain = runWith({"--table", table, quotePath()});
    const ExportRun marked = runWith({"--table", table, "--bom", quotePath()});
    ASSERT_EQ(marked.exitCode, 0) << marked.err;
    EXPECT_EQ(marked.out, bom + plain.out) << table;
    // Guards the comparison above: without the option the table must not already begin with the
    // mark.
    EXPECT_NE(plain.out.substr(0, 3), bom);
  }
  testing_support::TempDir dir;
  std::ifstream fixture(quotePath(), std::ios::binary);
  dir.file("600000.txt", std::string((std::istreambuf_iterator<char>(fixture)), {}));
  const ExportRun plain = runWith({"--scan", dir.path().string()});
  const ExportRun marked = runWith({"--scan", dir.path().string(), "--bom"});
  ASSERT_EQ(marked.exitCode, 0) << marked.err;
  EXPECT_EQ(marked.out, bom + plain.out);
  // The mark takes three bytes and the two characters of the first heading take three bytes each
  // in UTF-8, so the heading is the six bytes from offset 3.
  EXPECT_EQ(marked.out.substr(3, 6), "代码");
}

TEST_F(ExportCommandTest, BadOptionsPrintUsageAndExitCode2) {
  const std::string file = quotePath();
  // Each list must be refused for its own reason. Some depend on how values are taken: in --draw
  // FILE the file name becomes the panel name, and --scan refuses --shift even with the value 0,
  // so giving the option counts and not its value.
  const std::vector<std::vector<std::string>> cases = {
      {},                     // no FILE
      {"--kn", "144"},        // no FILE
      {file, file},           // two FILEs
      {"--kn", "100", file},  // not a menu length
      {"--kn", "abc", file},
      {"--kn", "144x", file},
      {"--shift", "-3.5", file},
      {"--shift", "back", file},
      {"--shift", "99999999999999999999", file},
      {"--table", "volume", file},
      {"--frobnicate", file},
      {file, "--kn"},  // missing value
      {file, "--codes"},
      // Drawing lists: a panel by name, an extent of two positive finite numbers.
      {"--draw", "candles", file},
      {"--draw", file},
      {"--draw", "price", "--extent", "0", "3495", file},
      {"--draw", "price", "--extent", "13455", "-1", file},
      {"--draw", "price", "--extent", "nan", "3495", file},
      {"--draw", "price", "--extent", "13455", "inf", file},
      {"--draw", "price", "--extent", "1e999", "3495", file},
      {"--draw", "price", "--extent", "13455px", "3495", file},
      {"--draw", "price", "--extent", "13455", file},  // FILE taken as the height
      {"--draw", "price", file, "--extent", "13455"},
      {"--extent", "13455", "3495", file},  // no --draw
      // SVG: a size WxH in whole pixels, only with --svg.
      {"--svg", "chart.svg", "--size", "1920", file},
      {"--svg", "chart.svg", "--size", "0x1080", file},
      {"--svg", "chart.svg", "--size", "1920x-5", file},
      {"--svg", "chart.svg", "--size", "1920.5x1080", file},
      {"--size", "1920x1080", file},  // no --svg
      {"--svg", "", file},
      {file, "--svg"},
      // One output at a time.
      {"--draw", "price", "--svg", "chart.svg", file},
      {"--svg", "chart.svg", "--table", "window", file},
      {"--draw", "volume", "--status", file},
      {"--report", "--draw", "volume", file},
      // The scan: a directory, no FILE, no view or output to choose.
      {"--scan"},
      {"--scan", ""},
      {"--scan", ".", file},
      {"--scan", ".", "--kn", "100"},
      {"--scan", ".", "--shift", "-30"},
      {"--scan", ".", "--shift", "0"},
      {"--scan", ".", "--table", "window"},
      {"--scan", ".", "--status"},
      {"--scan", ".", "--report"},
      {"--scan", ".", "--draw", "price"},
      {"--scan", ".", "--svg", "chart.svg"},
      // The one grammar: values after "=", unknown and ambiguous names.
      {"--kn=100", file},
      {"--kn=", file},
      {"--s", file},
      {"--status=1", file},
      // A byte order mark only before CSV.
      {"--bom", "--status", file},
      {"--bom", "--report", file},
      {"--bom", "--draw", "price", file},
      {"--bom", "--svg", "chart.svg", file},
      // A period by its word.
      {"--period", "weekly", file},
      {"--period", "7", file},
      {"--period", "", file},
      {file, "--period"},
      {"--period=Week", file},
  };
  for (const std::vector<std::string>& args : cases) {
    std::string joined;
    for (const std::string& arg : args) joined += arg + " ";
    // The joined arguments identify the failing case, as the loop has no other name for it.
    SCOPED_TRACE(joined);
    const ExportRun run = runWith(args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(kUsageHint), std::string::npos);
  }
}

// ---- --period: the chosen period's bars in place of the file's, for every output ----------

// A 5-minute file of three trading days, each opening with the 09:25 auction bar.
std::string fiveMinuteFile(const testing_support::TempDir& dir) {
  std::string path = dir.path("601318.txt");
  std::ofstream file(path, std::ios::binary);
  file << " 时间 开盘 最高 最低 收盘 成交量\r\n";
  int n = 0;
  for (const int day : {7, 8, 9}) {
    // A day has 49 bars: the auction bar at 09:25, 24 from 09:35 to 11:30 and 24 from 13:05 to
    // 15:00. The times are minutes since midnight, so 575 prints as 09:35.
    std::vector<int> times = {9 * 60 + 25};
    for (int t = 9 * 60 + 35; t <= 11 * 60 + 30; t += 5) times.push_back(t);
    for (int t = 13 * 60 + 5; t <= 15 * 60; t += 5) times.push_back(t);
    for (const int t : times) {
      const double close = 50 + 0.01 * ((n * 37) % 23);
      char line[128];
      // n runs on over the three days, so volume 1000 + n is different for each bar and a sum
      // shows which bars went into it. The first bar closes at 50.00 and opens at 49.98.
      std::snprintf(line, sizeof line, " 2025-04-%02d-%02d:%02d %.2f %.2f %.2f %.2f %d\r\n", day,
                    t / 60, t % 60, close - 0.02, close + 0.05, close - 0.06, close, 1000 + n);
      file << line;
      ++n;
    }
  }
  return path;
}

// The view the window shows for `bars` (built bars, starting from the period's name).
analysis::ChartView builtView(const quotes::PriceSeries& bars, analysis::BuiltPeriod period,
                              analysis::StatusPanels& panels) {
  analysis::ChartView view;
  analysis::resetView(view);
  // Set before rebuildWindow, because the caption in panel 10 starts from this name.
  view.periodName = analysis::periodName(period);
  analysis::rebuildWindow(view, bars, "600000.txt", panels);
  analysis::rebuildDispersion(view, bars);
  return view;
}

TEST_F(ExportCommandTest, PeriodBarsReplaceTheFilesBarsInEveryOutput) {
  using analysis::BuiltPeriod;
  for (const auto& [word, period, name] : {std::tuple{"week", BuiltPeriod::Week, "周线"},
                                           std::tuple{"month", BuiltPeriod::Month, "月线"}}) {
    SCOPED_TRACE(word);
    const quotes::PriceSeries built = analysis::buildPeriodBars(series(), period);
    // The fixture covers 6 months and 23 weeks, a first one of 6 days and then 22 full ones. The
    // bounds make sure that bars were really combined and that enough are left to compare.
    ASSERT_GT(built.rows(), 4u);
    ASSERT_LT(built.rows(), series().rows());
    analysis::StatusPanels panels;
    const analysis::ChartView view = builtView(built, period, panels);

    const ExportRun table = runWith({"--period", word, "--table", "series", quotePath()});
    ASSERT_EQ(table.exitCode, 0) << table.err;
    const auto lines = parseCsv(table.out);
    ASSERT_EQ(lines.size(), built.rows() + 1);
    for (std::size_t row = 0; row < built.rows(); ++row) {
      expectBarFields(lines[row + 1], built, row);
      EXPECT_EQ(cellOfField(lines[row + 1][6]), built(quotes::kVolume, row));
    }
    expectWindowCsv(runWith({"--period", word, quotePath()}).out, view.windowTable);

    // The caption names the built period: weeks end on Sundays here, 7 days apart; the month
    // ends the caption looks at are 31 days apart, so the name is the one the bars started from.
    const std::map<int, std::string> status = statusPanels({"--period", word, quotePath()});
    EXPECT_EQ(status.at(10), name);
    EXPECT_EQ(status.at(3), base::formatDate(*built(quotes::kDate, built.rows() - 1)));
    // The view and the panels come from the built bars, so all ten texts must match, not just the
    // caption and the date.
    for (int panel = 1; panel <= 10; ++panel) EXPECT_EQ(status.at(panel), panels.text(panel));

    const ExportRun draw = runWith({"--period", word, "--draw", "price", quotePath()});
    ASSERT_EQ(draw.exitCode, 0) << draw.err;
    EXPECT_EQ(draw.out, recordedDrawing("price", view, 13455, 3495));
    // A command that ignored --period would print the daily drawing, so the two must differ.
    EXPECT_NE(draw.out, runWith({"--draw", "price", quotePath()}).out);

    // With "-" as the target the picture goes to standard output, where it is compared as text
    // with what chartSvg gives for the default size.
    const ExportRun svg = runWith({"--period", word, "--svg", "-", quotePath()});
    ASSERT_EQ(svg.exitCode, 0) << svg.err;
    const charts::ChartPicture picture =
        charts::windowChartPicture(1920, 1080, 15, charts::defaultSvgTextStyle(15));
    EXPECT_EQ(svg.out, charts::chartSvg(picture, view));

    // The loader's report stays the file's, with one line on the built bars.
    const ExportRun report = runWith({"--report", "--period", word, quotePath()});
    ASSERT_EQ(report.exitCode, 0) << report.err;
    // The report on the file comes first and unchanged; the added line names the period and gives
    // the number of bars built from the 160 daily ones.
    EXPECT_EQ(report.out, runWith({"--report", quotePath()}).out + name + " " +
                              std::to_string(built.rows()) + " 根，由 160 根日线生成\n");
  }
}

TEST_F(ExportCommandTest, MinutePeriodsFromAFiveMinuteFile) {
  testing_support::TempDir dir;
  const std::string path = fiveMinuteFile(dir);
  const quotes::LoadResult load = quotes::loadQuoteFile(path);
  ASSERT_TRUE(load.ok());
  // Three days of 49 bars. This confirms the input before the counts below are derived from it.
  ASSERT_EQ(load.value().series.rows(), 3u * 49);
  for (const auto& [word, period, perDay] :
       {std::tuple{"15", analysis::BuiltPeriod::Minutes15, 16},
        std::tuple{"30", analysis::BuiltPeriod::Minutes30, 8},
        std::tuple{"60", analysis::BuiltPeriod::Minutes60, 4}}) {
    SCOPED_TRACE(word);
    const ExportRun run = runWith({"--period", word, "--table", "series", path});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto lines = parseCsv(run.out);
    const quotes::PriceSeries built = analysis::buildPeriodBars(load.value().series, period);
    // Four trading hours make 16, 8 or 4 bars a day. The auction bar joins the first of them and
    // does not add one.
    ASSERT_EQ(built.rows(), 3u * perDay);
    ASSERT_EQ(lines.size(), built.rows() + 1);
    for (std::size_t row = 0; row < built.rows(); ++row)
      expectBarFields(lines[row + 1], built, row);
    EXPECT_EQ(statusPanels({"--period", word, path}).at(10), analysis::periodName(period));
  }
  // The first hour of a day: the auction's open, the bars up to 10:30.
  const auto hours = parseCsv(runWith({"--period", "60", "--table", "series", path}).out);
  EXPECT_EQ(hours[1][1], "2025-04-07 10:30");
  EXPECT_EQ(hours[1][2], "49.98");  // the 09:25 bar's open
  // The volumes are 1000 to 1012 for n from 0 to 12, so the sum is 13000 + 78 = 13078. Leaving out
  // the auction bar or taking in the one at 10:35 would change it.
  EXPECT_EQ(hours[1][6],
            std::to_string(13 * 1000 + (0 + 12) * 13 / 2));  // 13 bars, 09:25 ... 10:30
  // The fourth hourly bar closes the first day at 15:00, so a day's bars do not run on into the
  // next day.
  EXPECT_EQ(hours[4][1], "2025-04-07 15:00");
}

TEST_F(ExportCommandTest, PeriodThatDoesNotApplyIsAnErrorWithTheReason) {
  testing_support::TempDir dir;
  const std::string minutes = fiveMinuteFile(dir);
  const std::string weekly = dir.path("600900.txt");
  {
    std::ofstream file(weekly, std::ios::binary);
    // Thirty bars exactly 7 days apart from 2024-01-05 on; the expected messages name such a file
    // as a weekly one.
    for (int k = 0; k < 30; ++k) {
      const base::DateParts d = base::dateParts(*base::serialDay(2024, 1, 5) + 7 * k);
      char line[96];
      std::snprintf(line, sizeof line, " %04d-%02d-%02d 10 11 9 10.5 1000\r\n", d.year, d.month,
                    d.day);
      file << line;
    }
  }
  // The file has to be the last argument of each case, since the loop takes the start of the
  // expected message from args.back(). args[1] is the period's word and serves the trace.
  struct RefusedCase {
    std::vector<std::string> args;
    std::string reason;
  };
  const std::vector<RefusedCase> cases = {
      {{"--period", "15", quotePath()}, "15分钟只能由1分钟或5分钟生成，此文件是日线"},
      {{"--period", "60", "--report", quotePath()}, "此文件是日线"},
      {{"--period", "week", "--svg", "-", minutes}, "周线只能由日线生成，此文件是5分钟"},
      {{"--period", "week", "--status", weekly}, "周线只能由日线生成，此文件是周线"},
      {{"--period", "month", "--draw", "volume", weekly}, "月线只能由日线生成，此文件是周线"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    const ExportRun run = runWith(c.args);
    // The options are well formed and only the file does not suit them, so the exit code is 1 and
    // not the 2 of a usage error.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind(c.args.back() + " ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
  }

  // In a scan, the file the period does not apply to has the reason in 原因; the others are
  // scanned on their built bars, as --status shows them.
  fs::copy_file(quotePath(), dir.path("600000.txt"));
  const ExportRun scan = runWith({"--scan", dir.path().string(), "--period", "week"});
  ASSERT_EQ(scan.exitCode, 0) << scan.err;
  const auto lines = parseQuotedCsv(scan.out);
  // The header and three files in name order: the daily 600000, the weekly 600900 and the 5-minute
  // 601318. A file that is refused keeps its line and does not stop the scan.
  ASSERT_EQ(lines.size(), 4u);
  const std::vector<std::string>& daily = lines[1];
  EXPECT_EQ(daily[0], "600000");
  const std::map<int, std::string> window =
      statusPanels({"--period", "week", dir.path("600000.txt")});
  EXPECT_EQ(daily[2], "周线");
  EXPECT_EQ(daily[3], window.at(3));
  EXPECT_EQ("收盘: " + daily[4], window.at(7));
  EXPECT_EQ(daily[7], window.at(9));
  EXPECT_EQ(daily[9], "160") << "the bars read from the file";
  EXPECT_EQ(daily[11], "");
  // The number is the line in the CSV. A refused file leaves the period column empty, as no bars
  // were built for it.
  for (const auto& [row, reason] : {std::pair{2, "此文件是周线"}, std::pair{3, "此文件是5分钟"}}) {
    const std::vector<std::string>& refused = lines[static_cast<std::size_t>(row)];
    ASSERT_EQ(refused.size(), 12u);
    EXPECT_EQ(refused[2], "");
    EXPECT_NE(refused[11].find(reason), std::string::npos) << refused[11];
  }
}

}  // namespace
}  // namespace tools
