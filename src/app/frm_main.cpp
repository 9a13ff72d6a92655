#include "app/frm_main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <utility>

#include "analysis/navigation.h"
#include "app/code_download.h"
#include "app/current_file_follow.h"
#include "app/housekeeping.h"
#include "app/settings.h"
#include "app/status_strip.h"
#include "charts/panel_design_sizes.h"
#include "charts/window_layout.h"
#include "info/obv_address.h"
#include "info/obv_window.h"
#include "info/server_address.h"
#include "quotes/load_report.h"
#include "session/change.h"

namespace app {
namespace {

// Design places and sizes in twips: x, y, width, height.
struct DesignRect {
  int x, y, width, height;
};

constexpr int kDesignWidth = 14205;
constexpr int kDesignHeight = 11205;
constexpr DesignRect kListRect{0, 0, 1935, 11760};
constexpr DesignRect kCardRect{5400, 1680, 6120, 6120};
// Tops of the chart panels in the design; their sizes are the charts' design sizes.
constexpr std::array<int, 3> kPanelTops{0, 3480, 6840};
constexpr std::array<int, FrmMain::kStatusPanels> kStatusPanelWidths{1500, 1440, 2000, 1444, 1440,
                                                                     1440, 1440, 2000, 1440, 3600};

const QString kDefaultFile = QStringLiteral("999999.txt");
const QString kNoLoadCaption = QStringLiteral("上证指数");

// "800*600" gives the window this outer size in screen pixels.
const QSize kCompactOuterSize(860, 660);

// A window opened maximised is first shown at its design size, and the window manager resizes
// it some milliseconds later; the first draw waits for that resize, or this long when nothing
// comes (no window manager, or one that does not maximise).
constexpr int kFirstStateWaitMs = 400;
// "800*600" follows the window manager's resizes until none has come for this long.
constexpr int kCompactSettleMs = 300;
// How often "800*600" sets the size again when the window manager gave another one.
constexpr int kCompactAttempts = 3;

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

FrmMain::FrmMain(Program& program, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent),
      m_program(program),
      m_dialogs(dialogs),
      m_session(program.codeTable),
      m_twips(Twips::ofScreen()) {
  setObjectName(QStringLiteral("FrmMain"));
  setWindowTitle(QStringLiteral("Quorvel"));
  setAcceptDrops(true);  // a quote file dropped on the window opens (frm_main_drop.cpp)
  createControls();
  createMenu();
  createStatusBar();
  connectCrosshairKeys();
  connectChartImageMenu();

  m_firstStateWait = new QTimer(this);
  m_firstStateWait->setSingleShot(true);
  m_firstStateWait->setInterval(kFirstStateWaitMs);
  connect(m_firstStateWait, &QTimer::timeout, this, &FrmMain::drawFirstTime);
  m_compactSettle = new QTimer(this);
  m_compactSettle->setSingleShot(true);
  m_compactSettle->setInterval(kCompactSettleMs);
  connect(m_compactSettle, &QTimer::timeout, this, [this] {
    if (!m_compact) return;
    // No resize came after leaving the maximised state, or the frame became known only after
    // the size was set (the window manager may announce it after the resize): set it now.
    const bool normal = !isMaximized() && !isMinimized() && !isFullScreen();
    if (normal && (!m_compact->sizeApplied || (frameGeometry().size() != kCompactOuterSize &&
                                               m_compact->attempts < kCompactAttempts))) {
      applyCompactSize();
      m_compactSettle->start();
      return;
    }
    m_compact.reset();
  });

  const QSize design(m_twips.toPixels(kDesignWidth), m_twips.toPixels(kDesignHeight));
  resize(design);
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

  for (int n = 0; n < 3; ++n) {
    auto* panel = new ChartPanel(n, m_twips, area);  // with its crosshair overlay
    connect(panel, &ChartPanel::pointerMoved, this, &FrmMain::PIC_KXT_MouseMove);
    connect(panel, &ChartPanel::wheelTurned, this, &FrmMain::PIC_KXT_Wheel);
    const charts::PanelSize& size = charts::kDesignPanelSizes[static_cast<std::size_t>(n)];
    place(panel, {0, kPanelTops[n], static_cast<int>(size.width), static_cast<int>(size.height)});
    m_panels[n] = panel;
  }

  // The list and the card lie above the panels when shown.
  m_list = new QListWidget(area);
  m_list->setObjectName(QStringLiteral("LST_GZ"));
  place(m_list, kListRect);
  m_list->hide();
  m_listFill = new QuoteListFill(*m_list, m_state.listFileNames, m_program.codeTable, this);
  connect(m_list, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* row) { LST_GZ_Click(QuoteListFill::rowNumberOf(*row)); });
  // Enter on a row chooses it as a click does. A style that also activates on a click does so
  // after the click has hidden the list.
  connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* row) {
    if (m_list->isVisible()) LST_GZ_Click(QuoteListFill::rowNumberOf(*row));
  });

  m_card = new info::InfoCard(m_twips.twipsPerPixel(), area);
  place(m_card, kCardRect);
  m_card->hide();
  connect(m_card, &info::InfoCard::clicked, this, &FrmMain::PIC_GP_Click);
}

