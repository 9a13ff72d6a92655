#include "tools/export_command.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "analysis/chart_view.h"
#include "analysis/dispersion.h"
#include "analysis/market_scan.h"
#include "analysis/navigation.h"
#include "analysis/status_panels.h"
#include "analysis/trend_signal.h"
#include "analysis/window_table.h"
#include "base/cell.h"
#include "base/date.h"
#include "base/number_format.h"
#include "base/outcome.h"
#include "charts/chart_svg.h"
#include "charts/dispersion_panel.h"
#include "charts/panel_design_sizes.h"
#include "charts/price_panel.h"
#include "charts/recording_canvas.h"
#include "charts/volume_panel.h"
#include "quotes/code_table.h"
#include "quotes/quote_file.h"
#include "tools/replace_file.h"

namespace tools {
namespace {

enum class TableKind { Window, Dispersion, Series };

// The chart panels by their index in the window.
enum class PanelKind { Price = 0, Dispersion = 1, Volume = 2 };

// The SVG picture is laid out for a window of this outer size, in screen pixels of this many
// twips (96 DPI).
constexpr int kSvgDefaultWidth = 1920;
constexpr int kSvgDefaultHeight = 1080;
constexpr double kSvgTwipsPerPixel = 15;

struct Extent {
  double width = 0;
  double height = 0;
};

struct PixelSize {
  int width = 0;
  int height = 0;
};

struct ExportOptions {
  int kn = analysis::kDefaultWindowLength;
  int viewShift = 0;
  TableKind table = TableKind::Window;
  bool status = false;
  bool tableChosen = false;
  bool report = false;
  std::optional<PanelKind> draw;
  std::optional<Extent> extent;
  std::optional<std::string> svgPath;
  std::optional<PixelSize> size;
  std::optional<std::string> codesPath;
  std::optional<std::string> scanDir;
  bool shiftChosen = false;
  std::string file;
};

// A whole argument read as an int (an optional sign, digits, nothing else).
std::optional<int> readInt(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int value = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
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
  if (error != std::errc() || stop != end || !std::isfinite(value) || !(value > 0))
    return std::nullopt;
  return value;
}

// "WxH" with two positive whole numbers.
std::optional<PixelSize> readPixelSize(std::string_view text) {
  const std::size_t cross = text.find('x');
  if (cross == std::string_view::npos) return std::nullopt;
  const std::optional<int> width = readInt(text.substr(0, cross));
  const std::optional<int> height = readInt(text.substr(cross + 1));
  if (!width || !height || *width <= 0 || *height <= 0) return std::nullopt;
  return PixelSize{*width, *height};
}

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

// What the command line asks for: the usage text, or an export with these options.
struct ParsedArgs {
  bool help = false;
  ExportOptions options;
};

// The arguments read, or the reason for the usage message.
base::Result<ParsedArgs> parseArgs(const std::vector<std::string>& args) {
  using Parsed = base::Result<ParsedArgs>;
  ExportOptions options;
  bool haveFile = false;
  bool optionsEnded = false;

  const auto fail = [](std::string problem) { return Parsed::failure(std::move(problem)); };

  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& arg = args[k];
    const bool isOption = !optionsEnded && arg.size() > 1 && arg.front() == '-';
    if (!isOption) {
      if (haveFile) return fail("more than one FILE: " + arg);
      options.file = arg;
      haveFile = true;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") return Parsed::success({true, {}});
    if (arg == "--status") {
      options.status = true;
      continue;
    }
    if (arg == "--report") {
      options.report = true;
      continue;
    }
    if (arg == "--extent") {
      if (k + 2 >= args.size()) return fail("--extent needs a width and a height");
      const std::optional<double> width = readPositive(args[k + 1]);
      const std::optional<double> height = readPositive(args[k + 2]);
      if (!width || !height)
        return fail("--extent needs two positive numbers: " + args[k + 1] + " " + args[k + 2]);
      options.extent = Extent{*width, *height};
      k += 2;
      continue;
    }
    const bool takesValue = arg == "--kn" || arg == "--shift" || arg == "--table" ||
                            arg == "--codes" || arg == "--draw" || arg == "--svg" ||
                            arg == "--size" || arg == "--scan";
    if (!takesValue) return fail("unknown option: " + arg);
    if (k + 1 >= args.size()) return fail(arg + " needs a value");
    const std::string& value = args[++k];

    if (arg == "--kn") {
      const std::optional<int> kn = readInt(value);
      const auto& lengths = analysis::kWindowLengths;
      if (!kn || std::find(lengths.begin(), lengths.end(), *kn) == lengths.end()) {
        return fail("--kn must be one of 89, 144, 233, 377, 610, 987: " + value);
      }
      options.kn = *kn;
    } else if (arg == "--shift") {
      const std::optional<int> shift = readInt(value);
      if (!shift) return fail("--shift needs a whole number: " + value);
      options.viewShift = *shift;
      options.shiftChosen = true;
    } else if (arg == "--table") {
      const std::optional<TableKind> kind = readTableKind(value);
      if (!kind) return fail("--table must be window, dispersion or series: " + value);
      options.table = *kind;
      options.tableChosen = true;
    } else if (arg == "--draw") {
      const std::optional<PanelKind> kind = readPanelKind(value);
      if (!kind) return fail("--draw must be price, dispersion or volume: " + value);
      options.draw = *kind;
    } else if (arg == "--svg") {
      if (value.empty()) return fail("--svg needs a file name");
      options.svgPath = value;
    } else if (arg == "--size") {
      const std::optional<PixelSize> size = readPixelSize(value);
      if (!size) return fail("--size needs WxH in whole pixels: " + value);
      options.size = *size;
    } else if (arg == "--scan") {
      if (value.empty()) return fail("--scan needs a directory");
      options.scanDir = value;
    } else {
      options.codesPath = value;
    }
  }
  if (options.scanDir) {
    // The scan's rows are those of a fresh load of each file: no view to choose, one output.
    if (haveFile) return fail("--scan takes a directory, not a FILE: " + options.file);
    for (const auto& [given, name] :
         {std::pair{options.shiftChosen, "--shift"}, std::pair{options.tableChosen, "--table"},
          std::pair{options.status, "--status"}, std::pair{options.report, "--report"},
          std::pair{options.draw.has_value(), "--draw"},
          std::pair{options.svgPath.has_value(), "--svg"},
          std::pair{options.extent.has_value(), "--extent"},
          std::pair{options.size.has_value(), "--size"}}) {
      if (given) return fail(std::string("--scan cannot be combined with ") + name);
    }
    return Parsed::success({false, std::move(options)});
  }
  if (!haveFile) return fail("no FILE given");
  // One output at a time.
  std::vector<std::string> outputs;
  if (options.report) outputs.push_back("--report");
  if (options.draw) outputs.push_back("--draw");
  if (options.svgPath) outputs.push_back("--svg");
  if (options.tableChosen) outputs.push_back("--table");
  if (options.status) outputs.push_back("--status");
  if (outputs.size() > 1 && !(outputs.size() == 2 && options.tableChosen && options.status))
    return fail(outputs[0] + " cannot be combined with " + outputs[1]);
  if (options.extent && !options.draw) return fail("--extent needs --draw");
  if (options.size && !options.svgPath) return fail("--size needs --svg");
  return Parsed::success({false, std::move(options)});
}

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
    for (const std::size_t column : {analysis::kFit5, analysis::kFit4, analysis::kWindowVolume}) {
      out << ',';
      writeNumber(out, table(column, row));
    }
    out << ',';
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
  for (int panel = 1; panel <= analysis::StatusPanels::kCount; ++panel) {
    out << panel << '\t' << panels.text(panel) << '\n';
  }
}

// The load report: the counts, then the first skipped lines as
// "line number<TAB>reason<TAB>text".
void writeReport(std::ostream& out, const quotes::LoadReport& report) {
  out << quotes::loadSummary(report) << '\n';
  if (report.firstSkips.empty()) return;
  out << "跳过的行（前 " << quotes::kReportedSkips << " 行）:\n";
  for (const quotes::LoadReport::Skip& skip : report.firstSkips)
    out << skip.lineNumber << '\t' << quotes::skipReasonText(skip.reason) << '\t' << skip.text
        << '\n';
}

// The --codes table, when asked for. Names asked for but not available would silently turn
// into bare file names: false, with the message written.
bool readCodes(const ExportOptions& options, quotes::CodeTable& codes, std::ostream& err) {
  if (!options.codesPath || quotes::loadCodeTableFile(codes, *options.codesPath)) return true;
  err << *options.codesPath << ": the stock code table cannot be read\n";
  return false;
}

// One CSV field (RFC 4180): quoted when it holds a comma, a double quote or a line end, with
// its double quotes doubled.
void writeCsvField(std::ostream& out, std::string_view field) {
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
  out << "\r\n";
}

// The market scan as CSV: one line per listed quote file of `dir`, in name order.
int writeScan(const std::string& dir, int kn, const quotes::CodeTable& codes, std::ostream& out,
              std::ostream& err) {
  std::error_code error;
  if (!std::filesystem::is_directory(dir, error)) {
    err << dir << ": not a directory\n";
    return kExportLoadFailed;
  }
  const std::vector<analysis::ScanRow> rows =
      analysis::scanMarket(dir, analysis::listedQuoteFiles(dir), codes, analysis::ScanOptions{kn});
  writeCsvLine(out, {"代码", "名称", "周期", "日期", "收盘", "涨跌%", "成交量", "信号", "形态",
                     "读入K线", "跳过行", "原因"});
  for (const analysis::ScanRow& row : rows) {
    const std::string bars = row.read() ? std::to_string(row.barsRead) : std::string();
    const std::string skipped = row.read() ? std::to_string(row.linesSkipped) : std::string();
    writeCsvLine(out, {row.code, row.name, row.period, row.date, row.close, row.change, row.volume,
                       row.signal, row.pattern, bars, skipped, row.failure});
  }
  out.flush();
  return out ? kExportOk : kExportWriteFailed;
}

// The commands the panel's renderer issues for the view, one per line in the order issued, in
// the recording canvas's text form; drawn over `extent`, or the panel's design size.
void writeDrawing(std::ostream& out, PanelKind kind, const std::optional<Extent>& extent,
                  const analysis::ChartView& view) {
  const charts::PanelSize design = charts::kDesignPanelSizes[static_cast<std::size_t>(kind)];
  const Extent size = extent.value_or(Extent{design.width, design.height});
  charts::RecordingCanvas canvas(size.width, size.height);
  switch (kind) {
    case PanelKind::Price:
      charts::drawPricePanel(canvas, view.windowTable, view.kn);
      break;
    case PanelKind::Dispersion:
      charts::drawDispersionPanel(canvas, view.dispersionTable, view.kn);
      break;
    case PanelKind::Volume:
      charts::drawVolumePanel(canvas, view.windowTable, view.kn);
      break;
  }
  for (const std::string& command : canvas.commands()) out << command << '\n';
}

// The three panels as the window shows them at the outer size `size`, as an SVG file.
int writeSvg(const std::string& path, const std::optional<PixelSize>& size,
             const analysis::ChartView& view, std::ostream& err) {
  const PixelSize window = size.value_or(PixelSize{kSvgDefaultWidth, kSvgDefaultHeight});
  const charts::ChartPicture picture =
      charts::windowChartPicture(window.width, window.height, kSvgTwipsPerPixel,
                                 charts::defaultSvgTextStyle(kSvgTwipsPerPixel));
  if (const base::Outcome written = replaceFile(path, charts::chartSvg(picture, view));
      !written.ok()) {
    err << path << ": " << written.reason() << '\n';
    return kExportWriteFailed;
  }
  return kExportOk;
}

}  // namespace

