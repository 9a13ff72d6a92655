/*
 * Builds the main window with its panels, menu and status bar, and turns user input into calls on
 * the session. Most commands get a session::Change back, and apply() carries it out on the status
 * texts, charts and crosshair, so the session decides and the window only shows. Window events go
 * to m_sizing, which places and redraws through callbacks given in the constructor. load() relies
 * on an order: folder, file name, code table, then the quotes.
 */
#include "app/frm_main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <utility>

#include "analysis/navigation.h"
#include "app/chart_export.h"
#include "app/code_download.h"
#include "app/current_file_follow.h"
#include "app/drawing_feature.h"
#include "app/energy_view_launcher.h"
#include "app/housekeeping.h"
#include "app/info_card_pane.h"
#include "app/market_scan_launcher.h"
#include "app/period_menu.h"
#include "app/quote_list_pane.h"
#include "app/settings.h"
#include "app/status_strip.h"
#include "app/stock_finder.h"
#include "app/watchlist_feature.h"
#include "charts/panel_design_sizes.h"
#include "charts/window_layout.h"
#include "info/info_card.h"
#include "quotes/load_report.h"
#include "session/change.h"

namespace app {
namespace {

// Design places and sizes in twips: x, y, width, height.
struct DesignRect {
  int x, y, width, height;
};

// These are twips and go through m_twips before use: at 15 twips per pixel the window is 14205 /
// 15 = 947 pixels wide and 11205 / 15 = 747 high.
constexpr int kDesignWidth = 14205;
constexpr int kDesignHeight = 11205;
constexpr DesignRect kListRect{0, 0, 1935, 11760};
constexpr DesignRect kCardRect{5400, 1680, 6120, 6120};
// Tops of the chart panels in the design; their sizes are the charts' design sizes.
constexpr std::array<int, 3> kPanelTops{0, 3480, 6840};
// The widths stand in panel order, index 0 for panel 1. Should kStatusPanels grow without a width
// being added here, the new entries would silently be 0.
constexpr std::array<int, FrmMain::kStatusPanels> kStatusPanelWidths{1500, 1440, 2000, 1444, 1440,
                                                                     1440, 1440, 2000, 1440, 3600};

const QString kDefaultFile = QStringLiteral("999999.txt");
const QString kNoLoadCaption = QStringLiteral("上证指数");

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

FrmMain::FrmMain(Program& program, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent),
      m_program(program),
      m_dialogs(dialogs),
      m_session(program.codeTable),
      m_twips(Twips::ofScreen()),
      m_quoteDirs(*this, program.folders, dialogs) {
  // First: the window's events reach the sizing from the first change (the title's) on.
  const auto hideLines = [this] {
    // The callbacks capture only `this` and look the panels up when they run, so they can be
    // handed to the sizing before createControls() has made any panel.
    for (ChartPanel* panel : m_panels) panel->hideCrosshairLines();
  };
  const auto writeCaptions = [this] {
    writeCompactCaptions(*m_panels[0], *m_panels[1], m_session.currentNames().names.displayText,
                         m_session.view().periodName, m_session.view().signalText);
  };
  const auto place = [this] { placePanels(); };
  const auto draw = [this] { drawPanels(session::kViewDrawOrder); };
  const auto followPointer = [this] { followRestingPointer(); };
  m_sizing = new WindowSizing(*this, {.place = place,
                                      .draw = draw,
                                      .hideCrosshairLines = hideLines,
                                      .writeCompactCaption = writeCaptions,
                                      .followPointer = followPointer});
  setObjectName(QStringLiteral("FrmMain"));
  setWindowTitle(QStringLiteral("Quorvel"));
  setAcceptDrops(true);  // a quote file dropped on the window opens (frm_main_drop.cpp)
  // createControls() has to precede the features below: the watchlists take the quote list it
  // makes, the export takes the panels, and the finder takes the central widget.
  createControls();
  createMenu();
  m_watchlists = new WatchlistFeature(*this, m_dialogs, *m_quoteList);
  createStatusBar();
  connectCrosshairKeys();
  m_drawings = new DrawingFeature(*this, m_dialogs);
  // The export gets a callback instead of values, so it sees the folder, file, view and drawing
  // layer of the moment it asks, not those of construction.
  m_export = new ChartExport(*this, m_panels, m_twips.twipsPerPixel(), m_dialogs, [this] {
    return ExportedChart{m_session.quoteDir(), m_session.currentFile(), m_session.view(),
                         m_drawings->layer()};
  });
  // The drawings add their entries to the menu the export provides, so a chart has one menu for
  // both.
  m_export->setMenuExtension(
      [this](QMenu& menu, int panel, QPoint at) { m_drawings->addToMenu(menu, panel, at); });
  m_finder = new StockFinder(*this, *centralWidget(), m_program.codeTable);
  m_scan = new MarketScanLauncher(*this);
  m_scan->setFollowing(m_follow->isEnabled());  // "自动刷新"
  m_energy = new EnergyViewLauncher(*this, m_twips.twipsPerPixel(), m_program, m_dialogs);
  // Files picked in the finder and in the market scan take the same way in, through
  // openQuoteFile().
  const auto openChosen = [this](const QString& fileName) {
    openQuoteFile(fileName.toStdString());
  };
  connect(m_finder, &StockFinder::fileChosen, this, openChosen);
  connect(m_scan, &MarketScanLauncher::fileChosen, this, openChosen);

  const QSize design(m_twips.toPixels(kDesignWidth), m_twips.toPixels(kDesignHeight));
  resize(design);
  // Half the design size is taken off the centre of the available area to get the top left corner.
  // Without a primary screen the position is left to the window system.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect available = screen->availableGeometry();
    move(available.center() - QPoint(design.width() / 2, design.height() / 2));
  }
}

FrmMain::~FrmMain() = default;

void FrmMain::createControls() {
  auto* area = new QWidget(this);
  area->setObjectName(QStringLiteral("chartArea"));
  setCentralWidget(area);

  const auto place = [this](QWidget* widget, const DesignRect& rect) {
    widget->setGeometry(m_twips.toPixels(rect.x), m_twips.toPixels(rect.y),
                        m_twips.toPixels(rect.width), m_twips.toPixels(rect.height));
  };

  // Qt stacks sibling widgets in the order they are made, the later above, so the panels come
  // before the list and the card.
  for (int n = 0; n < 3; ++n) {
    auto* panel = new ChartPanel(n, m_twips, area);  // with its crosshair overlay
    connect(panel, &ChartPanel::pointerMoved, this, &FrmMain::PIC_KXT_MouseMove);
    connect(panel, &ChartPanel::wheelTurned, this, &FrmMain::PIC_KXT_Wheel);
    const charts::PanelSize& size = charts::kDesignPanelSizes[static_cast<std::size_t>(n)];
    place(panel, {0, kPanelTops[n], static_cast<int>(size.width), static_cast<int>(size.height)});
    m_panels[n] = panel;
  }

  // The list and the card lie above the panels when shown.
  m_quoteList = new QuoteListPane(*this, *area, m_program.codeTable);
  place(&m_quoteList->list(), kListRect);
  connect(m_quoteList, &QuoteListPane::rowChosen, this, &FrmMain::LST_GZ_Click);

  m_infoCard = new InfoCardPane(*this, *area, m_twips.twipsPerPixel(), m_program, m_dialogs);
  place(&m_infoCard->card(), kCardRect);
  connect(m_infoCard, &InfoCardPane::clicked, this, &FrmMain::PIC_GP_Click);
}

void FrmMain::createMenu() {
  QMenuBar* bar = menuBar();
  // Names the action and hands it back, so that it can be named and connected in one statement.
  const auto item = [](QAction* action, const char* name) {
    action->setObjectName(QString::fromLatin1(name));
    return action;
  };
  connect(item(bar->addAction(QStringLiteral("股票行情")), "munIndex"), &QAction::triggered, this,
          &FrmMain::munIndex_Click);

  QMenu* knMenu = bar->addMenu(QStringLiteral("图形KN"));
  knMenu->setObjectName(QStringLiteral("muuKnz"));
  // The position in kWindowLengths is what ties an item to its length: munKN_Click() looks the
  // length up again by this index. The lambda copies `i`, as the loop variable is gone by the time
  // the item is clicked.
  for (std::size_t i = 0; i < analysis::kWindowLengths.size(); ++i) {
    QAction* kn = knMenu->addAction(QStringLiteral("KN=%1").arg(analysis::kWindowLengths[i]));
    kn->setObjectName(QStringLiteral("munKN%1").arg(i));
    connect(kn, &QAction::triggered, this, [this, i] { munKN_Click(static_cast<int>(i)); });
  }
  m_periods = new PeriodMenu(m_program.folders, *this);
  bar->addMenu(m_periods->menu());
  // The session takes over the menu's initial choice here, before load() reads any file. The
  // signal is connected only afterwards, so showChosenPeriod() runs for later choices alone.
  m_session.setPeriod(m_periods->choice(), session::PeriodFit::OwnBars);
  connect(m_periods, &PeriodMenu::periodChosen, this, &FrmMain::showChosenPeriod);

  QAction* refresh = item(bar->addAction(QStringLiteral("刷新")), "munF5");
  refresh->setShortcut(QKeySequence(Qt::Key_F5));
  connect(refresh, &QAction::triggered, this, &FrmMain::munF5_Click);

  QMenu* setMenu = bar->addMenu(QStringLiteral("系统设置"));
  setMenu->setObjectName(QStringLiteral("munSet"));
  connect(item(setMenu->addAction(QStringLiteral("行情目录")), "munHq"), &QAction::triggered, this,
          &FrmMain::munHq_Click);
  connect(item(setMenu->addAction(QStringLiteral("删除文件")), "munDel"), &QAction::triggered, this,
          &FrmMain::munDel_Click);
  connect(item(setMenu->addAction(QStringLiteral("清空目录")), "munCrl"), &QAction::triggered, this,
          &FrmMain::munCrl_Click);
  connect(item(setMenu->addAction(QStringLiteral("更新代码")), "munDm"), &QAction::triggered, this,
          &FrmMain::munDm_Click);
  createAutoRefresh(*setMenu);

  QAction* compact = item(bar->addAction(QStringLiteral("800*600")), "munTx");
  compact->setShortcut(QKeySequence(Qt::Key_F1));
  connect(compact, &QAction::triggered, this, &FrmMain::munTx_Click);
  // The two shift items differ only in the index, which munM_Click() turns into a direction: 0
  // gives -1 and 1 gives +1.
  connect(item(bar->addAction(QStringLiteral("←左移")), "munM0"), &QAction::triggered, this,
          [this] { munM_Click(0); });
  connect(item(bar->addAction(QStringLiteral("右移→")), "munM1"), &QAction::triggered, this,
          [this] { munM_Click(1); });
  connect(item(bar->addAction(QStringLiteral("个股查询")), "munGu"), &QAction::triggered, this,
          &FrmMain::munGu_Click);
  connect(item(bar->addAction(QStringLiteral("基本信息")), "munXx"), &QAction::triggered, this,
          &FrmMain::munXx_Click);
  connect(item(bar->addAction(QStringLiteral("能量K线")), "munObv"), &QAction::triggered, this,
          &FrmMain::munObv_Click);
  connect(item(bar->addAction(QStringLiteral("市场扫描")), "munScan"), &QAction::triggered, this,
          &FrmMain::munScan_Click);
}

void FrmMain::createStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("SBR_01"));
  bar->setFixedHeight(m_twips.toPixels(charts::kDesignStatusBarHeight));
  bar->setSizeGripEnabled(false);
  std::vector<int> widths;
  widths.reserve(kStatusPanelWidths.size());
  // Converted one by one to pixels, since the strip is built from pixel widths while the table
  // above is in twips.
  for (const int width : kStatusPanelWidths) widths.push_back(m_twips.toPixels(width));
  // The first panel holds the index's name and a six-digit code with a four-character name.
  auto* strip = new StatusStrip(widths,
                                {kNoLoadCaption, QStringLiteral("999999 ") + kNoLoadCaption,
                                 QStringLiteral("000000 深证成指")},
                                bar);
  strip->setObjectName(QStringLiteral("SBR_01_panels"));
  bar->addWidget(strip, 1);
  for (int i = 0; i < kStatusPanels; ++i) {
    m_statusPanels[i] = strip->panel(i);
    m_statusPanels[i]->setObjectName(QStringLiteral("SBR_01_%1").arg(i + 1));
  }
  // This must follow the loop, because setStatusPanel() writes through m_statusPanels, which the
  // loop fills.
  setStatusPanel(analysis::kNamePanel, kNoLoadCaption);
}

