// Drawings in the window: "画线" and its tools placed by clicks and by the keyboard, selecting,
// dragging, Delete, undo and redo, colour and width, the stock's file, and the anchors kept on
// their bars through length changes, moves, resizes and a shorter file.
#include <QApplication>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <memory>
#include <optional>

#include "app/chart_export.h"
#include "app/drawing_feature.h"
#include "chart_keys.h"
#include "charts/drawing_file.h"
#include "charts/drawing_place.h"
#include "window_fixture.h"

namespace app::testing {
namespace {

constexpr int kBars = 400;
const charts::Rgb kWhite{255, 255, 255};

class DrawingWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    writeFile("999999.txt", quoteBars(kBars));
    startWindow();
    showAt(QSize(947, 747));
    ASSERT_TRUE(dialogs.asked.empty());
  }

  void showAt(QSize outer) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->resize(outer - (window->frameGeometry().size() - window->size()));
    QTRY_COMPARE(window->frameGeometry().size(), outer);
    QTRY_VERIFY(window->hasFirstDraw());
  }

  DrawingFeature& drawings() const { return feature<DrawingFeature>(); }

  // The series row shown in window row `row`.
  std::size_t barOfRow(int row) const {
    const analysis::ChartView& view = window->session().view();
    const int bar = kBars - 1 - *view.kn + view.viewShift + row;
    return static_cast<std::size_t>(bar);
  }
  double dateOfBar(std::size_t bar) const {
    return *window->session().series()(quotes::kDate, bar);
  }

  // Where the window drew the wick of window row `row` (its hover zone starts 15 units right of
  // it) at `price`, in pixels of panel n, from the window's own scale of that panel.
  QPointF pixelOf(int n, int row, double price) const {
    const charts::CandleZone& zone =
        window->session().candleGeometry().at(static_cast<std::size_t>(row));
    const charts::PanelScaleRow& scale =
        window->session().panelScale().at(static_cast<std::size_t>(n));
    const double y =
        (price - scale.bottomValue) * scale.plotHeight / (scale.topValue - scale.bottomValue);
    return panel(n)->toPixels({*zone.zoneLeft - 15, y});
  }

  // The price at the middle of panel n's plot.
  double middlePrice(int n) const {
    const charts::PanelScaleRow& scale =
        window->session().panelScale().at(static_cast<std::size_t>(n));
    return (scale.topValue + scale.bottomValue) / 2;
  }

  void click(int n, QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mouseClick(panel(n), Qt::LeftButton, modifiers, at.toPoint());
  }

  // A drag with the left button from `from` to `to`, through a point halfway.
  void drag(int n, QPointF from, QPointF to) {
    QTest::mousePress(panel(n), Qt::LeftButton, {}, from.toPoint());
    for (const QPointF at : {(from + to) / 2, to}) {
      QMouseEvent move(QEvent::MouseMove, at, panel(n)->mapToGlobal(at), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(panel(n), &move);
    }
    QTest::mouseRelease(panel(n), Qt::LeftButton, {}, to.toPoint());
  }

  static void typeKeyWith(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QWidget* target = keyTarget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key, modifiers);
  }

  // Whether a pixel of `colour` lies within `near` pixels of `at` in the panel's picture, or
  // in the panel as shown (its picture with what is painted over it).
  bool pictureHas(int n, QPointF at, charts::Rgb colour, int near = 1) const {
    return imageHas(panel(n)->image(), at, colour, near);
  }
  bool shownHas(int n, QPointF at, charts::Rgb colour, int near = 1) const {
    return imageHas(panel(n)->grab().toImage(), at, colour, near);
  }
  static bool imageHas(const QImage& image, QPointF at, charts::Rgb colour, int near) {
    const double ratio = image.devicePixelRatio();
    const QColor wanted(colour.red, colour.green, colour.blue);
    for (int dx = -near; dx <= near; ++dx)
      for (int dy = -near; dy <= near; ++dy) {
        const QPoint p(qRound(at.x() * ratio) + dx, qRound(at.y() * ratio) + dy);
        if (image.rect().contains(p) && image.pixelColor(p) == wanted) return true;
      }
    return false;
  }

  // A trend line from row `fromRow` to `toRow`, both at the middle price of panel 0.
  void drawTrendLine(int fromRow, int toRow) {
    trigger("munDraw0");
    click(0, pixelOf(0, fromRow, middlePrice(0)));
    click(0, pixelOf(0, toRow, middlePrice(0)));
  }

  std::string filePath() const { return dirPath() + "drawings/999999.json"; }

  charts::DrawingFile savedFile() const {
    const base::Result<charts::DrawingFile> read = charts::readDrawingFile(filePath());
    EXPECT_TRUE(read.ok()) << read.reason();
    return read.ok() ? read.value() : charts::DrawingFile{};
  }
};

