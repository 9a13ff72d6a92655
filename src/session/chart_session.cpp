/*
 * Holds the state of one chart (file, bars, view, crosshair) and answers each operation with a
 * Change that says what to show. Operations recompute tables but draw nothing; the caller then
 * paints the panels in the order of the change's draws. Painting stores the candle geometry and
 * panel scales that the pointer and crosshair code reads, so a row named in a Change can be placed
 * only after its draws. A load that fails leaves the shown bars in place.
 */
#include "session/chart_session.h"

#include <cstddef>
#include <cstdlib>
#include <utility>

#include "analysis/caption.h"
#include "base/cell.h"
#include "charts/crosshair.h"
#include "charts/crosshair_keys.h"
#include "charts/dispersion_panel.h"
#include "charts/price_panel.h"
#include "charts/volume_panel.h"

namespace session {
namespace {

// The table used by a session without code names. Being static, it outlives every reference handed
// out.
const quotes::CodeTable& noCodes() {
  static const quotes::CodeTable table;
  return table;
}

Change drawn(Change change, const DrawOrder& order) {
  change.draws.reserve(change.draws.size() + order.size());
  for (const int panel : order) change.draws.push_back(panel);
  return change;
}

// The window row of `table` dated `date`; empty when none is.
std::optional<int> rowOfDate(const analysis::WindowTable& table, const base::Cell& date) {
  // Without this, an empty date could match a row whose date cell is empty.
  if (!date) return std::nullopt;
  for (std::size_t row = 0; row < table.rows(); ++row)
    if (table(quotes::kDate, row) == date) return static_cast<int>(row);
  return std::nullopt;
}

}  // namespace

NamedFile nameFile(const quotes::CodeTable& codes, const std::string& fileName) {
  NamedFile file{fileName, quotes::namesOfFile(codes, fileName), std::nullopt};
  // A lookup that gives back the file name itself found no code, and stockCode stays empty.
  if (quotes::FINDCODE(codes, fileName) != fileName)
    file.stockCode = std::string(quotes::codeOfFileName(fileName));
  return file;
}

// Only the address is kept: the table must outlive the session, and changes to it show up when a
// file is next named.
ChartSession::ChartSession(const quotes::CodeTable& codes, SessionOptions options)
    : m_codes(&codes), m_options(options) {}

ChartSession::ChartSession(SessionOptions options) : m_codes(nullptr), m_options(options) {}

void ChartSession::setCurrentFile(const std::string& fileName) {
  m_file = nameFile(m_codes ? *m_codes : noCodes(), fileName);
}

// Looks the same file name up again, for a code table that has changed since; the caption takes
// the new names when it is next built.
void ChartSession::nameCurrentFile() { setCurrentFile(std::string(m_file.fileName)); }

void ChartSession::setOpeningView(int kn, int shift) {
  m_openingLength = kn;
  m_openingShift = shift;
}

Change ChartSession::load() { return loadWithView(m_openingLength, m_openingShift); }

// Works on the spare series in m_storage and replaces m_series only after reading and period
// building have both succeeded. Each early return hands the spare back, so its memory is there for
// the next try.
Change ChartSession::loadWithView(int kn, int shift) {
  const std::string path = currentPath();
  // The load fills the table of the load before the shown one; the shown one stays until the
  // load has succeeded, and then keeps its memory for the next load.
  quotes::LoadResult loaded = quotes::loadQuoteFile(path, std::move(m_storage));
  Change change;
  if (!loaded.ok()) {
    // A failed result still carries the series that was moved into the loader.
    m_storage = std::move(loaded.value().series);
    change.failure = loaded.reason();
    return change;
  }
  std::optional<analysis::PeriodBars> built;
  if (m_period) {
    base::Result<analysis::PeriodBars> made =
        analysis::periodBarsOfFile(loaded.value().series, *m_period);
    if (!made.ok()) {
      m_storage = std::move(loaded.value().series);
      change.failure = path + " " + made.reason();
      return change;
    }
    built = std::move(made).value();
  }
  // The new bars are shown and the ones shown before become the spare.
  m_storage = std::exchange(m_series, std::move(loaded.value().series));
  m_report = std::move(loaded.value().report);
  // Built bars come from the series just replaced and must not outlive it.
  m_built.reset();
  m_builtFrom.clear();
  if (built) {
    m_built = std::move(built->series);
    m_builtFrom = std::move(built->summary);
  }
  change = startView(kn, shift);
  // Set after startView, whose result overwrites the whole change.
  change.loaded = true;
  return change;
}

// Shows bars that come from no file: the load report is emptied, and a chosen period is not
// applied, as m_built stays empty.
Change ChartSession::show(quotes::PriceSeries series) {
  m_storage = std::exchange(m_series, std::move(series));
  m_report = quotes::LoadReport{};
  m_built.reset();
  m_builtFrom.clear();
  return startView(m_openingLength, m_openingShift);
}

Change ChartSession::startView(int kn, int shift) {
  if (m_options.freshView) m_view = analysis::ChartView{};
  analysis::resetView(m_view);
  m_view.kn = kn;
  m_view.viewShift = shift;
  // Built bars start from their own period name, which the caption keeps unless the bars it
  // looks at match another rule.
  if (m_period && m_built) m_view.periodName = analysis::periodName(*m_period);
  return rebuild();
}

// With bands off, the dispersion table keeps its former content.
Change ChartSession::rebuild() {
  Change change = rebuildWindow();
  if (m_options.bands) rebuildBands();
  return change;
}

// Changes the view's settings alone; the tables and caption follow at the next rebuild.
void ChartSession::resetView() {
  analysis::resetView(m_view);
  m_view.kn = m_openingLength;
  m_view.viewShift = m_openingShift;
}

Change ChartSession::rebuildWindow() {
  analysis::rebuildWindow(m_view, series(), m_file.names.displayText);
  Change change;
  // Without a window length the change carries no caption, so the status bar's text stays.
  if (m_view.kn) change.caption = m_view.caption;
  return change;
}

Change ChartSession::describeView() {
  analysis::describeView(m_view, m_file.names.displayText);
  Change change;
  change.caption = m_view.caption;
  return change;
}

Change ChartSession::judgeSignalRow() {
  analysis::judgeSignalRow(m_view);
  Change change;
  change.caption = m_view.caption;
  change.verdictOnly = true;
  return change;
}

void ChartSession::rebuildBands() { analysis::rebuildDispersion(m_view, series()); }

Change ChartSession::open(const std::string& fileName) {
  setCurrentFile(fileName);
  // The draws are added even when the load failed; the panels then show the former bars again.
  return drawn(load(), kLoadDrawOrder);
}

Change ChartSession::open(NamedFile file) {
  setCurrentFile(std::move(file));
  return drawn(load(), kLoadDrawOrder);
}

Change ChartSession::refresh(Refresh view) {
  // Without a window length there is no view to keep, so this case loads with the opening view
  // too.
  if (view == Refresh::ResetView || !m_view.kn) {
    // "刷新" returns to the opening length before it loads, so a failed load leaves the bars
    // shown before under that length.
    m_view.kn = m_openingLength;
    return drawn(load(), kLoadDrawOrder);
  }
  // The crosshair's bar by its date, to find it again in the new table.
  base::Cell date;
  // Read before the load, which rebuilds the window table. A row beyond the table's rows has no
  // date, and the reload then names no row for the crosshair.
  if (const std::optional<int> row = crosshairRow();
      row && static_cast<std::size_t>(*row) < m_view.windowTable.rows())
    date = m_view.windowTable(quotes::kDate, static_cast<std::size_t>(*row));
  Change change = loadWithView(*m_view.kn, m_view.viewShift);
  if (!change.failed() && date) {
    change.crosshairRow = rowOfDate(m_view.windowTable, date);
    // The bar is no longer in the window. Its row is forgotten too, or the next key would walk on
    // from an unrelated bar.
    if (!change.crosshairRow) {
      m_crosshairRow.reset();
      change.hideCrosshair = true;
    }
  }
  return drawn(std::move(change), kLoadDrawOrder);
}

// The crosshair's row is not cleared but ignored while the length differs: found under 60, it is
// unused under 120 and counts again back at 60.
Change ChartSession::setLength(int kn) {
  m_view.kn = kn;
  m_view.viewShift = 0;
  return drawn(rebuild(), kViewDrawOrder);
}

Change ChartSession::shift(int steps) {
  // Nothing loaded: the shift is kept for nothing to show, and the pictures are drawn again.
  m_view.viewShift += steps * analysis::kViewStep;
  return drawn(rebuild(), kViewDrawOrder);
}

Change ChartSession::pointer(int panel, double x, double y) {
  Change change = moveCrosshair(panel, x, y);
  // The keys go on from the bar the pointer found last, and keep its panel and height.
  m_pointerPanel = panel;
  m_pointerY = y;
  // Where no bar lies under x, the row found before stays, and the keys go on from there.
  if (const std::optional<int> bar = charts::barUnderX(m_candleGeometry, x)) {
    m_crosshairRow = *bar;
    m_crosshairKn = m_view.kn;
  }
  return change;
}

Change ChartSession::moveCrosshair(int panel, double x, double y) {
  Change change;
  change.crosshair = Crosshair{panel, x, y};
  // The geometry is that of the last price draw, so x must be measured on that picture.
  if (const std::optional<int> bar = charts::barUnderX(m_candleGeometry, x)) {
    change.bar = analysis::captionBarOfRow(m_view.windowTable, *bar);
    m_view.signalRow = *bar;
  }
  // The bar set above survives because this caption is verdictOnly; a whole caption would clear it
  // in Change::then.
  change.then(judgeSignalRow());
  return change;
}

std::optional<int> ChartSession::crosshairRow() const {
  // A row found under another window length lies elsewhere now.
  return m_crosshairKn == m_view.kn ? m_crosshairRow : std::nullopt;
}

Change ChartSession::key(Key key) {
  charts::CrosshairKey walk = charts::CrosshairKey::PreviousBar;
  switch (key) {
    case Key::ShorterWindow:
    case Key::LongerWindow: {
      if (!m_view.kn) return {};
      // When there is no next length the change is empty, and nothing is redrawn.
      const std::optional<int> kn =
          charts::nextWindowLength(*m_view.kn, key == Key::ShorterWindow ? -1 : 1);
      return kn ? setLength(*kn) : Change{};
    }
    case Key::HideCrosshair: {
      Change change;
      // The row stays remembered, so an arrow key pressed later goes on from it.
      change.hideCrosshair = true;
      return change;
    }
    case Key::PreviousBar:
      walk = charts::CrosshairKey::PreviousBar;
      break;
    case Key::NextBar:
      walk = charts::CrosshairKey::NextBar;
      break;
    case Key::OldestBar:
      walk = charts::CrosshairKey::OldestBar;
      break;
    case Key::NewestBar:
      walk = charts::CrosshairKey::NewestBar;
      break;
    case Key::ViewBack:
      walk = charts::CrosshairKey::ViewBack;
      break;
    case Key::ViewForward:
      walk = charts::CrosshairKey::ViewForward;
      break;
  }
  if (!m_view.kn) return {};  // nothing loaded: no view to walk
  // A row found under another window length: start again at the newest bar.
  const charts::CrosshairStep step =
      charts::stepCrosshair(walk, crosshairRow(), *m_view.kn, m_view.viewShift);
  // The row goes into the change and is not placed here: after a shift the stored geometry still
  // belongs to the old picture until the panels are painted.
  Change change = step.shiftSteps != 0 ? shift(step.shiftSteps) : Change{};
  if (step.row) {
    change.crosshairRow = step.row;
    change.keyWalk = true;
  }
  return change;
}

Change ChartSession::placeCrosshair(int row) {
  // A row without a zone in the last draw changes nothing, not even the remembered row.
  const std::optional<double> x = charts::zoneMiddle(m_candleGeometry, row);
  if (!x) return {};
  m_crosshairRow = row;
  m_crosshairKn = m_view.kn;
  // Once the pointer has been over a panel, the keys keep its height; before that the line sits at
  // the bar's close on the price panel.
  if (m_pointerY) return moveCrosshair(m_pointerPanel, *x, *m_pointerY);

  const charts::PanelScaleRow& scale = m_panelScale[kPricePanel];
  double y = scale.plotHeight / 2;  // a row without a bar: the middle of the plot
  const analysis::WindowTable& table = m_view.windowTable;
  const auto at = static_cast<std::size_t>(row);
  // Rows and columns are both checked because the table may be empty or lack the close column.
  if (at < table.rows() && table.columns() > quotes::kClose)
    if (const base::Cell& close = table(quotes::kClose, at))
      if (const std::optional<double> height = charts::heightOfValue(scale, *close)) y = *height;
  return moveCrosshair(kPricePanel, *x, y);
}

Change ChartSession::wheel(int deltaX, int deltaY, bool shiftHeld) {
  const charts::WheelSteps steps = m_wheel.add(deltaX, deltaY, shiftHeld);
  const charts::WheelCommands commands = charts::wheelCommands(steps, m_view.kn, m_view.viewShift);
  Change change;
  // The length goes first because setLength puts the shift back to 0 and would undo shifts made
  // before it.
  if (commands.kn) change.then(setLength(*commands.kn));
  // One shift per step, each drawn, as the same number of Page Up / Page Down presses.
  const int direction = commands.shiftSteps < 0 ? -1 : 1;
  // With shiftSteps -3 this makes three shifts of -1, whose draws add up to nine, three panels
  // each time.
  for (int step = 0; step < std::abs(commands.shiftSteps); ++step) change.then(shift(direction));
  return change;
}

charts::PanelDraw ChartSession::paint(int panel, charts::Canvas& canvas) {
  charts::PanelDraw drawn;
  switch (panel) {
    case kPricePanel: {
      charts::PriceDraw price = charts::drawPricePanel(canvas, m_view.windowTable, m_view.kn);
      // Kept for barUnderX and zoneMiddle until the next price draw.
      m_candleGeometry = std::move(price.candleGeometry);
      drawn = price;
      break;
    }
    case kDispersionPanel:
      drawn = charts::drawDispersionPanel(canvas, m_view.dispersionTable, m_view.kn);
      break;
    // Any other number draws the volume panel; setting `panel` keeps the index below in range.
    default:
      drawn = charts::drawVolumePanel(canvas, m_view.windowTable, m_view.kn);
      panel = kVolumePanel;
      break;
  }
  // placeCrosshair turns a close into a height with the price panel's scale stored here.
  m_panelScale.at(static_cast<std::size_t>(panel)) = drawn.scale;
  return drawn;
}

}  // namespace session