// Panels count from 1, as in the object names, while the array counts from 0: panel 1 is
// m_statusPanels[0]. A number outside 1 to kStatusPanels yields an empty text here and is ignored
// by setStatusPanel().
QString FrmMain::statusPanel(int panel) const {
  return (panel >= 1 && panel <= kStatusPanels) ? m_statusPanels[panel - 1]->text() : QString();
}

void FrmMain::setStatusPanel(int panel, const QString& text) {
  if (panel < 1 || panel > kStatusPanels) return;
  // The text is kept in m_statusTexts as well as in the label, because showStatusPanels() rewrites
  // every label from there; a text put only into the label would be lost at the next change.
  m_statusTexts.set(panel, text.toStdString());
  m_statusPanels[panel - 1]->setText(text);
  describeChartsForReaders();
}

void FrmMain::showStatusPanels() {
  for (int panel = 1; panel <= kStatusPanels; ++panel)
    m_statusPanels[panel - 1]->setText(fromUtf8(m_statusTexts.text(panel)));
  describeChartsForReaders();
}

// The folder comes first, then the default file name, before a start file, if there is one, is
// taken. DMB() needs a current file to name, and it runs before Data() so that the first load
// already finds the code table read.
void FrmMain::load() {
  TPATH();
  setCurrentFile(kDefaultFile.toStdString());
  if (!m_startFile.empty()) takeQuoteFile(m_startFile);
  DMB();
  Data();
  m_watchlists->load();
}

