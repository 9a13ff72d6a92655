#include "app/frm_main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>

#include "analysis/navigation.h"
#include "app/housekeeping.h"
#include "app/settings.h"

namespace app {
namespace {

// Design places and sizes in twips: x, y, width, height.
struct DesignRect {
  int x, y, width, height;
};

constexpr int kDesignWidth = 14205;
constexpr int kDesignHeight = 11205;
constexpr int kStatusBarHeight = 375;
constexpr DesignRect kListRect{0, 0, 1935, 11760};
constexpr DesignRect kCardRect{5400, 1680, 6120, 6120};
constexpr std::array<DesignRect, 3> kPanelRects{{
    {0, 0, 13455, 3495}, {0, 3480, 13455, 3495}, {0, 6840, 13455, 4335}}};
constexpr std::array<DesignRect, 3> kValueLabelRects{{
    {4200, 600, 1335, 255}, {3240, 360, 1335, 255}, {6840, 1440, 1335, 255}}};
constexpr std::array<int, 3> kLevelLineY{1080, 0, 0};
constexpr int kLevelLineLength = 8640;
constexpr std::array<int, 3> kBarLineX{4200, 3240, 2520};
constexpr int kBarLineLength = 3000;
constexpr std::array<int, FrmMain::kStatusPanels> kStatusPanelWidths{
    1500, 1440, 2000, 1444, 1440, 1440, 1440, 2000, 1440, 3600};

const QString kDefaultFile = QStringLiteral("999999.txt");
const QString kNoLoadCaption = QStringLiteral("上证指数");

void fillBackground(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

FrmMain::FrmMain(Program& program, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), m_program(program), m_dialogs(dialogs), m_twips(Twips::ofScreen()) {
  setObjectName(QStringLiteral("FrmMain"));
  setWindowTitle(QStringLiteral("Quorvel"));
  createControls();
  createMenu();
  createStatusBar();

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

  const std::array<QColor, 3> panelBackgrounds{QColor(0, 0, 0), QColor(0, 0, 0),
                                               QColor(255, 224, 192)};
  const std::array<QColor, 3> labelBackgrounds{QColor(0, 0, 0), QColor(0, 0, 255),
                                               QColor(0, 0, 255)};
  for (int n = 0; n < 3; ++n) {
    auto* panel = new QWidget(area);
    panel->setObjectName(QStringLiteral("PIC_KXT%1").arg(n));
    fillBackground(panel, panelBackgrounds[n]);
    place(panel, kPanelRects[n]);
    m_panels[n] = panel;

    auto* label = new QLineEdit(panel);
    label->setObjectName(QStringLiteral("TXT_KX%1").arg(n));
    label->setFrame(false);
    label->setReadOnly(true);
    label->setFocusPolicy(Qt::NoFocus);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Base, labelBackgrounds[n]);
    palette.setColor(QPalette::Text, QColor(255, 255, 255));
    label->setPalette(palette);
    place(label, kValueLabelRects[n]);
    label->setVisible(n == 0);
    m_valueLabels[n] = label;

    auto* level = new QFrame(panel);
    level->setObjectName(QStringLiteral("LIN_KXY%1").arg(n));
    fillBackground(level, QColor(255, 255, 255));
    level->setGeometry(0, m_twips.toPixels(kLevelLineY[n]), m_twips.toPixels(kLevelLineLength), 1);
    level->hide();
    m_levelLines[n] = level;

    auto* bar = new QFrame(panel);
    bar->setObjectName(QStringLiteral("LIN_KXX%1").arg(n));
    fillBackground(bar, QColor(255, 255, 255));
    bar->setGeometry(m_twips.toPixels(kBarLineX[n]), 0, 1, m_twips.toPixels(kBarLineLength));
    m_barLines[n] = bar;
  }

  // The list and the card lie above the panels when shown.
  m_list = new QListWidget(area);
  m_list->setObjectName(QStringLiteral("LST_GZ"));
  place(m_list, kListRect);
  m_list->hide();

  m_card = new QWidget(area);
  m_card->setObjectName(QStringLiteral("PIC_GP"));
  fillBackground(m_card, QColor(255, 255, 255));
  place(m_card, kCardRect);
  m_card->hide();
}

void FrmMain::createMenu() {
  QMenuBar* bar = menuBar();
  const auto item = [](QAction* action, const char* name, bool enabled) {
    action->setObjectName(QString::fromLatin1(name));
    action->setEnabled(enabled);
    return action;
  };
  // Items whose commands are not built yet stay in their place, disabled.
  item(bar->addAction(QStringLiteral("股票行情")), "munIndex", false);

  QMenu* knMenu = bar->addMenu(QStringLiteral("图形KN"));
  knMenu->setObjectName(QStringLiteral("muuKnz"));
  for (std::size_t i = 0; i < analysis::kWindowLengths.size(); ++i) {
    QAction* kn = knMenu->addAction(QStringLiteral("KN=%1").arg(analysis::kWindowLengths[i]));
    kn->setObjectName(QStringLiteral("munKN%1").arg(i));
    connect(kn, &QAction::triggered, this, [this, i] { munKN_Click(static_cast<int>(i)); });
  }

  QAction* refresh = item(bar->addAction(QStringLiteral("刷新")), "munF5", true);
  refresh->setShortcut(QKeySequence(Qt::Key_F5));
  connect(refresh, &QAction::triggered, this, &FrmMain::munF5_Click);

  QMenu* setMenu = bar->addMenu(QStringLiteral("系统设置"));
  setMenu->setObjectName(QStringLiteral("munSet"));
  connect(item(setMenu->addAction(QStringLiteral("行情目录")), "munHq", true), &QAction::triggered,
          this, &FrmMain::munHq_Click);
  connect(item(setMenu->addAction(QStringLiteral("删除文件")), "munDel", true),
          &QAction::triggered, this, &FrmMain::munDel_Click);
  connect(item(setMenu->addAction(QStringLiteral("清空目录")), "munCrl", true),
          &QAction::triggered, this, &FrmMain::munCrl_Click);
  item(setMenu->addAction(QStringLiteral("更新代码")), "munDm", false);

  item(bar->addAction(QStringLiteral("800*600")), "munTx", false)
      ->setShortcut(QKeySequence(Qt::Key_F1));
  connect(item(bar->addAction(QStringLiteral("←左移")), "munM0", true), &QAction::triggered, this,
          [this] { munM_Click(0); });
  connect(item(bar->addAction(QStringLiteral("右移→")), "munM1", true), &QAction::triggered, this,
          [this] { munM_Click(1); });
  item(bar->addAction(QStringLiteral("个股查询")), "munGu", false);
  item(bar->addAction(QStringLiteral("基本信息")), "munXx", false);
  item(bar->addAction(QStringLiteral("能量K线")), "munObv", false);
}

void FrmMain::createStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("SBR_01"));
  bar->setFixedHeight(m_twips.toPixels(kStatusBarHeight));
  bar->setSizeGripEnabled(false);
  for (int i = 0; i < kStatusPanels; ++i) {
    auto* panel = new QLabel(bar);
    panel->setObjectName(QStringLiteral("SBR_01_%1").arg(i + 1));
    panel->setFixedWidth(m_twips.toPixels(kStatusPanelWidths[i]));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bar->addWidget(panel);
    m_statusPanels[i] = panel;
  }
  setStatusPanel(1, kNoLoadCaption);
}