TEST_F(DrawingWindowTest, TwoClicksPlaceATrendLineOnBothPricePanelsAndSaveIt) {
  const double price = middlePrice(0);
  trigger("munDraw0");
  EXPECT_EQ(drawings().tool(), charts::DrawingTool::TrendLine);
  EXPECT_TRUE(action("munDraw0")->isChecked());
  click(0, pixelOf(0, 100, price));
  EXPECT_TRUE(drawings().drawings().empty());
  // The preview follows the pointer over the picture; the picture is not drawn again for it.
  // (Halfway to a pointer higher up, away from the crosshair's lines at the pointer.)
  const int draws = panel(0)->drawCount();
  const QPointF pointer = pixelOf(0, 120, price) + QPointF(0, -40);
  moveMouse(0, panel(0)->toUser(pointer));
  EXPECT_EQ(panel(0)->drawCount(), draws);
  const QPointF halfway = (pixelOf(0, 100, price) + pointer) / 2;
  EXPECT_TRUE(shownHas(0, halfway, kWhite));
  EXPECT_FALSE(pictureHas(0, halfway, kWhite));
  click(0, pixelOf(0, 120, price));

  ASSERT_EQ(drawings().drawings().size(), 1u);
  const charts::Drawing& line = drawings().drawings()[0];
  EXPECT_EQ(line.tool, charts::DrawingTool::TrendLine);
  EXPECT_EQ(line.anchors[0].time, dateOfBar(barOfRow(100)));
  EXPECT_EQ(line.anchors[1].time, dateOfBar(barOfRow(120)));
  EXPECT_NEAR(line.anchors[0].price, price, 2);
  EXPECT_FALSE(drawings().tool());
  EXPECT_FALSE(action("munDraw0")->isChecked());

  // In both panels' pictures, at the anchors' bars and prices of each panel's own scale.
  for (int n : {0, 1}) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(pictureHas(n, pixelOf(n, 100, line.anchors[0].price), kWhite));
    EXPECT_TRUE(pictureHas(n, pixelOf(n, 120, line.anchors[1].price), kWhite));
    EXPECT_TRUE(pictureHas(
        n, (pixelOf(n, 100, line.anchors[0].price) + pixelOf(n, 120, line.anchors[1].price)) / 2,
        kWhite));
  }
  EXPECT_FALSE(pictureHas(2, pixelOf(2, 110, price), kWhite));

  const charts::DrawingFile saved = savedFile();
  ASSERT_EQ(saved.drawings.size(), 1u);
  EXPECT_EQ(saved.drawings[0], line);
}

