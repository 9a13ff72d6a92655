/*
 * Turns a command line into one output: CSV tables, status text, a load report, drawing commands
 * or an SVG picture of one quote file, or a market scan of a directory. runExport has parseArgs
 * reduce the arguments to an ExportOptions whose combinations are already checked, and the later
 * steps rely on that. A scan goes straight to writeScan; a single file is opened in a
 * ChartSession, whose view, series and load report feed the write functions. Results go to `out`
 * or the --svg file, messages to `err`, and writing to `out` counts as done only if the stream is
 * still good after a flush.
 */
#include "tools/export_command.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "analysis/chart_view.h"
#include "analysis/dispersion.h"
#include "analysis/navigation.h"
#include "analysis/period_bars.h"
#include "analysis/status_panels.h"
#include "analysis/trend_signal.h"
#include "analysis/window_table.h"
#include "base/cell.h"
#include "base/command_options.h"
#include "base/date.h"
#include "base/number_format.h"
#include "base/outcome.h"
#include "base/version.h"
#include "charts/chart_svg.h"
#include "charts/panel_design_sizes.h"
#include "charts/recording_canvas.h"
#include "quotes/code_table.h"
#include "quotes/quote_file.h"
#include "session/chart_session.h"
#include "session/market_scan.h"
#include "tools/output_file.h"