QString FrmMain::statusPanel(int panel) const {
  return (panel >= 1 && panel <= kStatusPanels) ? m_statusPanels[panel - 1]->text() : QString();
}

void FrmMain::setStatusPanel(int panel, const QString& text) {
  if (panel < 1 || panel > kStatusPanels) return;
  m_statusTexts.set(panel, text.toStdString());
  m_statusPanels[panel - 1]->setText(text);
}

void FrmMain::showStatusPanels() {
  for (int panel = 1; panel <= kStatusPanels; ++panel)
    m_statusPanels[panel - 1]->setText(fromUtf8(m_statusTexts.text(panel)));
}

void FrmMain::load() {
  m_state.panelScale = base::NumberTable(3, 3);
  TPATH();
  m_state.currentFile = kDefaultFile.toStdString();
  DMB();
  Data();
}

void FrmMain::TPATH() { m_state.quoteDir = readQuoteDir(m_program.programDir); }

void FrmMain::DMB() {
  quotes::loadCodeTableFile(m_program.codeTable, programFile(m_program.programDir, "dm.txt"));
}

void FrmMain::Data() {
  quotes::QuoteLoad load = quotes::loadQuoteFile(m_state.quoteDir + m_state.currentFile);
  if (load.status != quotes::LoadStatus::Ok) {
    m_dialogs.showMessage(this, fromUtf8(load.message));
    return;
  }
  m_state.priceSeries = std::move(load.series);
  CSIT();
  MSTB();
  MSTD();
}