TEST_F(DrawingWindowTest, TheLineStaysOnItsBarsThroughLengthMoveAndResize) {
  drawTrendLine(40, 60);
  ASSERT_EQ(drawings().drawings().size(), 1u);
  const charts::Drawing line = drawings().drawings()[0];
  const std::size_t first = barOfRow(40);
  const std::size_t second = barOfRow(60);
  // Each step, then the rows of the two bars in the view it gives.
  const auto expectOnBars = [&](const char* after) {
    SCOPED_TRACE(after);
    const analysis::ChartView& view = window->session().view();
    const int offset = kBars - 1 - *view.kn + view.viewShift;
    const int firstRow = static_cast<int>(first) - offset;
    const int secondRow = static_cast<int>(second) - offset;
    ASSERT_GE(firstRow, 0);
    ASSERT_LT(secondRow, *view.kn);
    for (int n : {0, 1}) {
      EXPECT_TRUE(pictureHas(n, pixelOf(n, firstRow, line.anchors[0].price), kWhite)) << n;
      EXPECT_TRUE(pictureHas(n, pixelOf(n, secondRow, line.anchors[1].price), kWhite)) << n;
    }
    EXPECT_EQ(drawings().drawings()[0], line);
  };
  trigger("munKN1");  // KN = 233
  expectOnBars("KN 233");
  click(0, pixelOf(0, 5, middlePrice(0)));  // gives the chart the keys
  typeKey(Qt::Key_PageUp);                  // the view moves into the past
  EXPECT_LT(window->session().view().viewShift, 0);
  expectOnBars("moved");
  showAt(QSize(1200, 900));
  expectOnBars("resized");
  trigger("munXx");  // "800*600"
  QTRY_VERIFY(!window->isCompactSizePending());
  trigger("munF5");
  expectOnBars("800*600 and F5");
}

TEST_F(DrawingWindowTest, DailyAnchorsStandOnTheirWeeksWhenTheBarsAreWeekly) {
  drawTrendLine(100, 130);
  const charts::Drawing line = drawings().drawings()[0];
  window->session().setPeriod(analysis::BuiltPeriod::Week);
  trigger("munF5");
  const quotes::PriceSeries& weeks = window->session().series();
  ASSERT_LT(weeks.rows(), 60u);
  EXPECT_EQ(drawings().hiddenCount(), 0u);
  // The week of each anchor: the first week bar dated on or after it (weeks end on Sundays).
  const auto rowOfWeekHolding = [&](double time) {
    std::size_t week = 0;
    while (*weeks(quotes::kDate, week) < time) ++week;
    const analysis::ChartView& view = window->session().view();
    return static_cast<int>(week) - (static_cast<int>(weeks.rows()) - 1 - *view.kn);
  };
  const int first = rowOfWeekHolding(line.anchors[0].time);
  const int second = rowOfWeekHolding(line.anchors[1].time);
  // Bars 355 and 385 are Sunday 2019-12-22, the last day of its week, and Tuesday 2020-01-21:
  // five weeks later.
  EXPECT_EQ(second - first, 5);
  for (int n : {0, 1}) {
    EXPECT_TRUE(pictureHas(n, pixelOf(n, first, line.anchors[0].price), kWhite)) << n;
    EXPECT_TRUE(pictureHas(n, pixelOf(n, second, line.anchors[1].price), kWhite)) << n;
  }
  // The anchors keep their days: back on the daily bars the line is where it was.
  window->session().setPeriod(std::nullopt);
  trigger("munF5");
  EXPECT_EQ(drawings().drawings()[0], line);
  EXPECT_TRUE(pictureHas(0, pixelOf(0, 100, line.anchors[0].price), kWhite));
}

TEST_F(DrawingWindowTest, EscCancelsPlacingAndTheCrosshairKeepsFollowing) {
  trigger("munDraw3");  // 平行通道
  click(0, pixelOf(0, 50, middlePrice(0)));
  click(0, pixelOf(0, 60, middlePrice(0)));
  typeKey(Qt::Key_Escape);
  EXPECT_FALSE(drawings().tool());
  EXPECT_FALSE(action("munDraw3")->isChecked());
  click(0, pixelOf(0, 70, middlePrice(0)));
  EXPECT_TRUE(drawings().drawings().empty());
  EXPECT_FALSE(QFile::exists(QString::fromStdString(filePath())));
  // The readout still follows the pointer over the panels.
  moveMouse(0, {*window->session().candleGeometry().at(80).zoneLeft + 1, 100});
  EXPECT_EQ(window->session().view().signalRow, 80);
}