void FrmMain::setCurrentFile(const std::string& fileName) { m_session.setCurrentFile(fileName); }

void FrmMain::TPATH() { m_session.setQuoteDir(m_quoteDirs.current()); }

void FrmMain::DMB() {
  quotes::loadCodeTableFile(m_program.codeTable, programFile(m_program.folders, "dm.txt"));
  m_session.nameCurrentFile();  // the table may name it differently now
}

// The short-named methods from here to MSTD() each run one step of the session. Those whose step
// returns a Change pass it to apply(); CSIT() and MSTD() alter the session only, so nothing is
// redrawn until something else asks for it.
void FrmMain::Data() { apply(m_session.load()); }

void FrmMain::CSIT() { m_session.resetView(); }

void FrmMain::MSTB() { apply(m_session.rebuildWindow()); }

void FrmMain::SBTZ() { apply(m_session.describeView()); }

void FrmMain::EAI() { apply(m_session.judgeSignalRow()); }

void FrmMain::MSTD() { m_session.rebuildBands(); }

void FrmMain::DRAW_KXT() { drawPanel(session::kPricePanel); }

void FrmMain::DRAW_KXT1() { drawPanel(session::kDispersionPanel); }

void FrmMain::DRAW_VOL() { drawPanel(session::kVolumePanel); }

