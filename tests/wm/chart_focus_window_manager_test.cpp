// The keys come back to the chart under a real window manager (openbox on Xvfb), which decides
// which window is active: after a click in the quote list, after a box over the main window, and
// after a double click in the market scan window. The clicks are real X input; every key goes to
// the focus widget of its moment.
#include <QListWidget>
#include <QMessageBox>
#include <QTableView>
#include <QTest>

#include "app/chart_keys.h"
#include "app/market_scan_window.h"
#include "app/window_fixture.h"
#include "x_window.h"

namespace app::testing {
namespace {

class ChartFocusWindowManagerTest : public WindowTest {
 protected:
  void SetUp() override {
    writeFile("999999.txt", quoteBars(300));
    writeFile("600000.txt", quoteBars(320, 20));
    startWindow();
    window->showMaximized();
    QTRY_VERIFY_WITH_TIMEOUT(isMaximisedByWindowManager(*window), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(window->hasFirstDraw(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow(), 5000);
  }

  QListWidget* quoteList() const { return window->findChild<QListWidget*>("LST_GZ"); }

  void clickListRow(const std::string& fileName) {
    trigger("munIndex");
    QTRY_VERIFY(quoteList()->count() >= 2);
    const QList<QListWidgetItem*> rows =
        quoteList()->findItems(QString::fromStdString(fileName.substr(0, 6)), Qt::MatchContains);
    ASSERT_EQ(rows.size(), 1);
    ASSERT_TRUE(
        xClick(*quoteList()->viewport(), quoteList()->visualItemRect(rows.front()).center()));
    QTRY_VERIFY_WITH_TIMEOUT(quoteList()->isHidden(), 5000);
    ASSERT_EQ(window->session().currentFile(), fileName);
  }
};

TEST_F(ChartFocusWindowManagerTest, AfterAListClickABoxAndTheScanTheChartHasTheKeys) {
  clickListRow("600000.txt");
  expectChartTakesKeys(*window, "a click in the quote list");

  // A box over the window, answered with Enter: the window manager activates the window again.
  clickListRow("999999.txt");
  {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Quorvel"), QStringLiteral("…"),
                    QMessageBox::Ok, window.get());
    box.open();
    QTRY_VERIFY_WITH_TIMEOUT(box.isActiveWindow(), 5000);
    typeKey(Qt::Key_Return);
    QTRY_VERIFY(!box.isVisible());
  }
  QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow(), 5000);
  expectChartTakesKeys(*window, "a box");

  // A double click in the market scan window opens the stock, and the keys go to its chart.
  clickListRow("999999.txt");
  trigger("munScan");
  auto* scan = window->findChild<MarketScanWindow*>(QStringLiteral("FrmScan"));
  ASSERT_NE(scan, nullptr);
  QTRY_VERIFY_WITH_TIMEOUT(!scan->isScanning(), 10000);
  QTRY_VERIFY_WITH_TIMEOUT(scan->isActiveWindow(), 5000);
  auto* table = scan->findChild<QTableView*>(QStringLiteral("scanTable"));
  ASSERT_EQ(table->model()->rowCount(), 2);
  const QPoint cell = table->visualRect(table->model()->index(0, 0)).center();  // 600000
  ASSERT_TRUE(xClick(*table->viewport(), cell, 2));
  QTRY_COMPARE_WITH_TIMEOUT(window->session().currentFile(), "600000.txt", 5000);
  ASSERT_EQ(window->session().currentFile(), "600000.txt");
  QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow(), 5000);
  expectChartTakesKeys(*window, "a double click in the scan");
}

}  // namespace
}  // namespace app::testing