TEST_F(DrawingWindowTest, ClickSelectsDragMovesAnAnchorOrTheWholeAndDeleteUndoRedo) {
  drawTrendLine(100, 120);
  ASSERT_EQ(drawings().drawings().size(), 1u);
  const charts::Drawing placed = drawings().drawings()[0];
  const double price = placed.anchors[1].price;
  click(0, pixelOf(0, 5, middlePrice(0)));  // off the line
  EXPECT_FALSE(drawings().selectedId());
  const QPointF middle = (pixelOf(0, 100, placed.anchors[0].price) + pixelOf(0, 120, price)) / 2;
  click(0, middle);
  EXPECT_EQ(drawings().selectedId(), placed.id);
  // Handles at its anchors, over the picture: white squares around the line's ends.
  const QPointF aboveEnd = pixelOf(0, 100, placed.anchors[0].price) + QPointF(0, -2);
  EXPECT_TRUE(shownHas(0, aboveEnd, kWhite, 0));
  EXPECT_FALSE(pictureHas(0, aboveEnd, kWhite, 0));

  // The second anchor to row 130.
  drag(0, pixelOf(0, 120, price), pixelOf(0, 130, price));
  ASSERT_EQ(drawings().drawings().size(), 1u);
  EXPECT_EQ(drawings().drawings()[0].anchors[0], placed.anchors[0]);
  EXPECT_EQ(drawings().drawings()[0].anchors[1].time, dateOfBar(barOfRow(130)));
  EXPECT_TRUE(pictureHas(0, pixelOf(0, 130, drawings().drawings()[0].anchors[1].price), kWhite));
  EXPECT_EQ(savedFile().drawings[0].anchors[1].time, dateOfBar(barOfRow(130)));

  // The whole line 5 bars later.
  const charts::Drawing stretched = drawings().drawings()[0];
  const QPointF along =
      (pixelOf(0, 100, stretched.anchors[0].price) + pixelOf(0, 130, stretched.anchors[1].price)) /
      2;
  const QPointF later = along + (pixelOf(0, 105, price) - pixelOf(0, 100, price));
  drag(0, along, later);
  EXPECT_EQ(drawings().drawings()[0].anchors[0].time, dateOfBar(barOfRow(105)));
  EXPECT_EQ(drawings().drawings()[0].anchors[1].time, dateOfBar(barOfRow(135)));
  const charts::Drawing moved = drawings().drawings()[0];

  typeKey(Qt::Key_Delete);
  EXPECT_TRUE(drawings().drawings().empty());
  EXPECT_TRUE(savedFile().drawings.empty());
  EXPECT_FALSE(pictureHas(0, pixelOf(0, 105, moved.anchors[0].price), kWhite));

  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::optional<charts::Drawing> after;
  } steps[] = {
      {Qt::Key_Z, Qt::ControlModifier, moved},      // Delete undone
      {Qt::Key_Z, Qt::ControlModifier, stretched},  // the move undone
      {Qt::Key_Z, Qt::ControlModifier, placed},     // the anchor's drag undone
      {Qt::Key_Y, Qt::ControlModifier, stretched},    {Qt::Key_Y, Qt::ControlModifier, moved},
      {Qt::Key_Y, Qt::ControlModifier, std::nullopt},  // deleted again
      {Qt::Key_Z, Qt::ControlModifier, moved},
  };
  for (const auto& step : steps) {
    typeKeyWith(step.key, step.modifiers);
    if (step.after) {
      ASSERT_EQ(drawings().drawings().size(), 1u);
      EXPECT_EQ(drawings().drawings()[0], *step.after);
      EXPECT_EQ(savedFile().drawings, drawings().drawings());
    } else {
      EXPECT_TRUE(drawings().drawings().empty());
    }
  }
}