// Paints one panel, with the user's drawings on top except on the volume panel. The drawings
// follow the paint because they are placed by the scale it returns. `drawn` is filled inside the
// callback and used after it for the value label, so redraw() has to run the callback before it
// returns. m_drawings is tested because the sizing can ask for a draw before the constructor has
// made it.
void FrmMain::drawPanel(int panel) {
  ChartPanel& chart = *m_panels.at(static_cast<std::size_t>(panel));
  charts::PanelDraw drawn;
  chart.redraw([&](charts::Canvas& canvas) {
    drawn = m_session.paint(panel, canvas);
    if (m_drawings && panel != session::kVolumePanel)
      m_drawings->drawOver(canvas, panel, drawn.scale);
  });
  chart.placeValueLabel(drawn);
}

void FrmMain::drawPanels(std::span<const int> order) {
  // A command's redraw ends what "800*600" wrote; a later resize does not write it again.
  m_sizing->endCompact();
  for (const int panel : order) drawPanel(panel);
}

// Carries out a session change, and the order matters: messages and status texts first, then the
// charts, then the crosshair over the fresh picture. A failure does not return early, so whatever
// else the change holds is still applied. The parts are independent, and an empty one is skipped.
void FrmMain::apply(const session::Change& change) {
  if (change.failed()) m_dialogs.showMessage(this, fromUtf8(change.failure));
  // The file a load read, or failed to read, is followed from now on.
  if (change.loaded || change.failed()) m_follow->follow(m_session.currentPath());
  if (change.loaded) {
    std::string summary = quotes::loadSummary(m_session.loadReport());
    if (!m_session.builtFrom().empty()) summary += "\n" + m_session.builtFrom();
    m_statusPanels[0]->setToolTip(loadTip(fromUtf8(summary)));
    m_periods->showFile(m_session.filePeriod());
  }
  // The texts are gathered in m_statusTexts and reach the labels in one go. With verdictOnly the
  // caption supplies just its verdict and the other caption texts stay as they were. The verdict
  // is written after the bar.
  if (change.caption && !change.verdictOnly) m_statusTexts.showCaption(*change.caption);
  if (change.bar) m_statusTexts.showBar(*change.bar);
  if (change.caption) m_statusTexts.showVerdict(*change.caption);
  if (change.caption || change.bar) showStatusPanels();
  if (!change.draws.empty()) drawPanels(change.draws);
  if (change.hideCrosshair) hideCrosshair();
  // Tested after hideCrosshair, so a change that carries both ends with the crosshair shown. The
  // panel it belongs to gets x, y and its scale; the others get x alone, which keeps all panels on
  // the same column.
  if (const std::optional<session::Crosshair> at = change.crosshair) {
    for (ChartPanel* panel : m_panels) {
      if (panel->index() == at->panel)
        panel->showCrosshair(at->x, at->y,
                             m_session.panelScale().at(static_cast<std::size_t>(at->panel)));
      else
        panel->showCrosshair(at->x);
    }
  }
  // Placing the crosshair by row yields a further change, applied by a nested call once the charts
  // above are redrawn. The nesting ends with a change that has no crosshairRow.
  if (change.crosshairRow) apply(m_session.placeCrosshair(*change.crosshairRow));
}