void FrmMain::createMenu() {
  QMenuBar* bar = menuBar();
  const auto item = [](QAction* action, const char* name) {
    action->setObjectName(QString::fromLatin1(name));
    return action;
  };
  connect(item(bar->addAction(QStringLiteral("股票行情")), "munIndex"), &QAction::triggered, this,
          &FrmMain::munIndex_Click);

  QMenu* knMenu = bar->addMenu(QStringLiteral("图形KN"));
  knMenu->setObjectName(QStringLiteral("muuKnz"));
  for (std::size_t i = 0; i < analysis::kWindowLengths.size(); ++i) {
    QAction* kn = knMenu->addAction(QStringLiteral("KN=%1").arg(analysis::kWindowLengths[i]));
    kn->setObjectName(QStringLiteral("munKN%1").arg(i));
    connect(kn, &QAction::triggered, this, [this, i] { munKN_Click(static_cast<int>(i)); });
  }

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
  setStatusPanel(analysis::kNamePanel, kNoLoadCaption);
}

QString FrmMain::statusPanel(int panel) const {
  return (panel >= 1 && panel <= kStatusPanels) ? m_statusPanels[panel - 1]->text() : QString();
}

void FrmMain::setStatusPanel(int panel, const QString& text) {
  if (panel < 1 || panel > kStatusPanels) return;
  m_statusTexts.set(panel, text.toStdString());
  m_statusPanels[panel - 1]->setText(text);
  describeChartsForReaders();
}

void FrmMain::showStatusPanels() {
  for (int panel = 1; panel <= kStatusPanels; ++panel)
    m_statusPanels[panel - 1]->setText(fromUtf8(m_statusTexts.text(panel)));
  describeChartsForReaders();
}

void FrmMain::load() {
  TPATH();
  setCurrentFile(kDefaultFile.toStdString());
  if (!m_startFile.empty()) takeQuoteFile(m_startFile);
  DMB();
  Data();
}

void FrmMain::setCurrentFile(const std::string& fileName) { m_session.setCurrentFile(fileName); }

void FrmMain::TPATH() {
  m_session.setQuoteDir(m_runQuoteDir ? *m_runQuoteDir : readQuoteDir(m_program.folders));
}

void FrmMain::DMB() {
  quotes::loadCodeTableFile(m_program.codeTable, programFile(m_program.folders, "dm.txt"));
  m_session.nameCurrentFile();  // the table may name it differently now
}

void FrmMain::Data() { apply(m_session.load()); }

void FrmMain::CSIT() { m_session.resetView(); }

void FrmMain::MSTB() { apply(m_session.rebuildWindow()); }

void FrmMain::SBTZ() { apply(m_session.describeView()); }

void FrmMain::EAI() { apply(m_session.judgeSignalRow()); }

void FrmMain::MSTD() { m_session.rebuildBands(); }

