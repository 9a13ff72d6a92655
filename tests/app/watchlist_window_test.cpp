/*
 * Drives the main window's watch lists the way a user does, with key presses, mouse clicks and
 * menu actions, and checks the rows shown, the stock opened, the dialogs raised and the list files
 * on disk. The fixture writes the stock table and the quote files first; a test then adds its list
 * files and only after that opens the window, which reads them at its start. Answers to dialogs
 * are queued before the action that asks for them. Keys need an active window and usually a click
 * on the chart first, because they go to whatever has the focus. The last test compares the scan
 * window's rows with the output of the export program.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/market_scan_window.h"
#include "app/quote_list_fill.h"
#include "app/quote_list_pane.h"
#include "app/stock_finder_popup.h"
#include "base/text_decoding.h"
#include "window_fixture.h"

namespace app::testing {
namespace {

// One line of dm.txt. The nine fields after the pinyin are the same filler for every stock, so
// stocks differ only in code, name and pinyin.
std::string stock(const std::string& code, const std::string& name, const std::string& pinyin) {
  return code + "," + name + "\t" + pinyin + "\tfmv\trr\teps\tnav\tpe\tind\treg\trp\tld\r\n";
}

// Keys go where a user's keys go: to the focus widget, else to the active window.
QWidget* keyTarget() {
  // Null when no window of the program is active, which is why openWindow waits for activation and
  // type() checks the result.
  if (QWidget* focus = QApplication::focusWidget()) return focus;
  return QApplication::activeWindow();
}

// The quote directory is a folder of its own (set.ini points there), so that only the files a
// test writes are quote files; the lists lie in the program directory's watchlists/.
class WatchlistWindowTest : public WindowTest {
 protected:
  // Ends with a slash, since writeQuote puts the file name straight after it. Empty until SetUp
  // has made the folder.
  QString quoteDir;

  void SetUp() override {
    // Row 0 is never found by the name lookups.
    writeFile("dm.txt",
              QByteArray::fromStdString(
                  stock("1", "零行股票", "LHGP") + stock("600000", "浦发银行", "PFYH") +
                  stock("600036", "招商银行", "ZSYH") + stock("600001", "邯郸钢铁", "HDGT") +
                  stock("300750", "宁德时代", "NDSD") + stock("1", "平安银行", "PAYH")));
    ASSERT_TRUE(QDir(programDir.path()).mkpath("quotes"));
    quoteDir = programDir.filePath("quotes") + "/";
    writeFile("set.ini", quoteDir.toUtf8() + "\r\n");
    // These five files are the five rows the tests expect under 全部. 600001 is in the stock table
    // but gets no file here, which makes it the stock for the "no file" cases.
    writeQuote("999999.txt", quoteBars(200, 10));
    writeQuote("600000.txt", quoteBars(300, 50));
    writeQuote("600036.txt", quoteBars(250, 60));
    writeQuote("300750.txt", quoteBars(220, 70));
    writeQuote("000001.txt", quoteBars(210, 80));
  }

  void writeQuote(const QString& name, const QByteArray& bytes) {
    writeFile(quoteDir + name, bytes);
  }
  QString listPath(const QString& name) const {
    return programDir.filePath(QStringLiteral("watchlists/") + name + QStringLiteral(".txt"));
  }
  // Belongs before openWindow: the lists are to be there when the window starts.
  void writeList(const QString& name, const QByteArray& bytes) {
    ASSERT_TRUE(QDir(programDir.path()).mkpath("watchlists"));
    writeFile(listPath(name), bytes);
  }

  void openWindow() {
    startWindow();
    window->show();
    // Without an active window there may be no widget to send keys to. A failing ASSERT ends only
    // this helper, not the test that called it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QCoreApplication::processEvents();
  }

  QListWidget* list() const { return window->findChild<QListWidget*>(QStringLiteral("LST_GZ")); }
  QTabBar* listSwitch() const {
    return window->findChild<QTabBar*>(QStringLiteral("watchlistSwitch"));
  }
  // The texts as displayed, running number included, so a comparison covers the order and the
  // numbering as well.
  QStringList rows() const {
    QStringList texts;
    for (int i = 0; i < list()->count(); ++i) texts << list()->item(i)->text();
    return texts;
  }
  // The file name with its extension, "600000.txt", not the bare code.
  std::string current() const { return window->session().currentFile(); }

  // A user's click on the price chart, which gives it the keys.
  void clickChart() {
    QTest::mouseClick(panel(0), Qt::LeftButton, Qt::NoModifier, panel(0)->rect().center());
  }
  static void type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Looked up anew for each key, because the key before it may have moved the focus.
    QWidget* target = keyTarget();
    ASSERT_NE(target, nullptr) << "no window has the keys";
    QTest::keyClick(target, key, modifiers);
  }
  // Tab 0 is 全部, all quote files; tab 1 is the current watch list and carries that list's name.
  void clickTab(int tab) {
    QTest::mouseClick(listSwitch(), Qt::LeftButton, Qt::NoModifier,
                      listSwitch()->tabRect(tab).center());
  }
  void clickRow(int row) {
    // The item's rectangle is in viewport coordinates, so the click goes to the viewport and not
    // to the list widget around it. Rows count from 0 here, while the numbers shown start at 1.
    const QRect place = list()->visualItemRect(list()->item(row));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
  }
  // Opens the quote list from the menu and waits for its rows.
  void openList(int rowsWanted) {
    // The same menu item closes an open list, so this is called only while the list is hidden. The
    // rows arrive later, hence the wait for their number.
    trigger("munIndex");
    ASSERT_TRUE(list()->isVisible());
    QTRY_COMPARE(list()->count(), rowsWanted);
  }
  QStringList menuTexts() const {
    QStringList texts;
    // Separators have an empty text and appear as "" in the expected menu.
    for (QAction* item : window->findChild<QMenu*>(QStringLiteral("munWatch"))->actions())
      texts << item->text();
    return texts;
  }
};

TEST_F(WatchlistWindowTest, InsertAddsAndCtrlDeleteRemovesTheStockShownNeverPlainDelete) {
  openWindow();
  EXPECT_EQ(menuTexts(), (QStringList{"加入自选", "移出自选", "上一只", "下一只", "", "自选股", "",
                                      "新建分组…", "重命名…", "删除分组", "", "导入…", "导出…"}));
  EXPECT_EQ(action("munWatchAdd")->shortcut(), QKeySequence(Qt::Key_Insert));
  EXPECT_EQ(action("munWatchRemove")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
  // Looks through the whole window, not just this menu: a plain Delete shortcut on another action
  // would count as well.
  for (QAction* any : window->findChildren<QAction*>())
    EXPECT_NE(any->shortcut(), QKeySequence(Qt::Key_Delete)) << any->objectName().toStdString();
  EXPECT_FALSE(QFile::exists(listPath("自选股"))) << "written with its first code";

  clickChart();
  // The window starts on 999999, so this is the stock that gets added without anything being
  // chosen.
  type(Qt::Key_Insert);
  EXPECT_EQ(readText(listPath("自选股")), "999999\n");

  // Another stock, chosen in the quote list as a user does; the list closes after the click.
  openList(5);
  // The row is searched for instead of assumed, so the test does not depend on the order of 全部.
  // The expression has to match the whole text, hence the number in front and the .* at the end.
  const int row = static_cast<int>(rows().indexOf(QRegularExpression("\\d+ 600000 .*")));
  ASSERT_GE(row, 0);
  clickRow(row);
  ASSERT_EQ(current(), "600000.txt");
  ASSERT_FALSE(list()->isVisible());
  type(Qt::Key_Insert);
  type(Qt::Key_Insert);  // already listed: no change
  EXPECT_EQ(readText(listPath("自选股")), "999999\n600000\n");

  type(Qt::Key_Delete);
  EXPECT_EQ(readText(listPath("自选股")), "999999\n600000\n") << "plain Delete removes nothing";
  // 600000 is still the stock shown, so it is the one that goes and 999999 stays.
  type(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(readText(listPath("自选股")), "999999\n");
  // Neither adding nor removing a stock asks or reports anything.
  EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(WatchlistWindowTest, TheSwitchShowsTheListInItsOrderAMissingFileGreyed) {
  writeList("自选股", "300750\n600001\n600000\n999999\n");
  openWindow();
  openList(5);
  ASSERT_TRUE(listSwitch()->isVisible());
  EXPECT_EQ(listSwitch()->tabText(0), "全部");
  EXPECT_EQ(listSwitch()->tabText(1), "自选股");
  // At the list's top, above its rows; the list keeps the height the window gives it.
  EXPECT_LE(listSwitch()->geometry().bottom(), list()->viewport()->geometry().top());
  // The list's lower edge, in window coordinates, meets the top of the status bar: the switch
  // takes its room from inside the list.
  EXPECT_EQ(list()->mapTo(window.get(), QPoint(0, list()->height())).y(),
            window->statusBar()->geometry().top());

  clickTab(1);
  // The stock without a file keeps its place and its number.
  EXPECT_EQ(rows(), (QStringList{"1 300750 宁德时代", "2 600001 邯郸钢铁 (无文件)",
                                 "3 600000 浦发银行", "4 999999 上证指数"}));
  EXPECT_FALSE(list()->item(1)->flags() & Qt::ItemIsEnabled) << "greyed";
  EXPECT_TRUE(list()->item(0)->flags() & Qt::ItemIsEnabled);
  // The greyed row's text is drawn lighter than the others'.
  QCoreApplication::processEvents();  // the rows are laid out
  // Row rectangles are in viewport coordinates and index this image directly, which holds at a
  // device pixel ratio of 1.
  const QImage shown = list()->viewport()->grab().toImage();
  // The lowest lightness in the row's rectangle, from 0 for black to 255 for white. It stands for
  // the text, which is darker than its background.
  const auto darkest = [&](int row) {
    const QRect place = list()->visualItemRect(list()->item(row));
    int lightness = 255;
    for (int y = place.top(); y <= place.bottom(); ++y)
      for (int x = place.left(); x <= place.right(); ++x)
        lightness = std::min(lightness, shown.pixelColor(x, y).lightness());
    return lightness;
  };
  // Compared with an enabled row on either side, with a margin of 40 lightness steps.
  EXPECT_GT(darkest(1), darkest(0) + 40);
  EXPECT_GT(darkest(1), darkest(2) + 40);

  clickRow(1);  // no file: nothing happens
  EXPECT_TRUE(list()->isVisible());
  EXPECT_EQ(current(), "999999.txt");
  clickRow(2);
  EXPECT_EQ(current(), "600000.txt");
  EXPECT_FALSE(list()->isVisible());
  EXPECT_EQ(window->statusPanel(1), "600000 浦发银行");

  // A row dragged to another place gives the list that order; the switch stayed on the list.
  openList(4);
  EXPECT_EQ(list()->dragDropMode(), QAbstractItemView::InternalMove);
  // Stands in for the drag. Qt counts the target before the row is taken out: row 0 put before row
  // 3 ends up third, giving 600001 600000 300750 999999.
  ASSERT_TRUE(list()->model()->moveRow(QModelIndex(), 0, QModelIndex(), 3));
  // The numbers are written anew some time after the move, so the test waits for them before it
  // reads the file.
  QTRY_COMPARE(rows().front(), "1 600001 邯郸钢铁 (无文件)");
  EXPECT_EQ(readText(listPath("自选股")), "600001\n600000\n300750\n999999\n");
  EXPECT_EQ(rows(), (QStringList{"1 600001 邯郸钢铁 (无文件)", "2 600000 浦发银行",
                                 "3 300750 宁德时代", "4 999999 上证指数"}));
  // Upwards the target is the final place: 999999 goes before row 1 and becomes the second row.
  ASSERT_TRUE(list()->model()->moveRow(QModelIndex(), 3, QModelIndex(), 1));
  QTRY_COMPARE(readText(listPath("自选股")), "600001\n999999\n600000\n300750\n");
  QTRY_COMPARE(rows()[1], "2 999999 上证指数");
  // This click leaves the list open, so that the next one still finds row 3, which is 300750 by
  // now.
  clickRow(0);  // still greyed
  clickRow(3);
  EXPECT_EQ(current(), "300750.txt");

  // 全部 lists every file again.
  openList(4);
  EXPECT_EQ(rows()[0], "1 600001 邯郸钢铁 (无文件)");
  clickTab(0);
  QTRY_COMPARE(list()->count(), 5);
  // Rows can be dragged only while a watch list is shown.
  EXPECT_EQ(list()->dragDropMode(), QAbstractItemView::NoDragDrop);
  EXPECT_TRUE(dialogs.asked.empty());
}

// The shown list follows the directory's files when it shows them all; a watch list's rows stay
// what the list holds when a file comes.
TEST_F(WatchlistWindowTest, AFileAddedWhileAListIsShownLeavesItsRows) {
  writeList("自选股", "300750\n600000\n");
  openWindow();
  openList(5);
  writeQuote("600001.txt", quoteBars(200, 90));
  QTRY_COMPARE(list()->count(), 6);  // all files: the new one comes in

  clickTab(1);
  const QStringList listed{"1 300750 宁德时代", "2 600000 浦发银行"};
  ASSERT_EQ(rows(), listed);
  writeQuote("601398.txt", quoteBars(200, 95));
  // Past the time the directory's notices take to reach the list and be gathered.
  QTest::qWait(3 * QuoteListFill::kGatherMs + 300);
  EXPECT_EQ(rows(), listed);

  clickTab(0);
  // The five files of SetUp and both new ones, including the one that came while the watch list
  // was shown.
  QTRY_COMPARE(list()->count(), 7);
}

TEST_F(WatchlistWindowTest, CtrlDownAndUpOpenTheNextAndPreviousOfWhatTheListShowsWrapping) {
  writeList("自选股", "600000\n600001\n000001\n");
  openWindow();
  ASSERT_EQ(current(), "999999.txt");
  openList(5);
  clickTab(1);
  // The walk follows what the list last showed, even though it is closed by now.
  trigger("munIndex");  // closed again
  clickChart();
  // 999999 is not on the list: Ctrl+↓ starts at its first stock; 600001 has no file.
  const std::vector<std::pair<bool, std::string>> walk{{true, "600000.txt"},
                                                       {true, "000001.txt"},
                                                       {true, "600000.txt"},
                                                       {false, "000001.txt"},
                                                       {false, "600000.txt"}};
  // With the list 600000, 600001, 000001, going down skips 600001 and wraps from 000001 to 600000;
  // going up wraps back to 000001 and skips 600001 again.
  for (const auto& [down, file] : walk) {
    type(down ? Qt::Key_Down : Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(current(), file);
    EXPECT_FALSE(list()->isVisible());
  }
  EXPECT_EQ(window->session().view().kn, 144) << "the plain arrows' lengths are not touched";

  // 全部: the files in the order the quote list shows them.
  openList(3);
  clickTab(0);
  QTRY_COMPARE(list()->count(), 5);
  std::vector<std::string> shown;
  // Taken from the pane while 全部 is shown, so the expected walk is the pane's own order and not
  // one written down here.
  for (const auto& [number, file] : feature<QuoteListPane>().fileNames()) shown.push_back(file);
  trigger("munIndex");
  clickChart();
  const auto at = std::find(shown.begin(), shown.end(), current());
  // The subtraction below needs a found position; the walk above ended on 600000.txt.
  ASSERT_NE(at, shown.end());
  std::size_t index = static_cast<std::size_t>(at - shown.begin());
  // One step more than there are files: six steps through five files wrap once and go on past the
  // starting point.
  for (std::size_t step = 0; step < shown.size() + 1; ++step) {
    type(Qt::Key_Down, Qt::ControlModifier);
    index = (index + 1) % shown.size();
    EXPECT_EQ(current(), shown[index]) << step;
  }
  type(Qt::Key_Up, Qt::ControlModifier);
  // The size is added before the 1 is taken off because index is unsigned: from 0 it gives (0 + 5
  // - 1) % 5 = 4, the last file.
  EXPECT_EQ(current(), shown[(index + shown.size() - 1) % shown.size()]);
  EXPECT_FALSE(list()->isVisible());
  EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(WatchlistWindowTest, ListsAreMadeChosenRenamedAndDeletedFromTheMenu) {
  openWindow();
  dialogs.textAnswers = {"银行"};
  trigger("munWatchNew");
  EXPECT_TRUE(QFile::exists(listPath("银行")));
  // A new list becomes the current one at once, so the switch names it and the Insert below writes
  // into it.
  EXPECT_EQ(listSwitch()->tabText(1), "银行");
  // The lists' menu actions are numbered from 0 in the order of the lists; the number belongs to
  // the place, not to the name.
  ASSERT_NE(action("munWatchList1"), nullptr);
  EXPECT_EQ(action("munWatchList0")->text(), "自选股");
  EXPECT_EQ(action("munWatchList1")->text(), "银行");
  EXPECT_TRUE(action("munWatchList1")->isChecked());
  clickChart();
  type(Qt::Key_Insert);
  EXPECT_EQ(readText(listPath("银行")), "999999\n");

  trigger("munWatchList0");
  EXPECT_EQ(listSwitch()->tabText(1), "自选股");
  type(Qt::Key_Insert);
  EXPECT_EQ(readText(listPath("自选股")), "999999\n");
  // Renaming and deleting act on the current list, so 银行 has to be chosen again first.
  trigger("munWatchList1");

  dialogs.textAnswers = {"a/b"};
  trigger("munWatchRename");
  // Two prompts for a name came before this, and only the refusal counts as a message.
  ASSERT_EQ(dialogs.messages().size(), 1);
  dialogs.textAnswers = {"银行股"};
  trigger("munWatchRename");
  // The prompt offers the present name, which is still 银行 after the refused one.
  EXPECT_EQ(dialogs.asked.back().preset, "银行");
  EXPECT_FALSE(QFile::exists(listPath("银行")));
  EXPECT_EQ(readText(listPath("银行股")), "999999\n");
  EXPECT_EQ(action("munWatchList1")->text(), "银行股");

  // Answering no keeps the file; only the second round, answered yes, deletes it.
  dialogs.yesNoAnswers = {false};
  trigger("munWatchDelete");
  EXPECT_EQ(dialogs.asked.back().kind, "question");
  EXPECT_TRUE(dialogs.asked.back().text.contains("银行股"));
  EXPECT_TRUE(QFile::exists(listPath("银行股")));
  dialogs.yesNoAnswers = {true};
  trigger("munWatchDelete");
  EXPECT_FALSE(QFile::exists(listPath("银行股")));
  EXPECT_EQ(listSwitch()->tabText(1), "自选股");
  // With one list left, the action numbered 1 is gone from the window and not just hidden.
  EXPECT_EQ(window->findChild<QAction*>("munWatchList1"), nullptr);
  EXPECT_TRUE(action("munWatchList0")->isChecked());
}

TEST_F(WatchlistWindowTest, ImportTakesTheCodesOfAnyTextAndNamesThoseWithoutAFileInOneMessage) {
  writeList("自选股", "999999\n");
  openWindow();
  // Another program's table in GB18030, a code twice, a 7-digit number, codes in text.
  const QString from = programDir.filePath("导出.csv");
  writeFile(from, QByteArray::fromStdString(base::encodeGb18030(
                      "代码,名称,成交量\r\n600000,浦发银行,1234567\r\n600001,邯郸钢铁,7654321\r\n"
                      "SZ000001 平安\r\n600000\r\n999999 上证\r\n688999 科创\r\n")));
  dialogs.openFileAnswers = {from};
  trigger("munWatchImport");
  // New codes go to the end in the order of the text: 600000, 600001, 000001 from behind its SZ,
  // and 688999. The repeated 600000 and the already listed 999999 add nothing, and neither do the
  // 7-digit volumes.
  EXPECT_EQ(readText(listPath("自选股")), "999999\n600000\n600001\n000001\n688999\n");
  const QStringList messages = dialogs.messages();
  ASSERT_EQ(messages.size(), 1);
  // Codes without a quote file are imported all the same; the message only names them, here 600001
  // and 688999.
  EXPECT_TRUE(messages[0].contains("600001 688999")) << messages[0].toStdString();
  EXPECT_FALSE(messages[0].contains("600000 ")) << messages[0].toStdString();

  // A file without codes, and one that is no text: a message each, the list as it was.
  dialogs.asked.clear();
  writeFile(programDir.filePath("none.txt"), "no codes here 12345 1234567\n");
  // Three answers, used up in this order by the three imports below. The first file has runs of
  // five and seven digits, neither of them a code.
  dialogs.openFileAnswers = {programDir.filePath("none.txt"),
                             QStringLiteral(QUORVEL_TEST_DATA "/watchlist_not_text_png.txt"),
                             QString()};
  trigger("munWatchImport");
  trigger("munWatchImport");
  trigger("munWatchImport");  // cancelled
  EXPECT_EQ(dialogs.messages().size(), 2);
  EXPECT_EQ(readText(listPath("自选股")), "999999\n600000\n600001\n000001\n688999\n");

  const QString to = programDir.filePath("out/自选股.txt");
  QDir().mkpath(programDir.filePath("out"));
  dialogs.saveFileAnswers = {to};
  trigger("munWatchExport");
  // The exported file has the same form as the list's own file, one code a line.
  EXPECT_EQ(readText(to), "999999\n600000\n600001\n000001\n688999\n");
}

TEST_F(WatchlistWindowTest, TheFinderShowsTheListsMatchesFirst) {
  writeList("自选股", "600036\n300750\n");
  openWindow();
  clickChart();
  QTest::keyClick(keyTarget(), '6');
  const auto* finder = window->findChild<StockFinderPopup*>(QStringLiteral("stockFinder"));
  ASSERT_TRUE(finder && finder->isVisible());
  QStringList texts;
  for (int i = 0; i < finder->matches()->count(); ++i) texts << finder->matches()->item(i)->text();
  // 600036 comes first because it is on the list, although 600000 is the lower code. 300750 is on
  // the list too but does not match the 6, and 600001 matches but has no quote file.
  EXPECT_EQ(texts, (QStringList{"600036 招商银行", "600000 浦发银行"}));
}

TEST_F(WatchlistWindowTest, ABadListFileAtTheStartIsSetAsideWithOneMessage) {
  QFile fixture(QStringLiteral(QUORVEL_TEST_DATA "/watchlist_not_text_png.txt"));
  ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
  const QByteArray bytes = fixture.readAll();
  writeList("自选股", bytes);
  openWindow();
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_TRUE(dialogs.messages()[0].contains(listPath("自选股") + ".bad"));
  clickChart();
  type(Qt::Key_Insert);
  EXPECT_EQ(readText(listPath("自选股")), "999999\n");
  // Writing the fresh list leaves the bytes set aside untouched.
  EXPECT_EQ(readText(listPath("自选股") + ".bad"), bytes.toStdString());
  EXPECT_EQ(dialogs.messages().size(), 1);
}

// The rows "只看自选" leaves in the scan window are exactly those quorvel-export prints for the
// list file.
TEST_F(WatchlistWindowTest, TheScanFilterKeepsExactlyTheRowsTheExportPrints) {
  writeList("自选股", "300750\n600001\n999999\n600000\n");
  writeList("银行", "600036\n000001\n");
  writeQuote("SH600519.txt", quoteBars(200, 30));
  openWindow();
  trigger("munScan");
  auto* scan = window->findChild<MarketScanWindow*>();
  ASSERT_NE(scan, nullptr);
  // The scan runs on while the test waits; the rows are counted only after it has ended.
  QTRY_VERIFY_WITH_TIMEOUT(!scan->isScanning(), 30000);
  auto* table = scan->findChild<QTableView*>(QStringLiteral("scanTable"));
  auto* only = scan->findChild<QCheckBox*>(QStringLiteral("scanOnlyWatchlist"));
  auto* which = scan->findChild<QComboBox*>(QStringLiteral("scanWatchlist"));
  ASSERT_TRUE(table && only && which);
  EXPECT_EQ(only->text(), "只看自选");
  ASSERT_EQ(which->count(), 2);
  // The box offers both lists and starts on the main window's current one.
  EXPECT_EQ(which->currentText(), "自选股");
  // The two lists account for all five, three rows and two, so SH600519.txt gives no row of its
  // own.
  EXPECT_EQ(table->model()->rowCount(), 5);

  // Sets of rows, so the order in the table and in the export does not matter. A set would hide a
  // row shown twice, which is why the row count is checked separately.
  const auto shownRows = [&] {
    std::set<std::vector<QString>> shown;
    const QAbstractItemModel* model = table->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      std::vector<QString> fields;
      for (int column = 0; column < model->columnCount(); ++column)
        fields.push_back(model->index(row, column).data().toString());
      shown.insert(fields);
    }
    return shown;
  };
  // The export reads the list file from disk, so an edit in the window has to be saved before the
  // two are compared. EXPECT is used because ASSERT cannot stand in a lambda that returns a value.
  const auto exported = [&](const QString& name) {
    QProcess run;
    run.start(QStringLiteral(QUORVEL_EXPORT_EXECUTABLE),
              {"--scan", quoteDir, "--watchlist", listPath(name), "--codes",
               programDir.filePath("dm.txt")});
    EXPECT_TRUE(run.waitForFinished(30000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    std::set<std::vector<QString>> rows;
    const QStringList lines = QString::fromUtf8(run.readAllStandardOutput()).split("\r\n");
    for (int k = 1; k < lines.size(); ++k) {
      if (lines[k].isEmpty()) continue;
      const QStringList fields = lines[k].split(',');  // no field here needs quoting
      rows.insert(std::vector<QString>(fields.begin(), fields.end()));
    }
    return rows;
  };

  QTest::mouseClick(only, Qt::LeftButton, Qt::NoModifier, only->rect().center());
  ASSERT_TRUE(only->isChecked());
  // Four codes but three rows, as 600001 has no file to scan.
  EXPECT_EQ(table->model()->rowCount(), 3);
  EXPECT_EQ(shownRows(), exported("自选股"));
  which->setCurrentIndex(which->findText("银行"));
  EXPECT_EQ(table->model()->rowCount(), 2);
  EXPECT_EQ(shownRows(), exported("银行"));

  // A stock added in the main window shows at once; off again, every row.
  which->setCurrentIndex(which->findText("自选股"));
  // Adding takes the stock shown in the main window, so 600036 has to be opened first. It goes
  // into 自选股, the list the scan filter is set to, and makes three rows four.
  window->openQuoteFile("600036.txt");
  trigger("munWatchAdd");
  EXPECT_EQ(table->model()->rowCount(), 4);
  EXPECT_EQ(shownRows(), exported("自选股"));
  QTest::mouseClick(only, Qt::LeftButton, Qt::NoModifier, only->rect().center());
  EXPECT_EQ(table->model()->rowCount(), 5);
}

}  // namespace
}  // namespace app::testing