namespace tools {
namespace {

// Picks the CSV that runExport writes when no other output is asked for; Window applies without
// --table.
enum class TableKind { Window, Dispersion, Series };

// The chart panels by their index in the window.
enum class PanelKind { Price = 0, Dispersion = 1, Volume = 2 };

// What --bom writes before a CSV text: Excel and WPS read the Chinese headers of a UTF-8 text
// right only after it.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The SVG picture is laid out for a window of this outer size, in screen pixels of this many
// twips (96 DPI).
constexpr int kSvgDefaultWidth = 1920;
constexpr int kSvgDefaultHeight = 1080;
// 1440 twips to the inch over 96 pixels to the inch gives 15. The layout and the text style in
// writeSvg both take this value and must agree on it.
constexpr double kSvgTwipsPerPixel = 15;

// A panel's drawing area in twips, as --extent gives it; fractions are allowed, unlike in
// PixelSize.
struct Extent {
  double width = 0;
  double height = 0;
};

// The outer window size for --size, in whole pixels; readPixelSize lets through only positive
// sides.
struct PixelSize {
  int width = 0;
  int height = 0;
};

// The optional members tell by themselves whether their option was given. `kn`, `viewShift` and
// `table` start with usable defaults, so where parseArgs must know that the user chose one, a
// separate flag records it.
struct ExportOptions {
  int kn = analysis::kDefaultWindowLength;
  int viewShift = 0;
  TableKind table = TableKind::Window;
  bool status = false;
  bool tableChosen = false;
  bool report = false;
  std::optional<PanelKind> draw;
  std::optional<Extent> extent;
  // "-" stands for the standard output; an empty name is refused in parseArgs.
  std::optional<std::string> svgPath;
  std::optional<PixelSize> size;
  std::optional<std::string> codesPath;
  std::optional<std::string> scanDir;
  bool bom = false;  // a UTF-8 byte order mark before the CSV, for spreadsheets that want one
  std::optional<analysis::BuiltPeriod> period;  // bars of this period in place of the file's
  // Set even for "--shift 0", which equals the default, so that --scan can refuse the option by
  // its presence and not by its value.
  bool shiftChosen = false;
  // Stays empty with --scan, which takes no FILE.
  std::string file;
};

// A whole argument read as an int (an optional sign, digits, nothing else).
std::optional<int> readInt(std::string_view text) {
  // std::from_chars takes a minus sign but no plus sign, so the plus is removed first; a lone "+"
  // is then empty and refused.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int value = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // `stop` short of the end means trailing characters: "12x" stops at the x and is refused. A
  // number too large for int comes back as an error, not as a clipped value.
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// A whole argument read as a positive finite number (decimal, an optional exponent).
std::optional<double> readPositive(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // std::from_chars also reads "inf" and "nan", which the isfinite test refuses. "1e3" passes as
  // 1000; "0" and "-2" fail the last test.
  if (error != std::errc() || stop != end || !std::isfinite(value) || !(value > 0))
    return std::nullopt;
  return value;
}

// "WxH" with two positive whole numbers.
std::optional<PixelSize> readPixelSize(std::string_view text) {
  // The split is at the first x: "1920x1080" gives 1920 and 1080, while "1920x1080x2" leaves
  // "1080x2" for the height, which readInt refuses. A missing side is an empty text and is refused
  // too.
  const std::size_t cross = text.find('x');
  if (cross == std::string_view::npos) return std::nullopt;
  const std::optional<int> width = readInt(text.substr(0, cross));
  const std::optional<int> height = readInt(text.substr(cross + 1));
  if (!width || !height || *width <= 0 || *height <= 0) return std::nullopt;
  return PixelSize{*width, *height};
}

// The words are matched exactly, case included; parseArgs makes the usage message out of an empty
// result.
std::optional<PanelKind> readPanelKind(std::string_view text) {
  if (text == "price") return PanelKind::Price;
  if (text == "dispersion") return PanelKind::Dispersion;
  if (text == "volume") return PanelKind::Volume;
  return std::nullopt;
}

std::optional<TableKind> readTableKind(std::string_view text) {
  if (text == "window") return TableKind::Window;
  if (text == "dispersion") return TableKind::Dispersion;
  if (text == "series") return TableKind::Series;
  return std::nullopt;
}

// What the command line asks for: the usage text, the version, or an export with these
// options.
struct ParsedArgs {
  // With `help` or `version` set, `options` holds only its defaults and must not be used for an
  // export; runExport tests both flags before it reads the options.
  bool help = false;
  bool version = false;
  ExportOptions options;
};

// Each entry is the long name, the one-letter form (0 for none) and the number of values that
// follow. A new option with a value also needs its own branch in parseArgs before the final else,
// which takes whatever is left as --codes.
constexpr std::array<base::OptionSpec, 15> kOptionSpecs{{{"kn", 0, 1},
                                                         {"shift", 0, 1},
                                                         {"table", 0, 1},
                                                         {"status", 0, 0},
                                                         {"codes", 0, 1},
                                                         {"report", 0, 0},
                                                         {"draw", 0, 1},
                                                         {"extent", 0, 2},
                                                         {"svg", 0, 1},
                                                         {"size", 0, 1},
                                                         {"scan", 0, 1},
                                                         {"bom", 0, 0},
                                                         {"period", 0, 1},
                                                         {"help", 'h', 0},
                                                         {"version", 'v', 0}}};

// The arguments read, or the reason for the usage message.
base::Result<ParsedArgs> parseArgs(const std::vector<std::string>& args) {
  using Parsed = base::Result<ParsedArgs>;
  // Each refusal leaves through here with its text, which runExport prints to `err` and answers
  // with kExportBadUsage.
  const auto fail = [](std::string problem) { return Parsed::failure(std::move(problem)); };

  const base::Result<base::CommandArguments> read = base::readCommandArguments(args, kOptionSpecs);
  if (!read.ok()) return fail(read.reason());
  const std::vector<std::string>& operands = read.value().operands;
  if (operands.size() > 1) return fail("more than one FILE: " + operands[1]);
  ExportOptions options;
  const bool haveFile = !operands.empty();
  if (haveFile) options.file = operands.front();

  // Options are taken in the order of the list, so a repeated one overwrites the earlier value.
  // Help and version return at once, ahead of the FILE and combination checks below, so "--help"
  // alone is enough; a bad value that comes before it in the list is still refused first.
  for (const base::GivenOption& given : read.value().options) {
    const std::string& name = given.name;
    if (name == "help") return Parsed::success({true, false, {}});
    if (name == "version") return Parsed::success({false, true, {}});
    if (name == "status") {
      options.status = true;
      continue;
    }
    if (name == "report") {
      options.report = true;
      continue;
    }
    if (name == "bom") {
      options.bom = true;
      continue;
    }
    if (name == "extent") {
      const std::optional<double> width = readPositive(given.values[0]);
      const std::optional<double> height = readPositive(given.values[1]);
      if (!width || !height)
        return fail("--extent needs two positive numbers: " + given.values[0] + " " +
                    given.values[1]);
      options.extent = Extent{*width, *height};
      continue;
    }
    // The options without a value and the two-valued --extent have left the loop body by now, so
    // what remains has exactly one value in kOptionSpecs.
    const std::string& value = given.values.front();
    if (name == "kn") {
      const std::optional<int> kn = readInt(value);
      const auto& lengths = analysis::kWindowLengths;
      // The allowed lengths come from kWindowLengths, but the message below spells them out by
      // hand and has to change along with that list.
      if (!kn || std::find(lengths.begin(), lengths.end(), *kn) == lengths.end()) {
        return fail("--kn must be one of 89, 144, 233, 377, 610, 987: " + value);
      }
      options.kn = *kn;
    } else if (name == "shift") {
      const std::optional<int> shift = readInt(value);
      if (!shift) return fail("--shift needs a whole number: " + value);
      options.viewShift = *shift;
      options.shiftChosen = true;
    } else if (name == "table") {
      const std::optional<TableKind> kind = readTableKind(value);
      if (!kind) return fail("--table must be window, dispersion or series: " + value);
      options.table = *kind;
      options.tableChosen = true;
    } else if (name == "draw") {
      const std::optional<PanelKind> kind = readPanelKind(value);
      if (!kind) return fail("--draw must be price, dispersion or volume: " + value);
      options.draw = *kind;
    } else if (name == "svg") {
      if (value.empty()) return fail("--svg needs a file name");
      options.svgPath = value;
    } else if (name == "size") {
      const std::optional<PixelSize> size = readPixelSize(value);
      if (!size) return fail("--size needs WxH in whole pixels: " + value);
      options.size = *size;
    } else if (name == "period") {
      // The result is stored before it is tested: an unknown word leaves `period` empty, and the
      // next line turns that into the usage error.
      options.period = analysis::periodOfWord(value);
      if (!options.period) return fail("--period must be week, month, 15, 30 or 60: " + value);
    } else if (name == "scan") {
      if (value.empty()) return fail("--scan needs a directory");
      options.scanDir = value;
    } else {
      if (value.empty()) return fail("--codes needs a file name");
      options.codesPath = value;
    }
  }
  if (options.scanDir) {
    // The scan's rows are those of a fresh load of each file: no view to choose, one output.
    if (haveFile) return fail("--scan takes a directory, not a FILE: " + options.file);
    // The first option in this list that was given is the one named in the message, whatever its
    // place on the command line. --kn, --period, --codes and --bom are missing from the list
    // because writeScan makes use of them.
    for (const auto& [given, name] :
         {std::pair{options.shiftChosen, "--shift"}, std::pair{options.tableChosen, "--table"},
          std::pair{options.status, "--status"}, std::pair{options.report, "--report"},
          std::pair{options.draw.has_value(), "--draw"},
          std::pair{options.svgPath.has_value(), "--svg"},
          std::pair{options.extent.has_value(), "--extent"},
          std::pair{options.size.has_value(), "--size"}}) {
      if (given) return fail(std::string("--scan cannot be combined with ") + name);
    }
    return Parsed::success({false, false, std::move(options)});
  }
  if (!haveFile) return fail("no FILE given");
  // One output at a time.
  std::vector<std::string> outputs;
  if (options.report) outputs.emplace_back("--report");
  if (options.draw) outputs.emplace_back("--draw");
  if (options.svgPath) outputs.emplace_back("--svg");
  if (options.tableChosen) outputs.emplace_back("--table");
  if (options.status) outputs.emplace_back("--status");
  // --table together with --status is the one pair let through; runExport tests the status first,
  // so "--table series --status" prints the panels. Adding --report makes three outputs, and the
  // message names the first two, --report and --table.
  if (outputs.size() > 1 && !(outputs.size() == 2 && options.tableChosen && options.status))
    return fail(outputs[0] + " cannot be combined with " + outputs[1]);
  // These two options only adjust another output, so without it they are refused instead of being
  // ignored.
  if (options.extent && !options.draw) return fail("--extent needs --draw");
  if (options.size && !options.svgPath) return fail("--size needs --svg");
  if (options.bom && (options.report || options.draw || options.svgPath || options.status))
    return fail("--bom is for the CSV tables and the scan");
  return Parsed::success({false, false, std::move(options)});
}

// "data/x.txt" gives "x.txt", and a path without a slash is returned whole. runExport uses the
// length of the result to cut off the directory part.
std::string fileNamePart(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// CSV fields: numbers in their shortest round-trip form, dates as in the status bar, empty
// cells as empty fields.
void writeNumber(std::ostream& out, const base::Cell& cell) {
  if (cell) out << base::formatNumber(*cell);
}

void writeDate(std::ostream& out, const base::Cell& cell) {
  if (cell) out << base::formatDate(*cell);
}

// Row number, date, open, high, low, close: the first fields of every table.
void writeBar(std::ostream& out, const base::NumberTable& table, std::size_t row) {
  out << row << ',';
  writeDate(out, table(quotes::kDate, row));
  for (const std::size_t column : {quotes::kOpen, quotes::kHigh, quotes::kLow, quotes::kClose}) {
    out << ',';
    writeNumber(out, table(column, row));
  }
}

void writeWindowTable(std::ostream& out, const analysis::WindowTable& table) {
  out << "row,Date,Open,High,Low,Close,Fit5,Fit4,Volume,Pattern\n";
  for (std::size_t row = 0; row < table.rows(); ++row) {
    writeBar(out, table, row);
    // The order of these columns must match the header above, which is a separate text.
    for (const std::size_t column : {analysis::kFit5, analysis::kFit4, analysis::kWindowVolume}) {
      out << ',';
      writeNumber(out, table(column, row));
    }
    out << ',';
    // A row without trend flags ends in an empty Pattern field, so each line has the same number
    // of commas.
    if (const std::optional<analysis::TrendFlags> flags =
            analysis::trendFlagsOfRow(table, static_cast<int>(row)))
      out << flags->pattern();
    out << '\n';
  }
}

void writeDispersionTable(std::ostream& out, const analysis::DispersionTable& table) {
  out << "row,Date,Open,High,Low,Close,AvgHigh,AvgLow,AvgClose,BandUp2,BandUp3,BandDown2,"
         "BandDown3\n";
  for (std::size_t row = 0; row < table.rows(); ++row) {
    writeBar(out, table, row);
    // Walks the column indexes from kAvgHigh to kBandDown3, so these must stay adjacent and in the
    // order of the seven names that end the header.
    for (std::size_t column = analysis::kAvgHigh; column <= analysis::kBandDown3; ++column) {
      out << ',';
      writeNumber(out, table(column, row));
    }
    out << '\n';
  }
}

void writeSeries(std::ostream& out, const quotes::PriceSeries& series) {
  out << "row,Date,Open,High,Low,Close,Volume\n";
  for (std::size_t row = 0; row < series.rows(); ++row) {
    writeBar(out, series, row);
    out << ',';
    writeNumber(out, series(quotes::kVolume, row));
    out << '\n';
  }
}

void writeStatus(std::ostream& out, const analysis::StatusPanels& panels) {
  // Panels are numbered from 1, both in the output and in the call to text().
  for (int panel = 1; panel <= analysis::StatusPanels::kCount; ++panel) {
    out << panel << '\t' << panels.text(panel) << '\n';
  }
}

// The load report: the counts, then the first skipped lines as
// "line number<TAB>reason<TAB>text".
void writeReport(std::ostream& out, const quotes::LoadReport& report) {
  out << quotes::loadSummary(report) << '\n';
  // With no skipped lines the report ends after the summary, without a heading over an empty list.
  if (report.firstSkips.empty()) return;
  out << "跳过的行（前 " << quotes::kReportedSkips << " 行）:\n";
  for (const quotes::LoadReport::Skip& skip : report.firstSkips)
    out << skip.lineNumber << '\t' << quotes::skipReasonText(skip.reason) << '\t' << skip.text
        << '\n';
}

// The --codes table, when asked for. Names asked for but not available would silently turn
// into bare file names: false, with the message written.
bool readCodes(const ExportOptions& options, quotes::CodeTable& codes, std::ostream& err) {
  // Without --codes the load is not tried and `codes` stays as the caller made it. The message
  // goes to the stream the caller passes, which runExport uses to hold it back for a single file.
  if (!options.codesPath || quotes::loadCodeTableFile(codes, *options.codesPath)) return true;
  err << *options.codesPath << ": the stock code table cannot be read\n";
  return false;
}

// One CSV field (RFC 4180): quoted when it holds a comma, a double quote or a line end, with
// its double quotes doubled.
void writeCsvField(std::ostream& out, std::string_view field) {
  // A field with none of these characters is written as it is. The text a"b,c becomes "a""b,c"
  // with the outer quotes included.
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out << field;
    return;
  }
  out << '"';
  for (const char c : field) {
    if (c == '"') out << '"';
    out << c;
  }
  out << '"';
}

void writeCsvLine(std::ostream& out, std::initializer_list<std::string_view> fields) {
  bool first = true;
  for (const std::string_view field : fields) {
    if (!first) out << ',';
    writeCsvField(out, field);
    first = false;
  }
  // CR LF is the line end of RFC 4180.
  out << "\r\n";
}

// The market scan as CSV: one line per listed quote file of `dir`, in name order.
int writeScan(const std::string& dir, int kn, std::optional<analysis::BuiltPeriod> period,
              const quotes::CodeTable& codes, bool bom, std::ostream& out, std::ostream& err) {
  std::error_code error;
  // The overload with an error code does not throw; a path that is missing or cannot be examined
  // ends up here as well.
  if (!std::filesystem::is_directory(dir, error)) {
    err << dir << ": not a directory\n";
    return kExportLoadFailed;
  }
  const std::vector<std::string> names = session::listedQuoteFiles(dir, error);
  if (error) {
    err << dir << ": " << error.message() << '\n';
    return kExportLoadFailed;
  }
  session::ScanOptions scanOptions;
  scanOptions.kn = kn;
  scanOptions.period = period;
  const std::vector<session::ScanRow> rows = session::scanMarket(dir, names, codes, scanOptions);
  if (bom) out << kUtf8ByteOrderMark;
  writeCsvLine(out, {"代码", "名称", "周期", "日期", "收盘", "涨跌%", "成交量", "信号", "形态",
                     "读入K线", "跳过行", "原因"});
  for (const session::ScanRow& row : rows) {
    // Both counts stay empty for a file that was not read, where a 0 would look like a file read
    // without any bars or skips.
    const std::string bars = row.read() ? std::to_string(row.barsRead) : std::string();
    const std::string skipped = row.read() ? std::to_string(row.linesSkipped) : std::string();
    // The name alone, as the scan window shows it: the code has its own column.
    writeCsvLine(out, {row.code, row.shownName, row.period, row.date, row.close, row.change,
                       row.volume, row.signal, row.pattern, bars, skipped, row.failure});
  }
  // Buffered text may fail only when it is pushed out, so the flush has to come before the
  // stream's state decides the exit code.
  out.flush();
  return out ? kExportOk : kExportWriteFailed;
}

// The commands the panel's renderer issues for the view, one per line in the order issued, in
// the recording canvas's text form; drawn over `extent`, or the panel's design size.
void writeDrawing(std::ostream& out, PanelKind kind, const std::optional<Extent>& extent,
                  session::ChartSession& chart) {
  // The value of `kind` indexes the design sizes here and selects the panel in paint(), so the
  // numbers in PanelKind must fit both.
  const charts::PanelSize design = charts::kDesignPanelSizes[static_cast<std::size_t>(kind)];
  const Extent size = extent.value_or(Extent{design.width, design.height});
  charts::RecordingCanvas canvas(size.width, size.height);
  chart.paint(static_cast<int>(kind), canvas);  // a kind is its panel's index
  for (const std::string& command : canvas.commands()) out << command << '\n';
}

// The three panels as the window shows them at the outer size `size`, as an SVG file.
// OUT "-" is the standard output; anything else is written as writeOutputFile says.
int writeSvg(const std::string& path, const std::optional<PixelSize>& size,
             const analysis::ChartView& view, std::ostream& out, std::ostream& err) {
  const PixelSize window = size.value_or(PixelSize{kSvgDefaultWidth, kSvgDefaultHeight});
  const charts::ChartPicture picture =
      charts::windowChartPicture(window.width, window.height, kSvgTwipsPerPixel,
                                 charts::defaultSvgTextStyle(kSvgTwipsPerPixel));
  // The whole picture is built in memory before the target is touched.
  const std::string svg = charts::chartSvg(picture, view);
  if (path == "-") {
    out << svg;
    out.flush();
    if (out) return kExportOk;
    err << "-: the standard output cannot be written\n";
    return kExportWriteFailed;
  }
  // The outcome carries the reason, which is printed after the path; `out` is not used on this
  // way.
  if (const base::Outcome written = writeOutputFile(path, svg); !written.ok()) {
    err << path << ": " << written.reason() << '\n';
    return kExportWriteFailed;
  }
  return kExportOk;
}

}  // namespace

// The text repeats values kept elsewhere, such as the window lengths named in parseArgs and the
// 1920x1080 of kSvgDefaultWidth and kSvgDefaultHeight; a change to one of them has to be made here
// too.
std::string exportUsage() {
  return "用法: quorvel-export [--period 周期] [--kn N] [--shift S] [--table 表] [--status]\n"
         "                      [--codes DM_TXT] [--bom] 行情文件\n"
         "      quorvel-export --draw 图 [--extent W H] [--period 周期] [--kn N] [--shift S]\n"
         "                     行情文件\n"
         "      quorvel-export --svg 输出 [--size WxH] [--period 周期] [--kn N] [--shift S]\n"
         "                     行情文件\n"
         "      quorvel-export --report [--period 周期] 行情文件\n"
         "      quorvel-export --scan 目录 [--period 周期] [--kn N] [--codes DM_TXT] [--bom]\n"
         "以窗口的读入、分析和绘图代码输出行情文件的分析: CSV 表格、状态栏、读入报告、\n"
         "绘图命令、SVG 图片, 或一个行情目录的市场扫描。\n"
         "\n"
         "选项:\n"
         "  --kn N           图形KN: 89, 144 (默认), 233, 377, 610 或 987\n"
         "  --shift S        视图向过去移动的K线数 (0 或负数, 默认 0)\n"
         "  --period 周期    读入后以这个周期的K线代替文件的K线: week (周线) 或 month (月线)\n"
         "                   由日线文件生成, 15、30 或 60 (分钟) 由 1 或 5 分钟线文件生成\n"
         "                   (30 和 60 也可由 15 分钟线, 60 也可由 30 分钟线); 不适用于该文件\n"
         "                   时退出码为 1 并说明原因, --scan 则把原因写入该文件的\"原因\";\n"
         "                   --report 的读入报告仍是文件本身的, 另加一行说明生成了多少根\n"
         "  --table 表       window (默认): 第 0...KN 行的趋势值和形态;\n"
         "                   dispersion: 第 0...KN 行的均值和离散带;\n"
         "                   series: 文件的每一根K线 (有 --period 时为生成的每一根)\n"
         "  --status         改为输出十个状态栏面板, 每行 N<TAB>文字\n"
         "  --codes DM_TXT   从这个 dm.txt 取股票名称\n"
         "  --report         改为输出读入报告: 读入、接受和跳过的行数及各原因的行数, 再列出\n"
         "                   前 20 个跳过的行 (行号<TAB>原因<TAB>文字); 不与 --table 或\n"
         "                   --status 同用 (--kn, --shift 和 --codes 不影响它)\n"
         "  --draw 图        输出面板 (price, dispersion 或 volume) 的绘图命令, "
         "按绘制顺序每行一条\n"
         "  --extent W H     面板的绘图范围, 单位缇 (默认设计尺寸: price 和 dispersion 为\n"
         "                   13455 3495, volume 为 13455 4335)\n"
         "  --svg 输出       把三个面板按窗口的布局写成 SVG; 普通文件写完整后才替换,\n"
         "                   设备、管道照原样写入, - 为标准输出\n"
         "  --size WxH       窗口外框尺寸, 96 DPI 下的像素 (默认 1920x1080)\n"
         "  --scan 目录      市场扫描: 目录中每个列出的行情文件 (十个字符的 *.txt, 按名称排序)\n"
         "                   一行 CSV, 即载入后窗口显示的代码、名称、周期、日期、收盘、涨跌%、\n"
         "                   成交量、信号、形态、读入K线、跳过行, 以及文件读不了的原因;\n"
         "                   名称取自 --codes, 否则只有指数名称\n"
         "  --bom            CSV 前写 UTF-8 字节顺序标记, 让 Excel 和 WPS 正确显示中文表头\n"
         "  -h, --help       显示本帮助并退出\n"
         "  -v, --version    显示版本并退出\n"
         "\n"
         "选项的值写在其后 (--kn 233) 或等号之后 (--kn=233)。CSV 为 UTF-8, 行尾 CR LF。\n"
         "退出码: 0 正常结束, 1 失败 (文件读不了或写不了, 或周期不适用于文件), 2 用法错误。\n";
}

int runExport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const base::Result<ParsedArgs> parsed = parseArgs(args);
  if (!parsed.ok()) {
    err << "quorvel-export: " << parsed.reason() << "\n用 quorvel-export --help 查看用法。\n";
    return kExportBadUsage;
  }
  if (parsed.value().help) {
    out << exportUsage();
    return kExportOk;
  }
  if (parsed.value().version) {
    out << "quorvel-export " << base::kVersion << '\n';
    return kExportOk;
  }
  const ExportOptions& options = parsed.value().options;