void FrmMain::munKN_Click(int index) {
  apply(m_session.setLength(analysis::kWindowLengths.at(static_cast<std::size_t>(index))));
}

void FrmMain::munM_Click(int index) { apply(m_session.shift(index == 0 ? -1 : 1)); }

// The wheel over a panel runs the munKN items as ↑ / ↓ do, Shift and the wheel or the
// horizontal wheel the munM items as Page Up / Page Down do, one step per notch; a step that
// would change nothing runs nothing. Other modifiers leave the wheel to the desktop.
void FrmMain::PIC_KXT_Wheel(QPoint angleDelta, Qt::KeyboardModifiers modifiers) {
  // The keypad flag is dropped so that it cannot make the comparison below fail: Shift with the
  // flag still counts as Shift, while Ctrl and Shift together are turned away.
  modifiers &= ~Qt::KeyboardModifiers(Qt::KeypadModifier);
  if (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier) return;
  apply(m_session.wheel(angleDelta.x(), angleDelta.y(), modifiers == Qt::ShiftModifier));
}

void FrmMain::munF5_Click() { apply(m_session.refresh()); }

// This and the next three overrides let QMainWindow handle the event first and then tell m_sizing,
// which must therefore exist before any such event arrives.
void FrmMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  m_sizing->resized();
}

void FrmMain::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  m_sizing->moved();
}

void FrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  m_sizing->shown();
}

void FrmMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  m_sizing->changed(*event);
}

void FrmMain::placePanels() {
  const QSize outer = frameGeometry().size();
  // The frame, caption and menu bar as this window has them: outer height less the client
  // height, plus the menu bar.
  const int frameAllowance = outer.height() - height() + menuBar()->height();
  const charts::WindowLayout layout = charts::layoutWindow(
      m_twips.fromPixels(outer.width()), m_twips.fromPixels(outer.height()),
      m_twips.fromPixels(statusBar()->height()), m_twips.fromPixels(frameAllowance));
  // The layout is reckoned in twips and turned back to pixels here. A height it leaves out means
  // no change: the list is not resized then, and a panel keeps the height it has.
  const charts::WindowPixels pixels = charts::layoutInPixels(layout, m_twips.twipsPerPixel());
  QListWidget& list = m_quoteList->list();
  if (pixels.listHeight) list.resize(list.width(), *pixels.listHeight);
  for (std::size_t n = 0; n < 3; ++n) {
    const charts::PanelPixels& place = pixels.panels[n];
    m_panels[n]->setGeometry(0, place.top, pixels.panelWidth,
                             place.height.value_or(m_panels[n]->height()));
  }
}

void FrmMain::munTx_Click() { m_sizing->startCompact(); }