TEST_F(DrawingWindowTest, ShiftSnapsToTheBarsOpenHighLowOrClose) {
  trigger("munDraw2");  // 水平线
  // Bar b has close 10 + b and high 11 + b: a little above the close snaps to it.
  const std::size_t bar = barOfRow(90);
  const double close = 10.0 + static_cast<double>(bar);
  click(0, pixelOf(0, 90, close + 0.3), Qt::ShiftModifier);
  ASSERT_EQ(drawings().drawings().size(), 1u);
  EXPECT_EQ(drawings().drawings()[0].anchors[0].price, close);
  // Without Shift the price is the pointer's.
  trigger("munDraw2");
  click(0, pixelOf(0, 90, close + 0.3));
  ASSERT_EQ(drawings().drawings().size(), 2u);
  EXPECT_NE(drawings().drawings()[1].anchors[0].price, close);
}

TEST_F(DrawingWindowTest, EnterSetsAnchorsAtTheKeyboardCrosshair) {
  // The crosshair's height from the mouse, then the keys to the chart by a click.
  moveMouse(0, panel(0)->toUser(pixelOf(0, 140, middlePrice(0)) + QPointF(16, 0)));
  click(0, pixelOf(0, 140, middlePrice(0)));
  trigger("munDraw0");
  typeKey(Qt::Key_End);
  typeKey(Qt::Key_Return);
  for (int i = 0; i < 10; ++i) typeKey(Qt::Key_Left);
  typeKey(Qt::Key_Enter);
  ASSERT_EQ(drawings().drawings().size(), 1u);
  const charts::Drawing& line = drawings().drawings()[0];
  EXPECT_EQ(line.anchors[0].time, dateOfBar(barOfRow(144)));
  EXPECT_EQ(line.anchors[1].time, dateOfBar(barOfRow(134)));
  EXPECT_NEAR(line.anchors[0].price, middlePrice(0), 2);
  // Without a tool Enter leaves the chart as it was.
  typeKey(Qt::Key_Return);
  EXPECT_EQ(drawings().drawings().size(), 1u);
}

TEST_F(DrawingWindowTest, ANoteAsksForItsTextAndAnEmptyOneIsNone) {
  dialogs.textAnswers = {QStringLiteral("突破"), QString()};
  const QImage before = panel(0)->image();
  trigger("munDraw4");  // 文字
  click(0, pixelOf(0, 70, middlePrice(0)));
  ASSERT_EQ(drawings().drawings().size(), 1u);
  EXPECT_EQ(drawings().drawings()[0].text, "突破");
  EXPECT_EQ(dialogs.asked.back().kind, QStringLiteral("input"));
  EXPECT_EQ(savedFile().drawings[0].text, "突破");
  // The picture changed right of and below its point, where the text is written.
  const QPoint corner = pixelOf(0, 70, drawings().drawings()[0].anchors[0].price).toPoint();
  const QImage after = panel(0)->image();
  ASSERT_EQ(after.size(), before.size());
  const QRect text(corner - QPoint(1, 1), QSize(40, 20));
  int inside = 0, outside = 0;
  for (int x = 0; x < after.width(); ++x)
    for (int y = 0; y < after.height(); ++y)
      if (after.pixel(x, y) != before.pixel(x, y)) ++(text.contains(x, y) ? inside : outside);
  EXPECT_GT(inside, 10);
  EXPECT_EQ(outside, 0);
  trigger("munDraw4");
  click(0, pixelOf(0, 90, middlePrice(0)));
  EXPECT_EQ(drawings().drawings().size(), 1u);
  EXPECT_TRUE(dialogs.textAnswers.empty());
}

