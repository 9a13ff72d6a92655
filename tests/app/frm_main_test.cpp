/*
 * Starts the main window on quote files written to the program directory and reads the result from
 * its session, status panels and scripted dialogs. A test writes its files before startWindow,
 * which loads 999999.txt at once; later steps replace or remove that file and trigger a menu
 * action by name. Tests of menus and panels need no bars and stop at createWindow.
 */
#include <sys/stat.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "window_fixture.h"

namespace app::testing {
namespace {

using quotes::kClose;

class StartUpTest : public WindowTest {};

TEST_F(StartUpTest, LoadsTheDefaultFileAndResetsTheView) {
  writeFile("999999.txt", quoteBars(300));
  startWindow();

  EXPECT_TRUE(dialogs.asked.empty());
  const session::ChartSession& state = window->session();
  EXPECT_EQ(state.currentFile(), "999999.txt");
  EXPECT_EQ(state.quoteDir(), dirPath());
  ASSERT_EQ(state.series().rows(), 300u);
  // The last close of the default bars is the row index plus 10: 299 + 10 = 309 here, and 149 + 10
  // = 159 for a file of 150 bars.
  EXPECT_EQ(state.series()(kClose, 299), 309.0);
  EXPECT_EQ(state.view().kn, 144);
  EXPECT_EQ(state.view().viewShift, 0);
  // The load draws nothing: no panel has a scale yet.
  for (const charts::PanelScaleRow& scale : state.panelScale()) EXPECT_EQ(scale.plotHeight, 0);
  EXPECT_EQ(window->windowTitle(), "Quorvel");
  // The load built the window table and wrote the caption of its newest bar.
  EXPECT_EQ(state.view().windowTable.rows(), 145u);
  EXPECT_EQ(state.view().dispersionTable.rows(), 145u);
  // With KN at 144 the window table has rows 0 to 144, which makes 145, and the newest bar is the
  // last of them.
  EXPECT_EQ(state.view().signalRow, 144);
  EXPECT_EQ(window->statusPanel(1), "999999 上证指数");
  EXPECT_EQ(window->statusPanel(2), "KN=144");
  EXPECT_EQ(window->statusPanel(7), "收盘: 309");
  EXPECT_EQ(window->statusPanel(9), "趋势买强 BUY") << "closes rising all along";
  EXPECT_EQ(window->statusPanel(10), "日线");
}

TEST_F(StartUpTest, WithoutTheDefaultFileTellsOnceAndShowsNoBars) {
  startWindow();

  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(dialogs.asked[0].kind, "message");
  EXPECT_EQ(dialogs.asked[0].text, QString::fromStdString(dirPath() + "999999.txt 文件不存在!"));
  // A failed first load leaves kn unset, whereas a failed refresh sets it to 144 and keeps the old
  // bars.
  EXPECT_FALSE(window->session().view().kn.has_value());
  EXPECT_EQ(window->session().series().rows(), 0u);
  EXPECT_EQ(window->statusPanel(1), "上证指数");
}

TEST_F(StartUpTest, ADirectoryOrFifoNamedLikeTheDefaultFileIsRefusedWithItsPath) {
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "fifo" : "directory");
    const QString path = programDir.filePath("999999.txt");
    // Clears what the round before left: rmdir takes the directory, remove takes a file or FIFO,
    // and the call that does not fit just returns false. With the directory still there, mkfifo
    // would fail with EEXIST.
    QDir().rmdir(path);
    QFile::remove(path);
    if (fifo)
      ASSERT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
    else
      ASSERT_TRUE(QDir().mkdir(path));
    dialogs.asked.clear();
    startWindow();  // a FIFO without a writer must not block the start
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].startsWith(path)) << dialogs.messages()[0].toStdString();
    // The path exists but is no regular file, so the text for a missing file would mislead.
    EXPECT_FALSE(dialogs.messages()[0].endsWith("文件不存在!"));
    EXPECT_FALSE(window->session().view().kn.has_value());
  }
}

TEST_F(StartUpTest, ReadsTheCodeTableOfTheProgramDirectory) {
  QByteArray record =
      "600000,示例股份\tx\t1.0亿\t2\t3\t4\t5\t银行\t上海\t2026-09-30\t1999-11-10\r\n";
  writeFile("dm.txt", "1,第一行记录\tx\t1\t2\t3\t4\t5\t6\t7\t8\t9\r\n" + record);
  startWindow();
  EXPECT_EQ(program.codeTable.rows(), 2u);
  // The lookup takes a file name and matches its code, here in the second record, so stopping at
  // the first row would fail. The comma between code and name in the file becomes a space.
  EXPECT_EQ(quotes::CODENAME(program.codeTable, "600000.txt"), "600000 示例股份");
}

