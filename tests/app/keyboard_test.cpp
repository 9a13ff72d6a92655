/*
 * Sends synthetic key presses to the chart window and checks how the crosshair and the range of
 * shown bars answer. The series' dates and closes follow from the bar number, so an expected
 * readout can be computed from a window row and the view's shift and length. The tests compare the
 * crosshair's row, the status texts, the places of the lines and the panels' draw counts; the
 * counts tell a mere crosshair move from a redraw. Mouse moves, a focused list and an open dialog
 * are then mixed in.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>
#include <vector>

#include "charts/panel_draw.h"
#include "window_fixture.h"

namespace app::testing {
namespace {

// 1000 daily bars from 2019-01-01: bar i has close 10 + i.
constexpr int kNewestBar = 999;

// The opening view has length 144 and shift 0, so its rows 0 to 144 are the bars 855 to 999. Tests
// state rows, and the helpers turn them into bars, dates and places.
class KeyboardTest : public WindowTest {
 protected:
  void SetUp() override {
    writeFile("999999.txt", quoteBars(kNewestBar + 1));
    openWindow();
  }

  // Destroys the previous window before it starts the next, so a table of cases can call it per
  // case. Queued events are handled here, before a test takes its first draw count.
  void openWindow() {
    window.reset();
    startWindow();
    ASSERT_TRUE(dialogs.asked.empty());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QCoreApplication::processEvents();
    ASSERT_EQ(window->session().candleGeometry().size(), 145u);
  }

  QWidget* child(const QString& name) const { return window->findChild<QWidget*>(name); }
  QWidget* barLine(int n) const { return child(QStringLiteral("LIN_KXX%1").arg(n)); }
  QWidget* levelLine(int n) const { return child(QStringLiteral("LIN_KXY%1").arg(n)); }
  QLineEdit* label(int n) const {
    return window->findChild<QLineEdit*>(QStringLiteral("TXT_KX%1").arg(n));
  }
  const analysis::ChartView& view() const { return window->session().view(); }
  int draws() const {
    return panel(0)->drawCount() + panel(1)->drawCount() + panel(2)->drawCount();
  }

  void press(Qt::Key key) { QTest::keyClick(window.get(), key); }
  void pressAll(const std::vector<Qt::Key>& keys) {
    for (const Qt::Key key : keys) press(key);
  }
  // A press the system's key repeat sends while the key is held.
  void repeat(Qt::Key key) {
    // keyClick sends no auto-repeat presses, so the event is built by hand with the repeat flag as
    // its last argument. sendEvent handles it before returning, which lets it live on the stack.
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
    ASSERT_TRUE(event.isAutoRepeat());
    QApplication::sendEvent(window.get(), &event);
  }

  // The series' bar shown in window row `row` of the current view.
  int barOfRow(int row) const { return kNewestBar + view().viewShift - *view().kn + row; }
  // Bar i is i calendar days after the first, so bar 999 is 2021-09-26.
  static QString dateOfBar(int bar) {
    return QDate(2019, 1, 1).addDays(bar).toString(QStringLiteral("yyyy-MM-dd"));
  }
  // The middle of the hover zone of `row` in the shared horizontal drawing units.
  double zoneMiddle(int row) const {
    const charts::CandleZone& zone =
        window->session().candleGeometry().at(static_cast<std::size_t>(row));
    return (*zone.zoneLeft + *zone.zoneRight) / 2;
  }
  // The three vertical lines stand at the middle of row's hover zone.
  void expectLinesOn(int row) const {
    for (int n = 0; n < 3; ++n) {
      EXPECT_TRUE(barLine(n)->isVisible()) << n;
      EXPECT_NEAR(barLine(n)->x(), panel(n)->toPixels({zoneMiddle(row), 0}).x(), 1.0) << n;
    }
  }
  void expectReadoutOf(int row) const {
    EXPECT_EQ(view().signalRow, row);
    // Date and close are derived from the bar, so a wrong shift or length shows here too: row 29
    // at shift -30 and length 144 is bar 999 - 30 - 144 + 29 = 854, whose close reads 864.
    EXPECT_EQ(window->statusPanel(3), dateOfBar(barOfRow(row)));
    EXPECT_EQ(window->statusPanel(7), QStringLiteral("收盘: %1").arg(10 + barOfRow(row)));
  }
};

TEST_F(KeyboardTest, KeysWalkTheCrosshairAndTheView) {
  using K = Qt::Key;
  struct Case {
    const char* name;
    std::vector<Qt::Key> keys;
    int row;  // SignalRow, the bar under the crosshair
    int viewShift, kn;
    bool lastKeyDraws;  // whether the last key ran the renderers
    bool placed;        // whether the crosshair stands on `row`
  };
  const K left = Qt::Key_Left, right = Qt::Key_Right, home = Qt::Key_Home, end = Qt::Key_End;
  const K pageUp = Qt::Key_PageUp, pageDown = Qt::Key_PageDown, up = Qt::Key_Up,
          down = Qt::Key_Down;
  // The view moves by 30 bars. ← from row 0 (bar 855) wants bar 854, which is row 29 once the
  // first row is bar 825. Forward, the moved view ends at bar 969; → wants 970, which is row 115
  // at shift 0. A new length returns the view to shift 0 and the crosshair to the newest bar. From
  // 144, four ↓ reach 987 and the fifth finds no longer length.
  const std::vector<Case> cases = {
      {"the first ← starts at the newest bar", {left}, 144, 0, 144, false, true},
      {"the first → starts at the newest bar", {right}, 144, 0, 144, false, true},
      {"← walks back", {left, left, left}, 142, 0, 144, false, true},
      {"→ walks forward", {left, left, left, right}, 143, 0, 144, false, true},
      {"Home", {home}, 0, 0, 144, false, true},
      {"→ after Home", {home, right, right}, 2, 0, 144, false, true},
      {"End after Home", {home, end}, 144, 0, 144, false, true},
      {"← at row 0 moves the view back onto the bar before",
       {home, left},
       29,
       -30,
       144,
       true,
       true},
      {"and goes on", {home, left, left}, 28, -30, 144, false, true},
      {"→ at the newest bar of the series stays", {end, right}, 144, 0, 144, false, true},
      {"→ at the newest bar of a moved view moves it forward",
       {pageUp, end, right},
       115,
       0,
       144,
       true,
       true},
      {"Page Up without a crosshair", {pageUp}, 144, -30, 144, true, false},
      {"Page Up keeps the crosshair's row", {left, left, pageUp}, 143, -30, 144, true, true},
      {"Page Down keeps it too", {left, pageUp, pageDown}, 144, 0, 144, true, true},
      {"Page Down at the newest bar", {left, pageDown}, 144, 0, 144, false, true},
      {"↑ chooses the shorter length", {left, pageUp, up}, 89, 0, 89, true, false},
      {"↑ at the shortest length", {up, up}, 89, 0, 89, false, false},
      {"↓ chooses the longer length", {down}, 233, 0, 233, true, false},
      {"↓ at the longest length", {down, down, down, down, down}, 987, 0, 987, false, false},
      {"after ↑ the first ← starts at the newest bar again",
       {left, left, up, left},
       89,
       0,
       89,
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    openWindow();
    // The keys before the last are pressed before the count is taken, so lastKeyDraws speaks of
    // the last key alone; a case therefore needs at least one key.
    pressAll(std::vector<Qt::Key>(c.keys.begin(), c.keys.end() - 1));
    const int before = draws();
    press(c.keys.back());
    EXPECT_EQ(draws() != before, c.lastKeyDraws);
    EXPECT_EQ(view().viewShift, c.viewShift);
    EXPECT_EQ(view().kn, c.kn);
    expectReadoutOf(c.row);
    if (c.placed) {
      expectLinesOn(c.row);
      // Without a mouse move the horizontal line stands on the bar's close.
      EXPECT_TRUE(levelLine(0)->isVisible());
      EXPECT_EQ(label(0)->text(), QString::number(10 + barOfRow(c.row)));
    }
  }
}

TEST_F(KeyboardTest, AHeldKeyRepeatsLikePressesAcrossTheViewsEdge) {
  press(Qt::Key_Home);
  const int before = draws();
  // The first repeat steps from row 0 to row 29 of the moved view and redraws; the other four walk
  // on to row 25 without drawing.
  for (int i = 0; i < 5; ++i) repeat(Qt::Key_Left);
  EXPECT_EQ(draws(), before + 3) << "one view step, all three panels once";
  EXPECT_EQ(view().viewShift, -30);
  expectReadoutOf(25);
  expectLinesOn(25);
  EXPECT_EQ(barOfRow(25), kNewestBar - 144 - 5) << "five bars before the old first bar";

  // Held at the newest bar of the series, → neither moves nor draws.
  press(Qt::Key_PageDown);
  press(Qt::Key_End);
  const int atNewest = draws();
  for (int i = 0; i < 10; ++i) repeat(Qt::Key_Right);
  EXPECT_EQ(draws(), atNewest);
  EXPECT_EQ(view().viewShift, 0);
  expectReadoutOf(144);
  expectLinesOn(144);
}

TEST_F(KeyboardTest, KeysGoOnFromTheMousesBarAndKeepItsPanelAndHeight) {
  moveMouse(2, {zoneMiddle(100), 500});
  // Height and value are noted after the mouse move, so the later comparison shows the key
  // changing the bar and leaving the level alone.
  const int levelY = levelLine(2)->y();
  const QString value = label(2)->text();
  const int before = draws();
  press(Qt::Key_Right);
  EXPECT_EQ(draws(), before);
  expectReadoutOf(101);
  expectLinesOn(101);
  EXPECT_TRUE(levelLine(2)->isVisible());
  EXPECT_FALSE(levelLine(0)->isVisible());
  EXPECT_EQ(levelLine(2)->y(), levelY);
  EXPECT_EQ(label(2)->text(), value);
  EXPECT_EQ(label(2)->palette().color(QPalette::Base), QColor(0, 0, 255));
  EXPECT_EQ(label(0)->palette().color(QPalette::Base), QColor(40, 40, 40));
}

TEST_F(KeyboardTest, EscHidesTheLinesUntilTheNextKey) {
  pressAll({Qt::Key_Left, Qt::Key_Left});
  const int before = draws();
  press(Qt::Key_Escape);
  EXPECT_EQ(draws(), before);
  for (int n = 0; n < 3; ++n) {
    EXPECT_FALSE(barLine(n)->isVisible()) << n;
    EXPECT_FALSE(levelLine(n)->isVisible()) << n;
  }
  expectReadoutOf(143);
  // Two ← left the crosshair on row 143. Esc keeps that row, so this ← goes to 142 instead of
  // starting again at 144.
  press(Qt::Key_Left);
  EXPECT_EQ(draws(), before);
  expectReadoutOf(142);
  expectLinesOn(142);
  EXPECT_TRUE(levelLine(0)->isVisible());
}

TEST_F(KeyboardTest, KeysDoNothingWhileTheListHasTheFocus) {
  trigger("munIndex");
  auto* list = window->findChild<QListWidget*>(QStringLiteral("LST_GZ"));
  ASSERT_TRUE(list->isVisible());
  list->setFocus();
  QTRY_COMPARE(QApplication::focusWidget(), list);
  const int barLineX = barLine(0)->x();
  const QString date = window->statusPanel(3);
  const int before = draws();
  for (const Qt::Key key :
       {Qt::Key_Left, Qt::Key_Home, Qt::Key_PageUp, Qt::Key_Up, Qt::Key_Down, Qt::Key_Escape}) {
    // Sent to the list and to the window itself: neither way may reach the charts while the list
    // has the focus.
    QTest::keyClick(list, key);
    QTest::keyClick(window.get(), key);
  }
  EXPECT_EQ(draws(), before);
  EXPECT_EQ(view().viewShift, 0);
  EXPECT_EQ(view().kn, 144);
  EXPECT_EQ(view().signalRow, 144);
  EXPECT_EQ(window->statusPanel(3), date);
  EXPECT_TRUE(barLine(0)->isVisible()) << "Esc went to the list";
  EXPECT_EQ(barLine(0)->x(), barLineX);

  trigger("munIndex");  // hides the list: the keys reach the charts again
  ASSERT_FALSE(list->isVisible());
  pressAll({Qt::Key_Home, Qt::Key_Right});
  expectReadoutOf(1);
  expectLinesOn(1);
}

TEST_F(KeyboardTest, KeysDoNothingWhileADialogIsOpen) {
  // open() returns at once and leaves the box modal, so the test can go on sending keys. The box
  // may live on the stack although it has a parent, because it is destroyed before the fixture's
  // window.
  QMessageBox box(QMessageBox::Information, QStringLiteral("Quorvel"), QStringLiteral("…"),
                  QMessageBox::Ok, window.get());
  box.open();
  QTRY_VERIFY(box.isVisible());
  const int before = draws();
  for (const Qt::Key key :
       {Qt::Key_Home, Qt::Key_Left, Qt::Key_PageUp, Qt::Key_Down, Qt::Key_Escape})
    QTest::keyClick(window.get(), key);
  EXPECT_EQ(draws(), before);
  EXPECT_EQ(view().viewShift, 0);
  EXPECT_EQ(view().kn, 144);
  EXPECT_EQ(view().signalRow, 144);
  EXPECT_TRUE(barLine(0)->isVisible());

  box.close();
  QTRY_VERIFY(!box.isVisible());
  // Were the keys still blocked, the row would remain 144.
  pressAll({Qt::Key_Home, Qt::Key_Right});
  expectReadoutOf(1);
}

}  // namespace
}  // namespace app::testing