  if (options.scanDir) {
    quotes::CodeTable codes;
    // A scan has no load message that must come first, so the message about the code table goes
    // directly to `err`.
    if (!readCodes(options, codes, err)) return kExportLoadFailed;
    return writeScan(*options.scanDir, options.kn, options.period, codes, options.bom, out, err);
  }

  // The window's session over the file: its load, the chosen period's bars in place of the
  // file's, the chosen view. The code table names the file, so it is read first; its failure is
  // told after the load's, and not at all where the names are not used (--report).
  quotes::CodeTable codes;
  std::ostringstream codesError;
  // With --report the left side is true and the table is not read at all, so a bad --codes file
  // cannot make the report fail.
  const bool codesRead = options.report || readCodes(options, codes, codesError);
  session::ChartSession chart(codes);
  const std::string fileName = fileNamePart(options.file);
  // What remains before the name keeps its slash: "data/x.txt" has 10 characters, its name 5, and
  // the first 5 are "data/". A bare file name gives an empty directory.
  chart.setQuoteDir(options.file.substr(0, options.file.size() - fileName.size()));
  // The directory, view and period are all set ahead of open(), so the one load already works with
  // them.
  chart.setOpeningView(options.kn, options.viewShift);
  chart.setPeriod(options.period);
  const session::Change opened = chart.open(fileName);
  if (opened.failed()) {
    err << opened.failure << '\n';
    return kExportLoadFailed;
  }