class MenuTest : public WindowTest {};

TEST_F(MenuTest, HasEveryItemInOrderWithItsCaption) {
  createWindow();
  QStringList top;
  for (QAction* item : window->menuBar()->actions()) top << item->text();
  EXPECT_EQ(top,
            QStringList({"股票行情", "自选股", "图形KN", "周期", "刷新", "系统设置", "800*600",
                         "←左移", "右移→", "个股查询", "基本信息", "能量K线", "市场扫描", "画线"}));

  // Looks a menu up by object name. An action without text, such as a separator, stays in the list
  // as "", so its position is checked too.
  const auto captions = [this](const char* menu) {
    QStringList texts;
    for (QAction* item : window->findChild<QMenu*>(menu)->actions()) texts << item->text();
    return texts;
  };
  EXPECT_EQ(captions("muuKnz"),
            QStringList({"KN=89", "KN=144", "KN=233", "KN=377", "KN=610", "KN=987"}));
  EXPECT_EQ(captions("munSet"),
            QStringList({"行情目录", "删除文件", "清空目录", "更新代码", "自动刷新"}));
  EXPECT_EQ(captions("muuDraw"),
            QStringList({"趋势线", "射线", "水平线", "平行通道", "文字", "", "撤销	Ctrl+Z",
                         "重做	Ctrl+Y", "删除画线	Delete"}));
  // None of the captions above names F5 or F1, so these keys are checked on the actions
  // themselves.
  EXPECT_EQ(action("munF5")->shortcut(), QKeySequence(Qt::Key_F5));
  EXPECT_EQ(action("munTx")->shortcut(), QKeySequence(Qt::Key_F1));
  for (const char* name :
       {"munIndex", "munF5", "munHq", "munDel", "munCrl", "munKN0", "munKN5", "munM0", "munM1",
        "munTx", "munXx", "munDm", "munGu", "munObv", "munScan"})
    EXPECT_TRUE(action(name)->isEnabled()) << name;
}

TEST_F(MenuTest, StatusBarHasTenPanelsOfTheDesignWidths) {
  createWindow();  // the tests pin 96 DPI: 15 twips per pixel
  QStatusBar* bar = window->findChild<QStatusBar*>("SBR_01");
  ASSERT_NE(bar, nullptr);
  // Pixels, valid at the pinned DPI alone: an inch is 1440 twips, so a panel 96 pixels wide is 96
  // * 15 = 1440 twips.
  const int widths[] = {100, 96, 133, 96, 96, 96, 96, 133, 96, 240};
  for (int panel = 1; panel <= 10; ++panel) {
    auto* label = bar->findChild<QLabel*>(QStringLiteral("SBR_01_%1").arg(panel));
    ASSERT_NE(label, nullptr) << panel;
    EXPECT_EQ(label->width(), widths[panel - 1]) << panel;
  }
  EXPECT_EQ(bar->height(), 25);
  for (const char* name :
       {"PIC_KXT0", "PIC_KXT1", "PIC_KXT2", "LST_GZ", "PIC_GP", "TXT_KX0", "LIN_KXX2", "LIN_KXY1"})
    EXPECT_NE(window->findChild<QWidget*>(name), nullptr) << name;
  // isVisible would be false for every child of a window not yet shown; isHidden tells that these
  // two stay away even when the window appears.
  EXPECT_TRUE(window->findChild<QWidget*>("LST_GZ")->isHidden());
  EXPECT_TRUE(window->findChild<QWidget*>("PIC_GP")->isHidden());
}

class RefreshTest : public WindowTest {};

TEST_F(RefreshTest, ReloadsTheCurrentFileAndReturnsTo144Bars) {
  writeFile("999999.txt", quoteBars(200));
  startWindow();
  // Moves kn off 144 first, so that the 144 found at the end is the work of the refresh.
  trigger("munKN3");  // KN=377
  trigger("munM0");
  trigger("munM0");
  writeFile("999999.txt", quoteBars(250, 50.0));

  trigger("munF5");

  EXPECT_TRUE(dialogs.asked.empty());
  ASSERT_EQ(window->session().series().rows(), 250u);
  EXPECT_EQ(window->session().series()(kClose, 0), 50.0);
  EXPECT_EQ(window->session().view().kn, 144);
  EXPECT_EQ(window->session().view().viewShift, 0);
}

