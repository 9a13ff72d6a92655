// The market scan window under a real window manager: owned by the maximised main window, it
// stays in front of it when the user goes back to the chart; a double click on a row opens the
// stock and the scan steps aside (minimised, the main window left as it is) until "市场扫描" or
// the window manager brings it back.
#include <QHeaderView>
#include <QProcess>
#include <QScreen>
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

  static bool isIconic(const QWidget& window) {
    return xProperty(window, "WM_STATE").contains(QLatin1String("Iconic"));
  }
  static bool isHiddenByWindowManager(const QWidget& window) {
    return xProperty(window, "_NET_WM_STATE").contains(QLatin1String("_NET_WM_STATE_HIDDEN"));
  }

  // A user's double click on the first row.
  static void doubleClickFirstRow(QTableView& table) {
    const QRect cell = table.visualRect(table.model()->index(0, 0));
    QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  }

  // The scan stepped aside: minimised, the main window on the screen and maximised.
  ::testing::AssertionResult steppedAside(const QWidget& scan) const {
    if (!QTest::qWaitFor([&] { return isIconic(scan) && isHiddenByWindowManager(scan); }, 5000))
      return ::testing::AssertionFailure()
             << "scan: " << xProperty(scan, "_NET_WM_STATE").toStdString();
    QTest::qWait(200);
    if (isIconic(*window) || isHiddenByWindowManager(*window) ||
        !isMaximisedByWindowManager(*window))
      return ::testing::AssertionFailure()
             << "main: " << xProperty(*window, "_NET_WM_STATE").toStdString() << " "
             << xProperty(*window, "WM_STATE").toStdString();
    return ::testing::AssertionSuccess();
  }

  // The scan shown in front of the main window as its transient, also after the main window
  // asks to be raised.
  ::testing::AssertionResult inFrontAsTransient(const QWidget& scan) const {
    if (!QTest::qWaitFor([&] { return !isIconic(scan) && !isHiddenByWindowManager(scan); }, 5000))
      return ::testing::AssertionFailure() << "still minimised";
    const auto ownedByMain = [&] {
      const std::optional<unsigned long> owner = transientFor(scan);
      return owner && *owner == static_cast<unsigned long>(window->winId());
    };
    if (!QTest::qWaitFor(ownedByMain, 5000))
      return ::testing::AssertionFailure()
             << "WM_TRANSIENT_FOR: " << xProperty(scan, "WM_TRANSIENT_FOR").toStdString();
    window->raise();
    window->activateWindow();
    QTest::qWait(300);
    return isInFrontOf(scan, *window);
  }
};

TEST_F(MarketScanWindowManagerTest, StaysInFrontOfItsOwnerAndStepsAsideAfterADoubleClick) {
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

  auto* table = scan->findChild<QTableView*>(QStringLiteral("scanTable"));
  ASSERT_NE(table, nullptr);
  constexpr int kReasonColumn = 11;
  ASSERT_EQ(table->model()->headerData(kReasonColumn, Qt::Horizontal).toString(), "原因");
  // On a screen of 1280 pixels or more, the reason column shows at the default size; on a smaller
  // one the window takes the screen's width (and the row's tooltip gives the reason).
  const int available = scan->screen()->availableGeometry().width();
  if (available >= 1280)
    EXPECT_LE(table->horizontalHeader()->sectionViewportPosition(kReasonColumn) + 200,
              table->viewport()->width());
  else
    EXPECT_LE(scan->frameGeometry().width(), available);

  // A double click on a row opens that stock in the main window, and the scan steps aside: the
  // chart can be seen.
  ASSERT_EQ(table->model()->rowCount(), 2);
  doubleClickFirstRow(*table);  // 600000, by code
  EXPECT_EQ(window->session().currentFile(), "600000.txt");
  EXPECT_TRUE(steppedAside(*scan));
  EXPECT_TRUE(scan->isMinimized());

  // "市场扫描" brings it back in front, as the main window's transient.
  trigger("munScan");
  EXPECT_TRUE(inFrontAsTransient(*scan));
  QTRY_VERIFY_WITH_TIMEOUT(!scan->isScanning(), 10000);

  // The window manager brings the minimised window back too (here as a user's activation): in
  // front of its owner again, the main window still maximised.
  doubleClickFirstRow(*table);
  EXPECT_TRUE(steppedAside(*scan));
  QProcess::execute(QStringLiteral("xdotool"),
                    {QStringLiteral("windowactivate"), QString::number(scan->winId())});
  EXPECT_TRUE(inFrontAsTransient(*scan));
  EXPECT_FALSE(scan->isMinimized());
  EXPECT_FALSE(isIconic(*window));
  EXPECT_TRUE(isMaximisedByWindowManager(*window));
}

}  // namespace
}  // namespace app::testing