void FrmMain::DRAW_KXT() { drawPanel(session::kPricePanel); }

void FrmMain::DRAW_KXT1() { drawPanel(session::kDispersionPanel); }

void FrmMain::DRAW_VOL() { drawPanel(session::kVolumePanel); }

void FrmMain::drawPanel(int panel) {
  ChartPanel& chart = *m_panels.at(static_cast<std::size_t>(panel));
  charts::PanelDraw drawn;
  chart.redraw([&](charts::Canvas& canvas) { drawn = m_session.paint(panel, canvas); });
  chart.placeValueLabel(drawn);
}

void FrmMain::drawPanels(std::span<const int> order) {
  // A command's redraw ends what "800*600" wrote; a later resize does not write it again.
  m_compact.reset();
  for (const int panel : order) drawPanel(panel);
}

void FrmMain::apply(const session::Change& change) {
  if (change.failed()) m_dialogs.showMessage(this, fromUtf8(change.failure));
  // The file a load read, or failed to read, is followed from now on.
  if (change.loaded || change.failed()) m_follow->follow(m_session.currentPath());
  if (change.loaded)
    m_statusPanels[0]->setToolTip(loadTip(fromUtf8(quotes::loadSummary(m_session.loadReport()))));
  if (change.caption && !change.verdictOnly) m_statusTexts.showCaption(*change.caption);
  if (change.bar) m_statusTexts.showBar(*change.bar);
  if (change.caption) m_statusTexts.showVerdict(*change.caption);
  if (change.caption || change.bar) showStatusPanels();
  if (!change.draws.empty()) drawPanels(change.draws);
  if (change.hideCrosshair) hideCrosshair();
  if (const std::optional<session::Crosshair> at = change.crosshair) {
    for (ChartPanel* panel : m_panels) {
      if (panel->index() == at->panel)
        panel->showCrosshair(at->x, at->y,
                             m_session.panelScale().at(static_cast<std::size_t>(at->panel)));
      else
        panel->showCrosshair(at->x);
    }
  }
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
  modifiers &= ~Qt::KeyboardModifiers(Qt::KeypadModifier);
  if (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier) return;
  apply(m_session.wheel(angleDelta.x(), angleDelta.y(), modifiers == Qt::ShiftModifier));
}

void FrmMain::munF5_Click() { apply(m_session.refresh()); }

void FrmMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (!m_firstDrawDone) {
    // The window manager's answer to a window mapped maximised: the first size it gives after
    // the showing.
    if (m_sizeWhenShown && size() != *m_sizeWhenShown && isMaximisedOrFullScreen())
      m_maximisedByWindowManager = true;
    placePanels();
    if (isVisible() && isInFinalFirstState()) drawFirstTime();
    return;
  }
  layOutPanels();
  followCompactSize();
}

void FrmMain::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  // The window manager may tell the frame of a new state only after the resize to it (seen
  // when a window is maximised again after "800*600": the resize still had the normal frame).
  // The outer size then changes with a move, and the layout follows it as after a resize.
  if (frameGeometry().size() == m_laidOutOuterSize) return;
  if (!m_firstDrawDone) {
    placePanels();
    return;
  }
  layOutPanels();
  followCompactSize();
}

void FrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (m_firstDrawDone) return;
  m_sizeWhenShown = size();
  placePanels();
  if (isInFinalFirstState())
    drawFirstTime();
  else
    m_firstStateWait->start();
}

void FrmMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Restored from minimised without a size change: the panels were drawn at the old size.
  if (event->type() == QEvent::WindowStateChange && m_compact) m_compactSettle->start();
}

