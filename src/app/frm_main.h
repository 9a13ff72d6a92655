#pragma once

#include <QMainWindow>
#include <array>
#include <optional>
#include <span>

#include "analysis/status_panels.h"
#include "app/chart_panel.h"
#include "app/dialogs.h"
#include "app/program.h"
#include "app/quote_dir_setting.h"
#include "app/twips.h"
#include "app/window_sizing.h"
#include "session/chart_session.h"

class QAction;
class QLabel;

namespace app {

class ChartExport;
class DrawingFeature;
class CurrentFileFollow;
class EnergyViewLauncher;
class InfoCardPane;
class MarketScanLauncher;
class PeriodMenu;
class QuoteListPane;
class StockFinder;
class WatchlistFeature;

// The main window: owner of the chart session, its menu, panels and status bar. The routines
// keep their names (TPATH, DMB, Data, CSIT, ...) and run the chart session's operation named in
// their comment, showing the session::Change it returns; the event handlers are named after their
// control and event (munTx_Click: the click on munTx).
class FrmMain : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kStatusPanels = 10;

  FrmMain(Program& program, Dialogs& dialogs, QWidget* parent = nullptr);
  ~FrmMain() override;

  // The load handler: runs once before the window is first shown.
  void load();

  // A quote file to open at start instead of 999999.txt (from the command line); set before
  // load(). Its directory becomes the quote directory for this run; set.ini is left as it is.
  void setStartFile(const std::string& path) { m_startFile = path; }

  // The chart: quote directory, current file, series, view, crosshair.
  const session::ChartSession& session() const { return m_session; }
  session::ChartSession& session() { return m_session; }
  // CurrentFile := fileName, with its display name and stock code.
  void setCurrentFile(const std::string& fileName);
  // Opens a quote file of QuoteDir as a click on its row of the quote list does: CurrentFile,
  // Data, then the draws of a load (ChartSession::open; the list, the finder, the market scan
  // and a dropped file).
  void openQuoteFile(const std::string& fileName);
  const Program& program() const { return m_program; }

  // Status bar panels, counted from 1.
  QString statusPanel(int panel) const;
  void setStatusPanel(int panel, const QString& text);

  // QuoteDir from set.ini, else the data folder: app::readQuoteDir.
  void TPATH();
  // CodeTable from dm.txt, then CurrentFile named again: quotes::loadCodeTableFile.
  void DMB();
  // PriceSeries from QuoteDir + CurrentFile, then CSIT, MSTB, MSTD: ChartSession::load.
  void Data();
  // Resets the view, KN 144 and no shift: ChartSession::resetView.
  void CSIT();
  // WindowTable, the caption and the verdict of the newest bar: ChartSession::rebuildWindow.
  void MSTB();
  // The caption into status panels 1 to 8 and 10: ChartSession::describeView.
  void SBTZ();
  // The verdict of SignalRow into SignalText and status panel 9: ChartSession::judgeSignalRow.
  void EAI();
  // DispersionTable: ChartSession::rebuildBands.
  void MSTD();
  // Draws the price panel PIC_KXT(0) and keeps its CandleGeometry: ChartSession::paint.
  void DRAW_KXT();
  // Draws the dispersion panel PIC_KXT(1): ChartSession::paint.
  void DRAW_KXT1();
  // Draws the volume panel PIC_KXT(2): ChartSession::paint.
  void DRAW_VOL();
  // Fills the quote file list LST_GZ in slices of a few ms between events: quotes::QuoteFileNames
  // and quotes::QuoteListNumbering, through app::QuoteListPane.
  void GZLS();
  // Draws the information card PIC_GP from StockInfo: quotes::cardTexts, through
  // app::InfoCardPane.
  void GPXX();

  ChartPanel* panel(int index) const { return m_panels.at(static_cast<std::size_t>(index)); }

  // Whether the panels have had their first draw, which waits for the window's final first
  // state; and whether "800*600" is still following the window manager's resizes.
  bool hasFirstDraw() const { return m_sizing->hasFirstDraw(); }
  bool isCompactSizePending() const { return m_sizing->isCompactSizePending(); }

