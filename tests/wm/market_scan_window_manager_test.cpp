// The market scan window under a real window manager: owned by the maximised main window, it
// stays in front of it when the user goes back to the chart, also after a double click on a row.
#include <QTableView>
#include <QTest>

#include "app/market_scan_window.h"
#include "app/window_fixture.h"
#include "x_window.h"

namespace app::testing {
namespace {

class MarketScanWindowManagerTest : public WindowTest {
 protected:
  void SetUp() override {
    writeFile("999999.txt", quoteBars(200));
    writeFile("600000.txt", quoteBars(300, 20));
    startWindow();
    window->showMaximized();
    QTRY_VERIFY_WITH_TIMEOUT(isMaximisedByWindowManager(*window), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(window->hasFirstDraw(), 5000);
  }

  // True when `front` is listed above `back` in the window manager's stacking order.
  static ::testing::AssertionResult isInFrontOf(const QWidget& front, const QWidget& back) {
    const QString stacking = stackingList();
    const qsizetype f = stackingPosition(stacking, front), b = stackingPosition(stacking, back);
    if (f >= 0 && b >= 0 && f > b) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "bottom to top: " << stacking.toStdString();
  }
};

TEST_F(MarketScanWindowManagerTest, StaysInFrontOfTheMainWindowThatOwnsIt) {
  trigger("munScan");
  auto* scan = window->findChild<MarketScanWindow*>(QStringLiteral("FrmScan"));
  ASSERT_NE(scan, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(scan));
  QTRY_VERIFY_WITH_TIMEOUT(!scan->isScanning(), 10000);
  const std::optional<unsigned long> owner = transientFor(*scan);
  ASSERT_TRUE(owner) << "no WM_TRANSIENT_FOR: "
                     << xProperty(*scan, "WM_TRANSIENT_FOR").toStdString();
  EXPECT_EQ(*owner, static_cast<unsigned long>(window->winId()));
  EXPECT_FALSE(scan->isModal());
  EXPECT_FALSE(isMaximisedByWindowManager(*scan));

  // Back to the chart: the main window asks to be raised and activated (openbox may leave the
  // focus with its transient); whatever it does, the scan stays in front.
  window->raise();
  window->activateWindow();
  QTest::qWait(300);
  EXPECT_TRUE(isInFrontOf(*scan, *window));

  // A double click on a row opens that stock in the main window; the scan stays in front.
  auto* table = scan->findChild<QTableView*>(QStringLiteral("scanTable"));
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->model()->rowCount(), 2);
  const QRect cell = table->visualRect(table->model()->index(0, 0));  // 600000, by code
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  EXPECT_EQ(window->state().currentFile, "600000.txt");
  QTest::qWait(200);
  EXPECT_TRUE(isInFrontOf(*scan, *window));
  EXPECT_TRUE(scan->isVisible());
}

}  // namespace
}  // namespace app::testing
