#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTest>

#include "charts/panel_draw.h"
#include "charts/panel_frame.h"
#include "window_fixture.h"

namespace app::testing {
namespace {

// At the tests' 96 DPI one pixel is 15 twips.
constexpr double kTwipsPerPixel = 15;

class ChartWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    writeFile("999999.txt", quoteBars(400));
    startWindow();
    ASSERT_TRUE(dialogs.asked.empty());
  }

  QLineEdit* label(int n) const {
    return window->findChild<QLineEdit*>(QStringLiteral("TXT_KX%1").arg(n));
  }
  QWidget* child(const char* name) const { return window->findChild<QWidget*>(name); }

  std::vector<long long> serials() const {
    return {panel(0)->drawSerial(), panel(1)->drawSerial(), panel(2)->drawSerial()};
  }
  static bool drawnInOrder(const std::vector<long long>& s, std::vector<int> order) {
    for (std::size_t i = 1; i < order.size(); ++i)
      if (!(s[static_cast<std::size_t>(order[i - 1])] < s[static_cast<std::size_t>(order[i])]))
        return false;
    return true;
  }
  int draws() const {
    return panel(0)->drawCount() + panel(1)->drawCount() + panel(2)->drawCount();
  }
};

TEST_F(ChartWindowTest, LaysOutThePanelsFromTheOuterSizeAndDrawsThemInOrder) {
  struct Case {
    QSize outer;                 // pixels
    int panelWidth, top1, top2;  // pixels, from the twips of the layout
  };
  // 14205 x 11205 twips: width 14005, H0 = H1 = 4482, top 8964; 12900 x 9900 twips: width
  // 12700, H0 = H1 = 3960. 1001 x 801 and 1200 x 900: two fifths that are not whole pixels.
  const Case cases[] = {{{947, 747}, 934, 299, 598},
                        {{860, 660}, 847, 264, 528},
                        {{1001, 801}, 988, 320, 641},
                        {{1200, 900}, 1187, 360, 720}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outer.width());
    showWithOuterSize(c.outer);
    EXPECT_EQ(window->statusBar()->height(), 25);
    EXPECT_EQ(panel(0)->geometry(), QRect(0, 0, c.panelWidth, c.top1));
    EXPECT_EQ(panel(1)->geometry(), QRect(0, c.top1, c.panelWidth, c.top2 - c.top1));
    EXPECT_EQ(panel(2)->geometry().topLeft(), QPoint(0, c.top2));
    EXPECT_EQ(panel(2)->width(), c.panelWidth);
    // The volume panel and the list reach down to the status bar: the layout's allowance is
    // this window's frame, caption and menu bar.
    const int statusTop = window->statusBar()->geometry().top();
    EXPECT_EQ(panel(2)->mapTo(window.get(), QPoint(0, panel(2)->height())).y(), statusTop);
    EXPECT_EQ(child("LST_GZ")->mapTo(window.get(), QPoint(0, child("LST_GZ")->height())).y(),
              statusTop);
    EXPECT_TRUE(drawnInOrder(serials(), {0, 1, 2}));

    // On screen: the pixel row above the status bar is the volume panel's picture, not the
    // window's background.
    const QImage shown = window->grab().toImage();
    const QImage volume = panel(2)->grab().toImage();
    const int x = c.panelWidth / 2;
    EXPECT_EQ(shown.pixelColor(x, statusTop - 1), volume.pixelColor(x, volume.height() - 1));
    const charts::Rgb background = charts::kPanelBackground;
    EXPECT_EQ(shown.pixelColor(x, statusTop - 1),
              QColor(background.red, background.green, background.blue));
  }
}

TEST_F(ChartWindowTest, TheFirstDrawsExtentIsKeptAndLaterDrawsStretch) {
  window->show();  // the first showing lays out and draws
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  ASSERT_GE(panel(0)->drawCount(), 1);
  const QSizeF extent = *panel(0)->extent();
  EXPECT_DOUBLE_EQ(extent.width(), panel(0)->width() * kTwipsPerPixel);
  EXPECT_DOUBLE_EQ(extent.height(), panel(0)->height() * kTwipsPerPixel);

  showWithOuterSize({1200, 900});
  EXPECT_GT(panel(0)->width() * kTwipsPerPixel, extent.width());
  EXPECT_EQ(*panel(0)->extent(), extent);
  EXPECT_EQ(panel(0)->image().deviceIndependentSize(), QSizeF(panel(0)->size()));
  // The plot's right border (x = W - 1600) stretches with the panel.
  const double right = panel(0)->toPixels({extent.width() - 1600, 0}).x();
  EXPECT_NEAR(right, panel(0)->width() * (extent.width() - 800) / extent.width(), 1.0);
}