  // Comes before the test of `codesRead` and before the panels are filled, since the report needs
  // neither.
  if (options.report) {
    // The loader's report is the file's; the built bars get a line of their own.
    writeReport(out, chart.loadReport());
    if (!chart.builtFrom().empty()) out << chart.builtFrom() << '\n';
    out.flush();
    return out ? kExportOk : kExportLoadFailed;
  }
  if (!codesRead) {
    err << codesError.str();
    return kExportLoadFailed;
  }

  const analysis::ChartView& view = chart.view();
  const quotes::PriceSeries& series = chart.series();
  analysis::StatusPanels panels;
  // Only --status prints these panels; without a caption they stay as constructed.
  if (opened.caption) {
    panels.showCaption(*opened.caption);
    panels.showVerdict(*opened.caption);
  }

  // Returns the exit code of writeSvg directly, because the picture may have gone to a file and
  // the state of `out` would say nothing about it.
  if (options.svgPath) return writeSvg(*options.svgPath, options.size, view, out, err);
  if (options.draw) {
    writeDrawing(out, *options.draw, options.extent, chart);
  } else if (options.status) {
    writeStatus(out, panels);
  } else {
    // Must be the first bytes of the output, ahead of the header line the table functions write.
    if (options.bom) out << kUtf8ByteOrderMark;
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when TableKind grows.
    switch (options.table) {
      case TableKind::Window:
        writeWindowTable(out, view.windowTable);
        break;
      case TableKind::Dispersion:
        writeDispersionTable(out, view.dispersionTable);
        break;
      case TableKind::Series:
        writeSeries(out, series);
        break;
    }
  }
  // Shared end of the drawing, status and table outputs, whose functions return nothing; a failed
  // write shows only in the stream's state.
  out.flush();
  return out ? kExportOk : kExportWriteFailed;
}

}  // namespace tools
