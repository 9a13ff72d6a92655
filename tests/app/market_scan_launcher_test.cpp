/*
 * Checks the launcher that opens the market scan from a window: it makes one scan window, reuses
 * it at later openings and passes on the file of a double-clicked row. Each test runs a real scan
 * over a temporary directory that starts with one stock. Opening starts the scan, and the event
 * loop must run until it ends before the rows can be read.
 */
#include "app/market_scan_launcher.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "app/market_scan_model.h"
#include "app/market_scan_window.h"
#include "support/qt_wait.h"
#include "support/quote_text.h"

namespace app::testing {
namespace {

// The launcher on a plain window over a quote directory of one stock.
class MarketScanLauncherTest : public ::testing::Test {
 protected:
  // Declared before the window, so the directory outlives it and the scan window it owns: members
  // are destroyed in reverse order.
  QTemporaryDir quoteDir;
  quotes::CodeTable table;
  QWidget window;
  MarketScanLauncher* launcher = nullptr;

  void SetUp() override {
    QFile file(quoteDir.filePath("600000.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(testing_support::risingDailyBars(200, 10)));
    file.close();
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    launcher = new MarketScanLauncher(window);
  }

  std::string dir() const { return quoteDir.path().toStdString() + "/"; }
  MarketScanWindow* scan() const { return window.findChild<MarketScanWindow*>(); }

  void scanToTheEnd() {
    launcher->open(dir(), table);
    ASSERT_NE(scan(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!scan()->isScanning(), 30000);
  }
};

TEST_F(MarketScanLauncherTest, OneScanWindowOwnedByTheWindowScansAtEachOpening) {
  scanToTheEnd();
  MarketScanWindow* first = scan();
  EXPECT_EQ(first->parentWidget(), &window);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(scan()->model().rowCount(), 1);

  QFile file(quoteDir.filePath("600036.txt"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray::fromStdString(testing_support::risingDailyBars(200, 30)));
  file.close();
  // Hiding the scan window first shows that opening it again brings it back and reads the
  // directory anew: the second file makes two rows.
  first->hide();
  scanToTheEnd();
  EXPECT_EQ(scan(), first);
  EXPECT_EQ(window.findChildren<MarketScanWindow*>().size(), 1);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(scan()->model().rowCount(), 2);
}

TEST_F(MarketScanLauncherTest, ADoubleClickedRowIsReportedAsAFileToOpen) {
  scanToTheEnd();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(scan()));
  QSignalSpy chosen(launcher, &MarketScanLauncher::fileChosen);
  auto* rows = scan()->findChild<QTableView*>("scanTable");
  ASSERT_NE(rows, nullptr);
  const QRect cell = rows->visualRect(rows->model()->index(0, 0));
  QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  QTest::mouseDClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  // The plain click before the double click must not report a file, hence exactly one signal.
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen.at(0).at(0).toString(), "600000.txt");
}

}  // namespace
}  // namespace app::testing