void FrmMain::CSIT() { analysis::resetView(m_state.view); }

void FrmMain::MSTB() {
  analysis::rebuildWindow(m_state.view, m_state.priceSeries,
                          quotes::CODENAME(m_program.codeTable, m_state.currentFile),
                          m_statusTexts);
  showStatusPanels();
}

void FrmMain::SBTZ() {
  analysis::describeView(m_state.view, quotes::CODENAME(m_program.codeTable, m_state.currentFile),
                         m_statusTexts);
  showStatusPanels();
}

void FrmMain::EAI() {
  analysis::judgeSignalRow(m_state.view, m_statusTexts);
  showStatusPanels();
}

void FrmMain::MSTD() { analysis::rebuildDispersion(m_state.view, m_state.priceSeries); }

void FrmMain::munKN_Click(int index) {
  m_state.view.kn = analysis::kWindowLengths.at(static_cast<std::size_t>(index));
  m_state.view.viewShift = 0;
  MSTB();
  MSTD();
  setStatusPanel(2, QStringLiteral("KN=%1").arg(*m_state.view.kn));
}

void FrmMain::munM_Click(int index) {
  m_state.view.viewShift += index == 0 ? -analysis::kViewStep : analysis::kViewStep;
  MSTB();
  MSTD();
}

void FrmMain::munF5_Click() {
  m_state.view.kn = analysis::kDefaultWindowLength;
  Data();
}

void FrmMain::munHq_Click() {
  const QString current = fromUtf8(readQuoteDir(m_program.programDir));
  QString answer = m_dialogs.askText(
      this, QStringLiteral("行情目录设置"),
      QStringLiteral("请输入您系统中股票指数的文件(*.txt)目录地址!\n"), current);
  if (answer.isEmpty()) return;
  if (answer.toUcs4().size() < 5) {
    m_dialogs.showMessage(this, QStringLiteral("请输入正确的股票指数的文件目录所在地址!"));
    return;
  }
  const std::string dir = withSeparator(answer.toStdString());
  const SaveOutcome saved = writeSetIni(m_program.programDir, dir);
  if (saved.saved) {
    m_dialogs.showMessage(this, QStringLiteral("您的行情目录已设为:") + fromUtf8(dir));
  } else {
    m_dialogs.showMessage(
        this, QStringLiteral("您的行情目录已设为:%1\n但设置无法保存到 %2（%3），下次启动仍使用原来的目录。")
                  .arg(fromUtf8(dir), fromUtf8(programFile(m_program.programDir, "set.ini")),
                       saved.reason));
  }
  m_state.quoteDir = dir;
}

void FrmMain::munDel_Click() {
  const std::string path = m_state.quoteDir + m_state.currentFile;
  if (m_dialogs.askYesNo(this, QStringLiteral("确定要删除以下文件吗？\n\r") + fromUtf8(path)))
    deleteQuoteFile(path);
}

void FrmMain::munCrl_Click() {
  if (m_dialogs.askYesNo(this,
                         QStringLiteral("确定清空以下目录文件吗？\n\r") + fromUtf8(m_state.quoteDir)))
    clearDirectory(m_state.quoteDir, m_program.executablePath.toStdString());
}

void FrmMain::closeEvent(QCloseEvent* event) {
  // Closing the main window ends the program, with every other window of it.
  event->accept();
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window != this && window->isVisible()) window->close();
  QCoreApplication::quit();
}

}  // namespace app