bool FrmMain::isMaximisedOrFullScreen() const {
  return (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0;
}

// A window shown maximised (or full screen) is in its final first state once the window manager
// has answered: it has resized the window since the showing, or the window already fills the
// available area (the screen, full screen) exactly, as a platform that maximises at once gives
// it. How near the size is to that area decides nothing: on a small screen the design size
// itself is near it. Without an answer the first draw waits for kFirstStateWaitMs.
bool FrmMain::isInFinalFirstState() const {
  if (!isMaximisedOrFullScreen() || m_maximisedByWindowManager) return true;
  const QScreen* on = screen();
  if (!on) return true;
  const QRect target =
      (windowState() & Qt::WindowFullScreen) ? on->geometry() : on->availableGeometry();
  return frameGeometry().size() == target.size();
}

void FrmMain::drawFirstTime() {
  m_firstStateWait->stop();
  if (m_firstDrawDone) return;
  m_firstDrawDone = true;
  layOutPanels();
}

void FrmMain::placePanels() {
  const QSize outer = frameGeometry().size();
  m_laidOutOuterSize = outer;
  // The frame, caption and menu bar as this window has them: outer height less the client
  // height, plus the menu bar.
  const int frameAllowance = outer.height() - height() + menuBar()->height();
  const charts::WindowLayout layout = charts::layoutWindow(
      m_twips.fromPixels(outer.width()), m_twips.fromPixels(outer.height()),
      m_twips.fromPixels(statusBar()->height()), m_twips.fromPixels(frameAllowance));
  const charts::WindowPixels pixels = charts::layoutInPixels(layout, m_twips.twipsPerPixel());
  if (pixels.listHeight) m_list->resize(m_list->width(), *pixels.listHeight);
  for (std::size_t n = 0; n < 3; ++n) {
    const charts::PanelPixels& place = pixels.panels[n];
    m_panels[n]->setGeometry(0, place.top, pixels.panelWidth,
                             place.height.value_or(m_panels[n]->height()));
  }
}

void FrmMain::layOutPanels() {
  placePanels();
  std::optional<CompactRequest> compact = m_compact;
  drawPanels(session::kViewDrawOrder);
  m_compact = compact;
}

void FrmMain::munTx_Click() {
  const Qt::WindowStates sized = Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen;
  const bool wasNormal = !(windowState() & sized);
  m_compact = CompactRequest{};
  if (!wasNormal) setWindowState(windowState() & ~sized);
  // The frame of a maximised window is not the normal one: from a maximised window the size is
  // set once the window manager has restored it (followCompactSize), with the normal frame.
  if (wasNormal || !m_firstDrawDone) applyCompactSize();
  for (ChartPanel* panel : m_panels) panel->hideCrosshairLines();
  writeCompactCaption();
  m_compactSettle->start();
}

void FrmMain::applyCompactSize() {
  if (!m_compact) return;
  m_compact->sizeApplied = true;
  ++m_compact->attempts;
  const QSize frame = frameGeometry().size() - size();
  resize(kCompactOuterSize - frame);
}

void FrmMain::followCompactSize() {
  if (!m_compact) return;
  m_compactSettle->start();
  if (isMaximized() || isMinimized() || isFullScreen()) return;
  if (!m_compact->sizeApplied ||
      (frameGeometry().size() != kCompactOuterSize && m_compact->attempts < kCompactAttempts)) {
    applyCompactSize();
    if (frameGeometry().size() != kCompactOuterSize) return;  // the next resize writes them
  }
  writeCompactCaption();
}

void FrmMain::writeCompactCaption() {
  const std::optional<QSizeF> extent = m_panels[0]->extent();
  if (!extent) return;
  const charts::Point at{extent->width() / 3, extent->height() / 5};
  const std::string name = m_session.currentNames().names.displayText + " ";
  const auto write = [&](ChartPanel& panel, const std::string& text) {
    panel.drawOver([&](charts::Canvas& canvas) {
      canvas.text(at, text, charts::kLabelPoints, false, charts::kLabelColour);
    });
  };
  write(*m_panels[0], name + m_session.view().periodName);
  write(*m_panels[1], name + m_session.view().signalText);
}

void FrmMain::PIC_KXT_MouseMove(int index, double x, double y) {
  apply(m_session.pointer(index, x, y));
}

void FrmMain::hideCrosshair() {
  for (ChartPanel* panel : m_panels) panel->hideCrosshair();
}

void FrmMain::munHq_Click() {
  const QString current = fromUtf8(readQuoteDir(m_program.folders));
  QString answer =
      m_dialogs.askText(this, QStringLiteral("行情目录设置"),
                        QStringLiteral("请输入您系统中股票指数的文件(*.txt)目录地址!\n"), current);
  if (answer.isEmpty()) return;
  if (answer.toUcs4().size() < 5) {
    m_dialogs.showMessage(this, QStringLiteral("请输入正确的股票指数的文件目录所在地址!"));
    return;
  }
  const std::string dir = withSeparator(answer.toStdString());
  const info::QtOutcome saved = writeSetIni(m_program.folders, dir);
  if (saved.ok()) {
    m_dialogs.showMessage(this, QStringLiteral("您的行情目录已设为:") + fromUtf8(dir));
  } else {
    m_dialogs.showMessage(
        this, QStringLiteral(
                  "您的行情目录已设为:%1\n但设置无法保存到 %2（%3），下次启动仍使用原来的目录。")
                  .arg(fromUtf8(dir), fromUtf8(programFile(m_program.folders, "set.ini")),
                       saved.reason()));
  }
  m_session.setQuoteDir(dir);
  // From now on the directory set here: as set.ini names it, or for the rest of this run when
  // it could not be saved, as the message says.
  if (saved.ok()) {
    m_runQuoteDir.reset();
  } else {
    m_runQuoteDir = dir;
  }
}

void FrmMain::munDel_Click() {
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
  if (!result.ok()) {
    // Without a reason the user chose to keep the old table.
    if (!result.reason().isEmpty())
      m_dialogs.showMessage(this, QStringLiteral("股票代码更新失败：") + result.reason());
    return;
  }
  m_dialogs.showMessage(this, QStringLiteral("股票代码更新完成!"));
  DMB();
}

void FrmMain::munGu_Click() {
  const QString answer = m_dialogs.askText(this, QStringLiteral("个股查询"),
                                           QStringLiteral("请输入股票代码"), QString());
  if (answer.isEmpty()) return;
  if (!info::isStockCodeAnswer(answer)) {
    m_dialogs.showMessage(this, QStringLiteral("请输入股票代码"));
    return;
  }
  m_program.obvCode = answer.toStdString();
  showObv();
}

void FrmMain::munObv_Click() {
  const std::optional<std::string>& code = m_session.currentNames().stockCode;
  if (!code) {
    m_dialogs.showMessage(this, QStringLiteral("请选择股票查询能量K线!"));
    return;
  }
  m_program.obvCode = *code;
  showObv();
}

void FrmMain::showObv() {
  // No view, and no request, for a server address that cannot be used.
  const info::QtResult<QUrl> page = info::serverAddress(
      m_program.serverBaseUrl, QStringLiteral("obv.asp?dm=") + fromUtf8(m_program.obvCode));
  if (!page.ok()) {
    m_dialogs.showMessage(this, page.reason());
    return;
  }
  if (!m_obv) {
    // Shown maximised, which loads it; the resize that follows requests the page.
    const info::QtResult<QWidget*> opening = info::openObvWindow(
        [this] { return info::obvPageUrl(m_program.serverBaseUrl, m_program.obvCode); },
        m_twips.twipsPerPixel(), this);
    if (!opening.value()) {
      m_dialogs.showMessage(this, QStringLiteral("能量K线窗口无法打开：") + opening.reason());
      return;
    }
    m_obv = opening.value();
  } else {
    m_obv->show();
    m_obv->raise();
    m_obv->activateWindow();
  }
  m_obv->setWindowTitle(fromUtf8(m_program.obvCode) + QStringLiteral(" 能量K线"));
}

void FrmMain::munCrl_Click() {
  // Only the quote files go (housekeeping.h); the question says how many.
  const std::string keep = m_program.executablePath.toStdString();
  const std::string& quoteDir = m_session.quoteDir();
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
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window != this && window->isVisible()) window->close();
  QCoreApplication::quit();
}

}  // namespace app