 protected:
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void createControls();
  void createMenu();
  void createStatusBar();

  // Shows what an operation of the chart session changed: the message of a failure, the status
  // panels, the draws in their order, the crosshair (and puts it on the row left for after the
  // draws).
  void apply(const session::Change& change);
  void showStatusPanels();
  // The chart panels' accessible descriptions from the status texts; the description of the
  // chart with the keys announced again, for a key that left it as it was
  // (frm_main_accessibility.cpp).
  void describeChartsForReaders();
  void announceBarToReaders();
  // Draws PIC_KXT(panel) from the session, with its value label's place; panels in this order.
  void drawPanel(int panel);
  void drawPanels(std::span<const int> order);
  // The panels and the list to the window's size (app::WindowSizing decides when).
  void placePanels();
  // The crosshair to the pointer where it rests over a panel, as a move there would put it.
  void followRestingPointer();
  void hideCrosshair();

  // The event handlers, named after the control and event they serve.
  void PIC_KXT_MouseMove(int index, double x, double y);
  void munTx_Click();
  void munKN_Click(int index);
  void munM_Click(int index);
  void PIC_KXT_Wheel(QPoint angleDelta, Qt::KeyboardModifiers modifiers);
  void munF5_Click();
  void munHq_Click();
  void munDel_Click();
  void munCrl_Click();
  void munIndex_Click();
  void LST_GZ_Click(std::optional<int> rowNumber);
  void munXx_Click();
  void PIC_GP_Click();
  void munDm_Click();
  void munGu_Click();
  void munObv_Click();
  void munScan_Click();  // frm_main_scan.cpp
  // The chart again from the file's bars in the period chosen in "周期" (frm_main_period.cpp).
  void showChosenPeriod(bool barsChange);
  // "自动刷新" and reading the shown file again after a writer changed it (frm_main_follow.cpp).
  void munAuto_Click();
  void createAutoRefresh(QMenu& setMenu);
  void reloadCurrentFile();
  // Status panel 1's tooltip after a load: its summary, and how the file is followed.
  QString loadTip(const QString& summary) const;

  // Keyboard crosshair and navigation (frm_main_keys.cpp).
  void connectCrosshairKeys();
  bool takesChartKeys() const;
  bool runChartKey(int key);
  // Opens the stock finder for a letter or digit typed over the chart (frm_main_finder.cpp).
  bool openStockFinder(const QKeyEvent& event);

  // A quote file from outside (frm_main_drop.cpp): the command line's, or one dropped on the
  // window.
  void takeQuoteFile(const std::string& path);

  Program& m_program;
  Dialogs& m_dialogs;
  session::ChartSession m_session;  // QuoteDir, CurrentFile, the series, the view, the crosshair
  Twips m_twips;
  QuoteDirSetting m_quoteDirs;  // the quote directory TPATH gives

  WindowSizing* m_sizing = nullptr;       // the first draw and "800*600"
  QuoteListPane* m_quoteList = nullptr;   // LST_GZ
  InfoCardPane* m_infoCard = nullptr;     // PIC_GP
  std::array<ChartPanel*, 3> m_panels{};  // PIC_KXT(0..2), each with its crosshair overlay
  ChartExport* m_export = nullptr;        // the panels' context menu
  StockFinder* m_finder = nullptr;
  MarketScanLauncher* m_scan = nullptr;      // "市场扫描"
  WatchlistFeature* m_watchlists = nullptr;  // "自选股"
  EnergyViewLauncher* m_energy = nullptr;    // "个股查询", "能量K线"
  analysis::StatusPanels m_statusTexts;
  std::array<QLabel*, kStatusPanels> m_statusPanels{};
  std::string m_startFile;                // the quote file load() opens, when given (its bytes)
  DrawingFeature* m_drawings = nullptr;   // "画线": the drawings over panels 0 and 1
  PeriodMenu* m_periods = nullptr;        // "周期" and F8
  CurrentFileFollow* m_follow = nullptr;  // the shown file, read again when a writer changed it
  QAction* m_autoRefresh = nullptr;       // munAuto, "自动刷新"
};

}  // namespace app
