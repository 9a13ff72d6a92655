#pragma once

// The chart session: one quote file shown as the window shows it, and every rule of the
// window's chart over it, without a window. The window, the market scan, quorvel-export, the
// benchmarks and the tests run the same session, so the sequence after a load (load, the view
// reset, the window length, the window table with its caption and verdict, the bands) is
// written once, here.
//
//   session::ChartSession session(codeTable);
//   session.setQuoteDir("/data/quotes/");
//   session::Change change = session.open("600000.txt");
//   if (change.failed()) show(change.failure);           // the chart shown before stays
//   for (int panel : change.draws) draw(panel);           // session.paint(panel, canvas)
//   if (change.caption) statusPanels.showCaption(*change.caption);
//   change = session.pointer(session::kPricePanel, x, y);  // the crosshair over a bar ...
//
// An operation takes values and returns a Change: what to redraw in which order, the new
// caption, the crosshair, a failure reason. The pictures are drawn by the caller through
// paint(), which keeps what the crosshair needs of each draw (the panels' scales, the candle
// geometry).

#include <optional>
#include <string>
#include <utility>

#include "analysis/chart_view.h"
#include "analysis/navigation.h"
#include "analysis/period_bars.h"
#include "charts/canvas.h"
#include "charts/panel_draw.h"
#include "charts/wheel_navigation.h"
#include "quotes/code_table.h"
#include "quotes/load_report.h"
#include "quotes/price_series.h"
#include "quotes/quote_file.h"
#include "session/change.h"

namespace session {

// A quote file with its names, made once where the file is named.
struct NamedFile {
  std::string fileName;     // without directory: "600000.txt"
  quotes::FileNames names;  // quotes::namesOfFile
  // The code of the file name when the code table holds it (quotes::FINDCODE); empty for an
  // index or a file the table does not know.
  std::optional<std::string> stockCode;

  friend bool operator==(const NamedFile&, const NamedFile&) = default;
};

// The names of `fileName` by `codes`.
NamedFile nameFile(const quotes::CodeTable& codes, const std::string& fileName);

struct SessionOptions {
  // The dispersion table after every load and view change; the market scan needs none.
  bool bands = true;
  // Every load starts from a new view, as a freshly started window does (the market scan:
  // nothing of the file before, such as its period name, stays).
  bool freshView = false;
};

// How "刷新" treats the view.
enum class Refresh {
  // The view of a new load: the opening window length, at the newest bar. The length is set
  // before the load, so a failed load leaves the bars shown before under that length.
  ResetView,
  // The window length and shift stay (the shift as far as the new series allows), and the
  // crosshair goes back onto its bar, found by its date, when that bar is still in the view:
  // for a file that changed on disk.
  KeepView,
};

class ChartSession {
 public:
  // Files are named from `codes`, which the session reads whenever a file is named (it must
  // outlive the session).
  explicit ChartSession(const quotes::CodeTable& codes, SessionOptions options = {});
  // Files are named by the caller (open(NamedFile)); open(fileName) names them as an empty
  // code table does.
  explicit ChartSession(SessionOptions options = {});

  // QuoteDir: the directory the files are opened from (ends with "/" when set by the window;
  // nothing is added to it).
  const std::string& quoteDir() const { return m_quoteDir; }
  void setQuoteDir(std::string quoteDir) { m_quoteDir = std::move(quoteDir); }

  // CurrentFile and its names. Setting it loads nothing.
  const std::string& currentFile() const { return m_file.fileName; }
  const NamedFile& currentNames() const { return m_file; }
  void setCurrentFile(const std::string& fileName);
  void setCurrentFile(NamedFile file) { m_file = std::move(file); }
  // Names CurrentFile again: the code table changed.
  void nameCurrentFile();
  // QuoteDir + CurrentFile: the path a load reads.
  std::string currentPath() const { return m_quoteDir + m_file.fileName; }

  // The view every load starts from: window length `kn` (one of analysis::kWindowLengths) and
  // shift `shift` (0 or negative). The window's is 144 at the newest bar.
  void setOpeningView(int kn, int shift);
  // Bars of `period` in place of each loaded file's own (analysis::periodBarsOfFile), from the
  // next load on; none: the file's own bars. A file the period does not apply to fails to load.
  void setPeriod(std::optional<analysis::BuiltPeriod> period) { m_period = period; }
  std::optional<analysis::BuiltPeriod> period() const { return m_period; }
  // What the shown bars were built from, for the name panel ("周线 800 根，由 4000 根日线生成",
  // analysis::builtBarsSummary); empty when they are the file's own.
  const std::string& builtFrom() const { return m_builtFrom; }