TEST_F(DrawingWindowTest, TheContextMenuSetsColourAndWidth) {
  drawTrendLine(60, 90);
  const charts::Drawing line = drawings().drawings()[0];
  const QPointF middle =
      (pixelOf(0, 60, line.anchors[0].price) + pixelOf(0, 90, line.anchors[1].price)) / 2;
  const auto menuItem = [&](const char* name) -> QAction* {
    emit panel(0)->customContextMenuRequested(middle.toPoint());
    QMenu* menu = nullptr;
    for (QMenu* shown : window->findChildren<QMenu*>(QStringLiteral("chartImageMenu")))
      if (shown->isVisible()) menu = shown;
    EXPECT_NE(menu, nullptr);
    if (!menu) return nullptr;
    QAction* item = menu->findChild<QAction*>(QString::fromLatin1(name));
    menu->close();
    return item;
  };
  QAction* yellow = menuItem("munDrawColour1");
  ASSERT_NE(yellow, nullptr);
  yellow->trigger();
  EXPECT_EQ(drawings().drawings()[0].colour, (charts::Rgb{255, 255, 0}));
  EXPECT_TRUE(pictureHas(0, middle, {255, 255, 0}));
  QAction* wide = menuItem("munDrawWidth3");
  ASSERT_NE(wide, nullptr);
  wide->trigger();
  EXPECT_EQ(drawings().drawings()[0].width, 3);
  EXPECT_EQ(savedFile().drawings[0].colour, (charts::Rgb{255, 255, 0}));
  EXPECT_EQ(savedFile().drawings[0].width, 3);
  // Off the drawings the menu is the picture's alone.
  emit panel(0)->customContextMenuRequested(pixelOf(0, 5, middlePrice(0)).toPoint());
  for (QMenu* shown : window->findChildren<QMenu*>(QStringLiteral("chartImageMenu"))) {
    if (!shown->isVisible()) continue;
    EXPECT_EQ(shown->findChild<QAction*>(QStringLiteral("munDrawColour1")), nullptr);
    shown->close();
  }
}

TEST_F(DrawingWindowTest, AShorterFileHidesTheDrawingAndTheTooltipCountsIt) {
  drawTrendLine(130, 140);
  const charts::Drawing line = drawings().drawings()[0];
  const auto* panel1 = window->findChild<QLabel*>(QStringLiteral("SBR_01_1"));
  ASSERT_NE(panel1, nullptr);
  EXPECT_FALSE(panel1->toolTip().contains(QStringLiteral("画线")));

  // Re-exported without its newest 10 bars: the second anchor's date is gone.
  writeFile("999999.txt", quoteBars(kBars - 10));
  trigger("munF5");
  EXPECT_EQ(drawings().hiddenCount(), 1u);
  EXPECT_TRUE(panel1->toolTip().startsWith(QStringLiteral("读入 391 行")));
  EXPECT_TRUE(
      panel1->toolTip().endsWith(QStringLiteral("1 个画线的日期已不在行情文件中，暂不显示")));
  for (int row = 0; row <= 144; row += 4)
    EXPECT_FALSE(pictureHas(0, pixelOf(0, row, line.anchors[0].price), kWhite)) << row;
  EXPECT_EQ(savedFile().drawings, (charts::Drawings{line}));  // kept

  writeFile("999999.txt", quoteBars(kBars));
  trigger("munF5");
  EXPECT_EQ(drawings().hiddenCount(), 0u);
  EXPECT_FALSE(panel1->toolTip().contains(QStringLiteral("画线")));
  EXPECT_TRUE(pictureHas(0, pixelOf(0, 130, line.anchors[0].price), kWhite));
}