TEST_F(ChartWindowTest, AWindowFirstShownWithoutRoomTakesTheExtentFromItsFirstDrawWithRoom) {
  window->resize(1, 1);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  QCoreApplication::processEvents();
  ASSERT_EQ(panel(0)->width(), 0) << "the first draws should find panels without width";
  for (int n = 0; n < 3; ++n) {
    EXPECT_GE(panel(n)->drawCount(), 1) << n;
    EXPECT_FALSE(panel(n)->extent().has_value()) << n;
  }

  showWithOuterSize({947, 747});
  for (int n = 0; n < 3; ++n) {
    ASSERT_TRUE(panel(n)->extent().has_value()) << n;
    EXPECT_DOUBLE_EQ(panel(n)->extent()->width(), panel(n)->width() * kTwipsPerPixel) << n;
    EXPECT_DOUBLE_EQ(panel(n)->extent()->height(), panel(n)->height() * kTwipsPerPixel) << n;
  }
  // The candles are drawn: the rising closes give red bodies.
  const QImage& image = panel(0)->image();
  int red = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) red += image.pixelColor(x, y) == QColor(255, 0, 0);
  EXPECT_GT(red, 100);
  // The crosshair stands where the pointer is.
  moveMouse(0, {1000, 1000});
  QWidget* bar = child("LIN_KXX0");
  EXPECT_NEAR(bar->x(), panel(0)->toPixels({1000, 0}).x(), 1.0);
  EXPECT_GE(bar->x(), 0);
  EXPECT_LT(bar->x(), panel(0)->width());
}