TEST_F(RefreshTest, TheF5KeyRefreshes) {
  writeFile("999999.txt", quoteBars(200));
  startWindow();
  window->show();
  // Qt matches a window's shortcuts while that window is active, so the key press has to wait for
  // activation.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  writeFile("999999.txt", quoteBars(160));
  QTest::keyClick(window.get(), Qt::Key_F5);
  EXPECT_EQ(window->session().series().rows(), 160u);
}

TEST_F(RefreshTest, ADeletedFileKeepsTheBarsAndSets144) {
  writeFile("999999.txt", quoteBars(200));
  startWindow();
  // The refresh must bring 610 back to 144 although its load fails.
  trigger("munKN4");  // KN=610
  ASSERT_TRUE(QFile::remove(programDir.filePath("999999.txt")));

  trigger("munF5");

  EXPECT_EQ(dialogs.messages(),
            QStringList({QString::fromStdString(dirPath() + "999999.txt 文件不存在!")}));
  EXPECT_EQ(window->session().view().kn, 144);
  EXPECT_EQ(window->session().series().rows(), 200u);
}

// Each load fills the table of the load before the shown one, so two tables take turns, and
// a failed load keeps the shown one.
TEST_F(RefreshTest, LoadsTakeTurnsInTwoTablesWithTheRowsOfAFreshLoad) {
  writeFile("999999.txt", quoteBars(300));
  startWindow();
  // The address of the close cells serves as the identity of a table. The files keep this valid:
  // one table gets 300 bars and then 2, the other 200 and then 150, so neither has to grow, which
  // could move its cells.
  const auto memoryOf = [this] { return window->session().series().column(kClose).data(); };
  const auto freshLoad = [this] {
    return quotes::loadQuoteFile(dirPath() + "999999.txt").value().series;
  };
  const base::Cell* first = memoryOf();

  writeFile("999999.txt", quoteBars(200, 50.0));
  trigger("munF5");
  EXPECT_EQ(window->session().series(), freshLoad());
  const base::Cell* second = memoryOf();
  EXPECT_NE(second, first);

  // A shorter file whose lines lack the volume: no cell of the older file shows through.
  writeFile("999999.txt", " 2019-07-01 9 8 7 6\r\n 2019-07-02 5 4 3 2\r\n");
  trigger("munF5");
  EXPECT_EQ(memoryOf(), first);
  EXPECT_EQ(window->session().series(), freshLoad());
  ASSERT_EQ(window->session().series().rows(), 2u);
  // The lines hold a date and four prices; a volume here would be left over from the 300 bars this
  // table held before.
  EXPECT_FALSE(window->session().series()(quotes::kVolume, 1).has_value());

  ASSERT_TRUE(QFile::remove(programDir.filePath("999999.txt")));
  trigger("munF5");
  EXPECT_EQ(memoryOf(), first);
  EXPECT_EQ(window->session().series().rows(), 2u);

  writeFile("999999.txt", quoteBars(150));
  trigger("munF5");
  // The failed load used up no turn: the first table is still shown, so this load fills the
  // second.
  EXPECT_EQ(memoryOf(), second);
  EXPECT_EQ(window->session().series(), freshLoad());
  EXPECT_EQ(window->statusPanel(7), "收盘: 159");
}

TEST_F(WindowTest, ClosingTheMainWindowEndsTheProgramWithEveryWindow) {
  writeFile("999999.txt", quoteBars(150));
  startWindow();
  window->show();
  // Without a parent, this window is not closed by Qt along with the main one. Left open, it would
  // also keep Qt from quitting on the last window closed, and the guard would fire.
  QWidget other;  // stands for the energy K-line window
  other.show();

  bool timedOut = false;
  QTimer guard;  // ends the event loop should the close not end it
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&timedOut] {
    timedOut = true;
    QCoreApplication::exit(1);
  });
  guard.start(5000);
  // Queued, so the close runs inside exec; a quit asked for before the loop starts would have no
  // effect.
  QTimer::singleShot(0, window.get(), [this] { window->close(); });
  const int code = QApplication::exec();

  EXPECT_FALSE(timedOut);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(other.isVisible());
}

}  // namespace
}  // namespace app::testing