TEST_F(DrawingWindowTest, TheSvgAndTheImagesHoldTheDrawings) {
  const QString before = programDir.filePath(QStringLiteral("before.svg"));
  dialogs.saveFileAnswers = {before};
  std::unique_ptr<QMenu> menu(feature<ChartExport>().createMenu(window.get()));
  menu->findChild<QAction*>(QStringLiteral("munSaveSvg"))->trigger();
  drawTrendLine(60, 90);
  const QString after = programDir.filePath(QStringLiteral("after.svg"));
  dialogs.saveFileAnswers = {after};
  menu->findChild<QAction*>(QStringLiteral("munSaveSvg"))->trigger();
  const QByteArray plain = QByteArray::fromStdString(readText(before));
  const QByteArray drawn = QByteArray::fromStdString(readText(after));
  EXPECT_EQ(drawn.count("#ffffff"), plain.count("#ffffff") + 2);  // price and dispersion panels

  // The saved picture is the panels as shown: the line is in it at the panel's place.
  const charts::Drawing line = drawings().drawings()[0];
  const QImage image = feature<ChartExport>().image();
  const QPoint origin =
      panel(0)->geometry().topLeft() -
      (panel(0)->geometry() | panel(1)->geometry() | panel(2)->geometry()).topLeft();
  const QPointF middle =
      (pixelOf(0, 60, line.anchors[0].price) + pixelOf(0, 90, line.anchors[1].price)) / 2 +
      QPointF(origin);
  bool found = false;
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      found = found || image.pixelColor(qRound(middle.x()) + dx, qRound(middle.y()) + dy) ==
                           QColor(255, 255, 255);
  EXPECT_TRUE(found);
}

TEST_F(DrawingWindowTest, AnUnreadableFileIsSetAsideWithOneMessageAndNeverWrittenOver) {
  window.reset();
  const QByteArray binary("\x89PNG\r\n\x1a\n\0\0", 10);
  ASSERT_TRUE(QDir(programDir.path()).mkpath(QStringLiteral("drawings")));
  writeFile(QStringLiteral("drawings/999999.json"), binary);
  startWindow();
  showAt(QSize(947, 747));
  QTRY_COMPARE(dialogs.asked.size(), 1u);
  EXPECT_TRUE(dialogs.asked[0].text.contains(QStringLiteral("999999.json.bad")))
      << dialogs.asked[0].text.toStdString();
  EXPECT_EQ(readText(QStringLiteral("drawings/999999.json.bad")), binary.toStdString());
  EXPECT_TRUE(drawings().drawings().empty());
  // Drawing goes on into a new file; the set-aside one stays.
  drawTrendLine(60, 90);
  EXPECT_EQ(savedFile().drawings.size(), 1u);
  EXPECT_EQ(readText(QStringLiteral("drawings/999999.json.bad")), binary.toStdString());
  trigger("munF5");
  QTest::qWait(0);
  EXPECT_EQ(dialogs.asked.size(), 1u);
}

TEST_F(DrawingWindowTest, TwoWindowsOfOneStockKeepEachOthersDrawings) {
  ScriptedDialogs otherDialogs;
  FrmMain other(program, otherDialogs);
  other.load();
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  other.resize(window->size());
  QTRY_VERIFY(other.hasFirstDraw());

  drawTrendLine(60, 90);
  // The other window places a horizontal line by Enter at its keyboard crosshair.
  other.activateWindow();
  QTRY_VERIFY(QApplication::activeWindow() == &other);
  other.findChild<QAction*>(QStringLiteral("munDraw2"))->trigger();
  other.panel(0)->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_EQ(other.findChild<DrawingFeature*>()->drawings().size(),
            2u);  // the first window's line and its own
  EXPECT_EQ(savedFile().drawings.size(), 2u);
  // Undo in the first window takes away its own line only.
  window->activateWindow();
  QTRY_VERIFY(QApplication::activeWindow() == window.get());
  window->panel(0)->setFocus();
  typeKeyWith(Qt::Key_Z, Qt::ControlModifier);
  const charts::DrawingFile saved = savedFile();
  ASSERT_EQ(saved.drawings.size(), 1u);
  EXPECT_EQ(saved.drawings[0].tool, charts::DrawingTool::HorizontalLine);
  EXPECT_TRUE(otherDialogs.asked.empty());
}

}  // namespace
}  // namespace app::testing