TEST_F(ChartWindowTest, EveryTriggerRedrawsInItsOrder) {
  showWithOuterSize({947, 747});
  struct Case {
    const char* action;
    std::vector<int> order;
  };
  const Case cases[] = {
      {"munF5", {0, 2, 1}}, {"munKN2", {0, 1, 2}}, {"munM0", {0, 1, 2}}, {"munM1", {0, 1, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    const int before = draws();
    trigger(c.action);
    EXPECT_EQ(draws(), before + 3);
    EXPECT_TRUE(drawnInOrder(serials(), c.order));
  }
  EXPECT_EQ(window->statusPanel(2), "KN=233");
}

TEST_F(ChartWindowTest, AMouseMoveMovesTheCrosshairAndReadsTheBarWithoutDrawing) {
  showWithOuterSize({947, 747});
  const int before = draws();
  const auto& geometry = window->session().candleGeometry();
  ASSERT_EQ(geometry.size(), 145u);
  // The middle of the hover zone of row 100 (bar 355: close 365, volume 1355).
  const double x = (*geometry[100].zoneLeft + *geometry[100].zoneRight) / 2;
  moveMouse(2, {x, 100});

  EXPECT_EQ(draws(), before) << "a mouse move never calls a renderer";
  EXPECT_EQ(window->statusPanel(3), "2019-12-22");
  EXPECT_EQ(window->statusPanel(7), "收盘: 365");
  EXPECT_EQ(window->statusPanel(8), "成交量: 1355");
  EXPECT_EQ(window->session().view().signalRow, 100);
  for (int n = 0; n < 3; ++n) {
    QWidget* bar = child(QStringLiteral("LIN_KXX%1").arg(n).toLatin1().constData());
    EXPECT_TRUE(bar->isVisible()) << n;
    EXPECT_NEAR(bar->x(), panel(n)->toPixels({x, 0}).x(), 1.0) << n;
  }
  EXPECT_TRUE(child("LIN_KXY2")->isVisible());
  EXPECT_FALSE(child("LIN_KXY0")->isVisible());
  EXPECT_EQ(label(2)->palette().color(QPalette::Base), QColor(0, 0, 255));
  EXPECT_EQ(label(0)->palette().color(QPalette::Base), QColor(40, 40, 40));
  EXPECT_EQ(label(0)->palette().color(QPalette::Text), QColor(15, 15, 15));

  // Over the gap after that zone the status panels keep the bar.
  moveMouse(0, {*geometry[100].zoneRight + 1, 1000});
  EXPECT_EQ(window->statusPanel(7), "收盘: 365");
  EXPECT_TRUE(child("LIN_KXY0")->isVisible());
  EXPECT_FALSE(child("LIN_KXY2")->isVisible());
  EXPECT_EQ(label(0)->palette().color(QPalette::Base), QColor(0, 0, 255));
  EXPECT_EQ(label(2)->palette().color(QPalette::Base), QColor(40, 40, 40));
  EXPECT_EQ(draws(), before);
}

// Daily bars whose closes lie on the cubic c(t) = t³ + 6t² + 8.5t, t = 0 at the newest bar,
// scaled and lifted. Degree 4 and 5 fits reproduce a cubic, so both trend curves are the cubic:
// the newest bar compares as "1001" (no verdict of its own), the bar before as "0001"
// ("趋势转卖"), the bars before that as "1111" ("趋势买强 BUY").
QByteArray cubicBars(int count) {
  const auto barAt = [count](std::size_t i) {
    const double t = double(i) - double(count - 1);
    const std::string close =
        testing_support::numberText(1000 + 1e-5 * (t * t * t + 6 * t * t + 8.5 * t));
    return testing_support::QuoteBar{
        testing_support::dateText(testing_support::kFirstDailyBar, long(i)),
        close,
        close,
        close,
        close,
        std::to_string(100 + i)};
  };
  return QByteArray::fromStdString(testing_support::quoteLines(std::size_t(count), barAt));
}

// Panel 9 shows the verdict of the bar shown, whatever stock or bar came before: the verdict in
// force there, or nothing when the bar's trend values cannot be compared.
TEST_F(ChartWindowTest, PanelNineShowsTheVerdictOfTheBarShown) {
  writeFile("600000.txt", cubicBars(300));  // every row of the window has its trend values
  writeFile("600001.txt", quoteBars(148));  // row KN lacks the fits of 5 bars before it
  writeFile("600002.txt", "");
  writeFile("600003.txt", quoteBars(149));
  showWithOuterSize({947, 747});
  ASSERT_EQ(window->statusPanel(9), "趋势买强 BUY");

  struct OpenCase {
    const char* file;
    const char* verdict;
  };
  const OpenCase opened[] = {{"600000.txt", "趋势转卖"}, {"600001.txt", ""},
                             {"600002.txt", ""},         {"999999.txt", "趋势买强 BUY"},
                             {"600002.txt", ""},         {"600003.txt", "趋势买强 BUY"},
                             {"600000.txt", "趋势转卖"}};
  for (const OpenCase& c : opened) {
    SCOPED_TRACE(c.file);
    window->openQuoteFile(c.file);
    EXPECT_EQ(window->statusPanel(9), c.verdict);
    EXPECT_EQ(window->session().view().signalText, c.verdict);
  }

  // Under the crosshair: the same bar gives the same verdict wherever the pointer was before.
  const auto& geometry = window->session().candleGeometry();
  ASSERT_EQ(geometry.size(), 145u);
  const auto overRow = [&](int row) {
    const auto r = std::size_t(row);
    moveMouse(0, {(*geometry[r].zoneLeft + *geometry[r].zoneRight) / 2, 1000});
    EXPECT_EQ(window->session().view().signalRow, row);
    return window->statusPanel(9).toStdString();
  };
  struct HoverCase {
    int from, to;
    std::string verdict;
  };
  const HoverCase hovers[] = {
      {142, 144, "趋势转卖"}, {143, 144, "趋势转卖"},
      {144, 143, "趋势转卖"}, {143, 142, "趋势买强 BUY"},
      {142, 4, ""},           {4, 144, "趋势转卖"},
      {100, 0, ""},           {0, 5, "趋势买强 BUY"},
  };
  for (const HoverCase& c : hovers) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    overRow(c.from);
    EXPECT_EQ(overRow(c.to), c.verdict);
  }
}

TEST_F(ChartWindowTest, TheCrosshairStandsOnThePlotAndTheValueLabelHangsBelowItsLine) {
  // At the extent of the first draw and stretched over a larger window.
  for (const QSize outer : {QSize(947, 747), QSize(1300, 950)}) {
    SCOPED_TRACE(outer.width());
    showWithOuterSize(outer);
    for (int n = 0; n < 3; ++n) {
      SCOPED_TRACE(n);
      const ChartPanel& p = *panel(n);
      const double plotHeight =
          window->session().panelScale()[static_cast<std::size_t>(n)].plotHeight;
      const double y = plotHeight * 0.6;
      moveMouse(n, {1000, y});
      const QPointF origin = p.toPixels({0, 0});  // the plot's bottom-left corner
      const double right = p.toPixels({p.extent()->width() - 1600, 0}).x();  // its right border
      const QWidget* level = child(QStringLiteral("LIN_KXY%1").arg(n).toLatin1().constData());
      const QWidget* bar = child(QStringLiteral("LIN_KXX%1").arg(n).toLatin1().constData());
      const QLineEdit* value = label(n);

      // The horizontal line from the plot's left border to the panel's right edge, at y.
      EXPECT_EQ(level->x(), qRound(origin.x()));
      EXPECT_EQ(level->geometry().right(), p.width() - 1);
      EXPECT_EQ(level->y(), qRound(p.toPixels({0, y}).y()));
      EXPECT_EQ(level->height(), 1);
      // The vertical line at x from the plot's bottom border; at the first draw's extent it
      // reaches the panel's top edge, stretched it ends that much short of it.
      EXPECT_EQ(bar->x(), qRound(p.toPixels({1000, 0}).x()));
      EXPECT_EQ(bar->width(), 1);
      EXPECT_EQ(bar->geometry().bottom() + 1, qRound(origin.y()));
      EXPECT_EQ(bar->y(), std::max(0, qRound(p.toPixels({1000, p.height() * kTwipsPerPixel}).y())));
      // The value label: its left side at the plot's right border, its top one label height
      // below the line; the price panel's label spans the right margin, the others keep the
      // design width of 1335 twips.
      EXPECT_TRUE(value->isVisible());
      EXPECT_EQ(value->x(), qRound(right));
      EXPECT_EQ(value->y(), level->y() + value->height());
      EXPECT_EQ(value->height(), 17);
      if (n == 0)
        EXPECT_EQ(value->width(), qRound(p.toPixels({p.extent()->width() - 800, 0}).x() - right));
      else
        EXPECT_EQ(value->width(), 89);
    }
  }
}

TEST_F(ChartWindowTest, TheVolumeReadoutInvertsThePanelsScale) {
  showWithOuterSize({947, 747});
  const charts::PanelScaleRow& scale = window->session().panelScale()[2];
  const double top = scale.topValue;
  const double plotHeight = scale.plotHeight;
  EXPECT_EQ(top, 1399.0) << "the largest volume of the view";
  moveMouse(2, {100, plotHeight / 2});
  EXPECT_EQ(label(2)->text(), "699.5");
  moveMouse(2, {100, 0});
  EXPECT_EQ(label(2)->text(), "0");
  moveMouse(2, {100, -plotHeight / 10});
  EXPECT_EQ(label(2)->text(), "-139.9");
}

TEST_F(ChartWindowTest, CompactSizeGivesAnOuterFrameOf860By660AndWritesTheCaptions) {
  showWithOuterSize({947, 747});
  window->showMaximized();
  QTRY_VERIFY(window->isMaximized());
  moveMouse(0, {1000, 1000});
  trigger("munTx");
  QTRY_COMPARE(window->frameGeometry().size(), QSize(860, 660));
  EXPECT_FALSE(window->isMaximized());
  for (const char* line : {"LIN_KXX0", "LIN_KXX1", "LIN_KXX2", "LIN_KXY0", "LIN_KXY1", "LIN_KXY2"})
    EXPECT_FALSE(child(line)->isVisible()) << line;

  // The captions lie in the persistent pictures at (W / 3, H / 5) of the price panel's extent.
  const QSizeF extent = *panel(0)->extent();
  for (int n = 0; n < 2; ++n) {
    const QPointF at = panel(n)->toPixels({extent.width() / 3, extent.height() / 5});
    const QImage& image = panel(n)->image();
    const qreal ratio = image.devicePixelRatio();
    int textPixels = 0;
    for (int dy = 0; dy < 14; ++dy)
      for (int dx = 0; dx < 120; ++dx) {
        const QPoint p(qRound((at.x() + dx) * ratio), qRound((at.y() + dy) * ratio));
        if (!image.rect().contains(p)) continue;
        // The caption is the only neutral light grey inside the plot (the grid is reddish,
        // candles and lines coloured, the background dark).
        const QColor c = image.pixelColor(p);
        if (c.red() == c.green() && c.green() == c.blue() && c.red() >= 100) ++textPixels;
      }
    EXPECT_GT(textPixels, 20) << "panel " << n;
  }
  // The price panel's caption ends with the period, the dispersion panel's with the verdict.
  EXPECT_EQ(window->session().view().periodName, "日线");
}

TEST_F(WindowTest, WithoutAnyTableTheFirstShowingDrawsFramesAndGrids) {
  startWindow();  // no 999999.txt: no table was ever built
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  for (int n = 0; n < 3; ++n) EXPECT_GE(window->panel(n)->drawCount(), 1) << n;
  const session::ChartSession& state = window->session();
  EXPECT_EQ(state.candleGeometry().size(), 1u);
  EXPECT_EQ(state.panelScale()[0].topValue, 0.0001);
  EXPECT_EQ(state.panelScale()[0].bottomValue, 9999999 - 0.0001);
  EXPECT_EQ(state.panelScale()[2].topValue, 0.0);
  // The volume panel's one red line lies on its bottom border.
  const ChartPanel& volume = *window->panel(2);
  const double plotWidth = volume.extent()->width() - 1600;
  const QPointF middle = volume.toPixels({plotWidth / 2, 0});
  const QImage& image = volume.image();
  bool red = false;
  for (int dy = -1; dy <= 1; ++dy) {
    const QPoint p(qRound(middle.x() * image.devicePixelRatio()),
                   qRound((middle.y() + dy) * image.devicePixelRatio()));
    if (image.rect().contains(p) && image.pixelColor(p) == QColor(255, 0, 0)) red = true;
  }
  EXPECT_TRUE(red);
}

}  // namespace
}  // namespace app::testing