  // Loads CurrentFile and starts the opening view on it (Data); no draws. A failure (the
  // file, or a period that does not apply to it) leaves everything as it was.
  Change load();
  // CurrentFile := `fileName` (or the file named by the caller), then load() and the draws of a
  // load; the draws come even after a failure, with the chart before.
  Change open(const std::string& fileName);
  Change open(NamedFile file);
  // Loads CurrentFile again (with the chosen period), with the draws of a load.
  Change refresh(Refresh view = Refresh::ResetView);
  // The sequence after a load on bars already in memory, as if a file had given them.
  Change show(quotes::PriceSeries series);

  // The window length `kn`, at the newest bar ("图形KN").
  Change setLength(int kn);
  // Moves the view by `steps` times analysis::kViewStep bars: < 0 into the past ("←左移"),
  // > 0 forward ("右移→"); the shift never passes 0.
  Change shift(int steps);
  // The pointer at (x, y) over `panel` (drawing units of its last draw): the crosshair there,
  // the bar under x in panels 3 to 8 and judged in panel 9. The keys go on from that bar, on
  // that panel at that height.
  Change pointer(int panel, double x, double y);
  // What a key does to the chart: see Key.
  Change key(Key key);
  // Wheel turns over a panel, as angle deltas (charts::WheelAccumulator): the vertical wheel
  // chooses the window length as ↑ / ↓, Shift and the wheel or the horizontal wheel moves the
  // view as Page Up / Page Down, one step per notch; a step that would change nothing does
  // nothing.
  Change wheel(int deltaX, int deltaY, bool shiftHeld);
  // The crosshair onto window row `row`, at the middle of its hover zone: on the panel and at
  // the height of the last pointer, or before any on the price panel at the bar's close.
  // Nothing when the last draw gave the row no zone.
  Change placeCrosshair(int row);

  // The steps of a load and of a view change, one by one, as the window's routines of the same
  // names run them.
  // CSIT: the opening view (window length and shift); nothing is built.
  void resetView();
  // MSTB: the window table (the shift kept to 0 or less), the caption and the verdict of the
  // newest bar.
  Change rebuildWindow();
  // SBTZ: the caption of the view again.
  Change describeView();
  // EAI: the verdict of the signal row.
  Change judgeSignalRow();
  // MSTD: the bands, the dispersion table (the shift kept to 0 or less).
  void rebuildBands();

  // Draws `panel` of the view on `canvas` and keeps what the crosshair needs of the draw.
  charts::PanelDraw paint(int panel, charts::Canvas& canvas);

  // The shown bars: the built ones with a period, else the file's own.
  const quotes::PriceSeries& series() const { return m_built ? *m_built : m_series; }
  // The file's own bars and what their load read.
  const quotes::PriceSeries& fileSeries() const { return m_series; }
  const quotes::LoadReport& loadReport() const { return m_report; }
  // KN, ViewShift, the window and dispersion tables, the signal row, the caption.
  const analysis::ChartView& view() const { return m_view; }
  const charts::PanelScale& panelScale() const { return m_panelScale; }
  const charts::CandleGeometry& candleGeometry() const { return m_candleGeometry; }
  // The crosshair's window row when it belongs to the view's window length; empty while it
  // stands on no bar.
  std::optional<int> crosshairRow() const;
  // The panel of the last pointer (the price panel before any).
  int pointerPanel() const { return m_pointerPanel; }

 private:
  // Loads CurrentFile, then starts a view of window length `kn` and shift `shift` on it.
  Change loadWithView(int kn, int shift);
  // The view after a load: the tables, caption and verdict of window length `kn`, shift `shift`.
  Change startView(int kn, int shift);
  // The window and bands again after a change of the window length or the shift.
  Change rebuild();
  // The crosshair at (x, y) over `panel`, without taking them as the pointer's.
  Change moveCrosshair(int panel, double x, double y);

  const quotes::CodeTable* m_codes;
  SessionOptions m_options;
  std::string m_quoteDir;
  NamedFile m_file;
  int m_openingLength = analysis::kDefaultWindowLength;
  int m_openingShift = 0;
  std::optional<analysis::BuiltPeriod> m_period;

  quotes::PriceSeries m_series;
  quotes::PriceSeries m_storage;  // the table of the load before, whose memory a load fills
  std::optional<quotes::PriceSeries> m_built;
  std::string m_builtFrom;
  quotes::LoadReport m_report;
  analysis::ChartView m_view;
  charts::PanelScale m_panelScale{};        // the scale of each panel's last draw
  charts::CandleGeometry m_candleGeometry;  // the price panel's hover zones of its last draw

  std::optional<int> m_crosshairRow;  // window row under the vertical lines, for the keys
  std::optional<int> m_crosshairKn;   // the KN whose candle geometry that row belongs to
  int m_pointerPanel = kPricePanel;   // panel and height of the last pointer
  std::optional<double> m_pointerY;
  charts::WheelAccumulator m_wheel;  // wheel turns, counted in notches
};

}  // namespace session