std::string exportUsage() {
  return "usage: quorvel-export [--kn N] [--shift S] [--table window|dispersion|series] "
         "[--status] [--codes DM_TXT] FILE\n"
         "       quorvel-export --draw price|dispersion|volume [--extent W H] [--kn N] [--shift S] "
         "FILE\n"
         "       quorvel-export --svg OUT.svg [--size WxH] [--kn N] [--shift S] FILE\n"
         "       quorvel-export --report FILE\n"
         "       quorvel-export --scan DIR [--kn N] [--codes DM_TXT]\n"
         "  --kn N           window length: 89, 144 (default), 233, 377, 610 or 987\n"
         "  --shift S        bars the view is moved back (0 or negative; default 0)\n"
         "  --table T        window (default): rows 0...KN with trend values and flags;\n"
         "                   dispersion: rows 0...KN with averages and bands;\n"
         "                   series: every bar of the file\n"
         "  --status         print the ten status-bar panels as N<TAB>text instead\n"
         "  --codes DM_TXT   stock names from this dm.txt\n"
         "  --report         print how the loader read FILE instead: the lines read, accepted\n"
         "                   and skipped with the count per reason, then the first 20 skipped\n"
         "                   lines as LINE<TAB>REASON<TAB>TEXT (UTF-8); not with --table or\n"
         "                   --status (--kn, --shift and --codes do not change it)\n"
         "  --draw P         print the drawing commands of panel P (price, dispersion or\n"
         "                   volume) for the view, one per line in the order drawn\n"
         "  --extent W H     the panel's drawing extent in twips (default its design size:\n"
         "                   13455 3495 for price and dispersion, 13455 4335 for volume)\n"
         "  --svg OUT.svg    write the three panels as the window lays them out, as SVG\n"
         "  --size WxH       the window's outer size in pixels at 96 DPI (default 1920x1080)\n"
         "  --scan DIR       print one CSV line per listed quote file of DIR (ten-character\n"
         "                   *.txt names, in name order) with what the window shows after\n"
         "                   loading it: code, name, period, date, close, change %, volume,\n"
         "                   verdict, flag pattern, bars read, lines skipped, and the reason\n"
         "                   when the file cannot be read; names from --codes, else only the\n"
         "                   index names\n";
}

