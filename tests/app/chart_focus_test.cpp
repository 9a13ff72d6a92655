// Where the keys go after the user has used a control of the main window: the quote list, the
// stock finder, the market scan window, the information card, a dialog. Every key is sent to
// QApplication::focusWidget() (the active window when nothing has the focus), as a user's key
// goes, after the clicks a user makes.
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <functional>
#include <vector>

#include "app/market_scan_window.h"
#include "app/stock_finder_popup.h"
#include "chart_keys.h"
#include "info/info_card.h"
#include "window_fixture.h"

namespace app::testing {
namespace {

QByteArray stock(const char* code, const char* name, const char* pinyin) {
  return QByteArray(code) + "," + name + "\t" + pinyin +
         "\tfmv\trr\teps\tnav\tpe\tind\treg\trp\tld\r\n";
}

class ChartFocusTest : public WindowTest {
 protected:
  void SetUp() override {
    writeFile("dm.txt", stock("1", "零行股票", "LHGP") + stock("600000", "示例银行", "SLYH") +
                            stock("600036", "招商银行", "ZSYH"));
    ASSERT_TRUE(QDir(programDir.path()).mkpath("quotes"));
    quoteDir = programDir.filePath("quotes") + "/";
    writeFile("set.ini", quoteDir.toUtf8() + "\r\n");
    writeFile(quoteDir + "999999.txt", quoteBars(300, 10));
    writeFile(quoteDir + "600000.txt", quoteBars(320, 50));
    writeFile(quoteDir + "600036.txt", quoteBars(340, 60));
    startWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialogs.asked.empty());
  }

  static void press(Qt::Key key) { typeKey(key); }
  static void press(char key) { typeKey(key); }

  QListWidget* quoteList() const { return window->findChild<QListWidget*>("LST_GZ"); }
  bool finderShown() const { return testing::finderShown(*window); }
  const analysis::ChartView& view() const { return window->session().view(); }

  // "股票行情" unless the list is open, waited until the list holds all three files.
  void openQuoteList() {
    if (quoteList()->isHidden()) trigger("munIndex");
    ASSERT_TRUE(quoteList()->isVisible());
    QTRY_COMPARE(quoteList()->count(), 3);
  }
  QListWidgetItem* rowOf(const std::string& fileName) const {
    for (int i = 0; i < quoteList()->count(); ++i)
      if (quoteList()->item(i)->text().contains(QString::fromStdString(fileName.substr(0, 6))))
        return quoteList()->item(i);
    return nullptr;
  }
  // A user's click on the row of `fileName`: the press on the list's viewport gives it the focus,
  // the release chooses the row, and the list hides.
  void clickListRow(const std::string& fileName) {
    openQuoteList();
    QListWidgetItem* row = rowOf(fileName);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(quoteList()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      quoteList()->visualItemRect(row).center());
    ASSERT_EQ(window->session().currentFile(), fileName);
    ASSERT_FALSE(quoteList()->isVisible());
  }
  // Tab until the quote list has the focus, as a keyboard user reaches it.
  void tabIntoQuoteList() {
    for (int tabs = 0; tabs < 8 && QApplication::focusWidget() != quoteList(); ++tabs)
      press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), quoteList());
  }

  void expectChartTakesKeys(const char* after) const {
    testing::expectChartTakesKeys(*window, after);
  }

  QString quoteDir;
};

TEST_F(ChartFocusTest, EveryWayOfLeavingAControlGivesTheKeysBackToTheChart) {
  struct Case {
    const char* name;
    std::function<void()> leave;
  };
  const std::vector<Case> cases = {
      {"a click in the quote list", [] {}},
      {"Enter on a row of the quote list",
       [this] {
         openQuoteList();
         tabIntoQuoteList();
         quoteList()->setCurrentItem(rowOf("999999.txt"));
         press(Qt::Key_Return);
         EXPECT_EQ(window->session().currentFile(), "999999.txt");
         EXPECT_FALSE(quoteList()->isVisible());
       }},
      {"the list opened and closed again by the menu",
       [this] {
         openQuoteList();
         trigger("munIndex");
       }},
      {"F5", [this] { trigger("munF5"); }},
      {"the finder closed by Enter",
       [this] {
         for (const char c : {'6', '0', '0', '0', '3'}) press(c);
         ASSERT_TRUE(finderShown());
         press(Qt::Key_Return);
         EXPECT_EQ(window->session().currentFile(), "600036.txt");
       }},
      {"the finder closed by Esc",
       [this] {
         press('6');
         ASSERT_TRUE(finderShown());
         press(Qt::Key_Escape);
       }},
      {"the finder closed by a click on another panel",
       [this] {
         press('6');
         ASSERT_TRUE(finderShown());
         QTest::mouseClick(panel(2), Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
         EXPECT_FALSE(finderShown());
       }},
      {"the information card closed by a click",
       [this] {
         trigger("munXx");
         auto* card = window->findChild<info::InfoCard*>("PIC_GP");
         ASSERT_TRUE(card->isVisible());
         QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
         EXPECT_FALSE(card->isVisible());
       }},
      {"a dialog answered with Enter",
       [this] {
         QMessageBox box(QMessageBox::Information, QStringLiteral("Quorvel"), QStringLiteral("…"),
                         QMessageBox::Ok, window.get());
         box.open();
         QTRY_VERIFY(box.isActiveWindow());
         press(Qt::Key_Return);
         QTRY_VERIFY(!box.isVisible());
         // A window manager activates the box's owner again; the offscreen platform has none.
         window->activateWindow();
         QTRY_VERIFY(window->isActiveWindow());
       }},
      {"the quote list still open and focused, then a click on a chart",
       [this] {
         openQuoteList();
         tabIntoQuoteList();
         QTest::mouseClick(panel(1), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
         EXPECT_TRUE(quoteList()->isVisible());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.reset();
    SetUp();
    // Every way starts after one click in the quote list, which is hidden by it.
    clickListRow("600000.txt");
    c.leave();
    expectChartTakesKeys(c.name);
    // And it stays so for the rest of the run: another click in the list.
    clickListRow("600036.txt");
    expectChartTakesKeys("then another click in the list");
  }
}

TEST_F(ChartFocusTest, ADoubleClickInTheMarketScanGivesTheKeysToTheChart) {
  clickListRow("600000.txt");
  trigger("munScan");
  auto* scan = window->findChild<MarketScanWindow*>("FrmScan");
  ASSERT_NE(scan, nullptr);
  QTRY_VERIFY_WITH_TIMEOUT(!scan->isScanning(), 30000);
  ASSERT_TRUE(QTest::qWaitForWindowActive(scan));
  auto* table = scan->findChild<QTableView*>("scanTable");
  scan->findChild<QLineEdit*>("scanQuery")->setText("zsyh");
  ASSERT_EQ(table->model()->rowCount(), 1);
  const QPoint cell = table->visualRect(table->model()->index(0, 0)).center();
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
  ASSERT_EQ(window->session().currentFile(), "600036.txt");
  QTRY_VERIFY(window->isActiveWindow());
  expectChartTakesKeys("a double click in the scan");
}

TEST_F(ChartFocusTest, TheChartHoldingTheKeysIsAShownChartPanel) {
  clickListRow("600000.txt");
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  EXPECT_TRUE(focus->isVisible());
  EXPECT_EQ(qobject_cast<ChartPanel*>(focus), panel(0)) << focus->objectName().toStdString();
  // A click on a chart gives it the keys: the panel clicked.
  QTest::mouseClick(panel(2), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
  EXPECT_EQ(QApplication::focusWidget(), panel(2));
}

}  // namespace
}  // namespace app::testing