void FrmMain::PIC_KXT_MouseMove(int index, double x, double y) {
  apply(m_session.pointer(index, x, y));
}

// The window system sends no mouse move for a window shown or resized under a pointer that
// rests: the crosshair would keep its design places under it. A pointer that came over the
// window before the first draw and rests over a panel (not over the list, the card or another
// window above it) places it as a move there does, unless a key or command came first.
void FrmMain::followRestingPointer() {
  if (!underMouse()) return;
  const QPoint global = QCursor::pos();
  const QWidget* under = QApplication::widgetAt(global);
  for (ChartPanel* panel : m_panels) {
    // widgetAt() gives the topmost widget at that place, so a panel covered there does not match.
    // A panel that no longer shows the design overlay is passed over, so a crosshair already
    // placed is not moved.
    if (panel != under || !panel->showsDesignOverlay()) continue;
    // The session wants chart coordinates, so the screen position is first mapped to pixels of the
    // panel and then through toUser().
    const charts::Point at = panel->toUser(panel->mapFromGlobal(QPointF(global)));
    PIC_KXT_MouseMove(panel->index(), at.x, at.y);
  }
}

void FrmMain::hideCrosshair() {
  for (ChartPanel* panel : m_panels) panel->hideCrosshair();
}

void FrmMain::munHq_Click() {
  // No folder chosen leaves the session as it was. A chosen one is only stored: no change comes
  // back, so the charts are not redrawn here.
  if (const std::optional<std::string> dir = m_quoteDirs.ask()) m_session.setQuoteDir(*dir);
}

void FrmMain::munDel_Click() {
  // Held in a local so that the file deleted is the one the question named, even if another became
  // current while it was open.
  const std::string path = m_session.currentPath();
  if (m_dialogs.askYesNo(this, QStringLiteral("确定要删除以下文件吗？\n\r") + fromUtf8(path)))
    deleteQuoteFile(path);
}

void FrmMain::munDm_Click() {
  if (!m_dialogs.askYesNo(this, QStringLiteral("是否要更新股票代码？"))) return;
  // dm.txt is replaced only by a complete, good code table; otherwise it keeps its bytes.
  const info::QtOutcome result = downloadCodeTable(
      this, m_dialogs, m_program.serverBaseUrl, fromUtf8(programFile(m_program.folders, "dm.txt")),
      m_program.codeDownloadLimits);
  // Three ways out: a failure with a reason is reported, one without ends quietly, and success
  // goes on to reread the table.
  if (!result.ok()) {
    // Without a reason the user chose to keep the old table.
    if (!result.reason().isEmpty())
      m_dialogs.showMessage(this, QStringLiteral("股票代码更新失败：") + result.reason());
    return;
  }
  m_dialogs.showMessage(this, QStringLiteral("股票代码更新完成!"));
  // The download only replaces the file; the table in memory and the name of the current file
  // follow with this call.
  DMB();
}

void FrmMain::munGu_Click() { m_energy->askAndShow(); }

// The code is taken from the current file at the click; when there is none, showFor() tells the
// user.
void FrmMain::munObv_Click() { m_energy->showFor(m_session.currentNames().stockCode); }

void FrmMain::munCrl_Click() {
  // Only the quote files go (housekeeping.h); the question says how many.
  const std::string keep = m_program.executablePath.toStdString();
  const std::string& quoteDir = m_session.quoteDir();
  // The count and the clearing get the same folder and the same path to keep. Change them
  // together, or the number in the question no longer describes what is deleted. A count of 0
  // still asks.
  const int count = countClearableFiles(quoteDir, keep);
  if (m_dialogs.askYesNo(this,
                         QStringLiteral("确定清空以下目录文件吗？\n\r") + fromUtf8(quoteDir) +
                             QStringLiteral("\n将删除其中 %1 个行情文件 (*.txt，dm.txt 除外)，"
                                            "其他文件和子目录保留。")
                                 .arg(count)))
    clearDirectory(quoteDir, keep);
}

void FrmMain::closeEvent(QCloseEvent* event) {
  // Closing the main window ends the program, with every other window of it.
  event->accept();
  // topLevelWidgets() returns a list of its own, so windows closing during the loop do not disturb
  // it. This window is left out because it is already being closed.
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window != this && window->isVisible()) window->close();
  QCoreApplication::quit();
}

}  // namespace app