int runExport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const base::Result<ParsedArgs> parsed = parseArgs(args);
  if (!parsed.ok()) {
    err << "quorvel-export: " << parsed.reason() << '\n' << exportUsage();
    return kExportBadUsage;
  }
  if (parsed.value().help) {
    out << exportUsage();
    return kExportOk;
  }
  const ExportOptions& options = parsed.value().options;

  if (options.scanDir) {
    quotes::CodeTable codes;
    if (!readCodes(options, codes, err)) return kExportLoadFailed;
    return writeScan(*options.scanDir, options.kn, codes, out, err);
  }

  const quotes::LoadResult load = quotes::loadQuoteFile(options.file);
  if (!load.ok()) {
    err << load.reason() << '\n';
    return kExportLoadFailed;
  }

  if (options.report) {
    writeReport(out, load.value().report);
    out.flush();
    return out ? kExportOk : kExportLoadFailed;
  }

  quotes::CodeTable codes;
  if (!readCodes(options, codes, err)) return kExportLoadFailed;

  // The window's sequence after a load: view reset, the chosen view, window, dispersion.
  analysis::ChartView view;
  analysis::StatusPanels panels;
  analysis::resetView(view);
  view.kn = options.kn;
  view.viewShift = options.viewShift;
  const std::string displayName = quotes::CODENAME(codes, fileNamePart(options.file));
  analysis::rebuildWindow(view, load.value().series, displayName, panels);
  analysis::rebuildDispersion(view, load.value().series);

  if (options.svgPath) return writeSvg(*options.svgPath, options.size, view, err);
  if (options.draw) {
    writeDrawing(out, *options.draw, options.extent, view);
  } else if (options.status) {
    writeStatus(out, panels);
  } else {
    switch (options.table) {
      case TableKind::Window:
        writeWindowTable(out, view.windowTable);
        break;
      case TableKind::Dispersion:
        writeDispersionTable(out, view.dispersionTable);
        break;
      case TableKind::Series:
        writeSeries(out, load.value().series);
        break;
    }
  }
  out.flush();
  return out ? kExportOk : kExportWriteFailed;
}

}  // namespace tools
