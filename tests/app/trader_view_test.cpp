// What a trader sees at once: the value label, Esc, the status bar's panels, and the panels
// stacked without gaps, at the sizes where each went wrong.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTest>

#include "window_fixture.h"

namespace app::testing {
namespace {

class TraderViewTest : public WindowTest {
 protected:
  void SetUp() override {
    // Closes near 4000: value labels of seven characters, such as "3980.67".
    writeFile("999999.txt", quoteBars(400, 3700.25));
    writeFile("dm.txt",
              QStringLiteral("1,首行记录\t-\t-\t1\t2\t3\t4\t5\t行业\t地区\t2024\t2000\r\n"
                             "600000,示例银行\tSLYH\t-\t1\t2\t3\t4\t5\t行业\t地区\t2024\t2000\r\n")
                  .toUtf8());
    startWindow();
  }

  QLineEdit* label(int n) const {
    return window->findChild<QLineEdit*>(QStringLiteral("TXT_KX%1").arg(n));
  }
  QLabel* statusLabel(int n) const {
    return window->findChild<QLabel*>(QStringLiteral("SBR_01_%1").arg(n));
  }
  QWidget* child(const QString& name) const { return window->findChild<QWidget*>(name); }

  double plotHeight(int n) const {
    return window->session().panelScale().at(static_cast<std::size_t>(n)).plotHeight;
  }
};

TEST_F(TraderViewTest, AValueLabelTooNarrowForItsTextShowsTheTextFromItsFirstCharacter) {
  // A small window: the label is stretched with the panel and narrower than its text.
  showWithOuterSize({400, 300});
  moveMouse(0, {1000, plotHeight(0) * 0.9});
  QLineEdit* price = label(0);
  ASSERT_TRUE(price->isVisible());
  const QString text = price->text();
  ASSERT_GE(text.size(), 6) << text.toStdString();
  ASSERT_GT(price->fontMetrics().horizontalAdvance(text), price->width())
      << "the case needs a label narrower than its text";
  EXPECT_EQ(price->cursorPosition(), 0) << "the view starts at the first character";
  // What is drawn: the first digit stands at the label's left edge. A label scrolled to its end
  // shows the tail instead, and its left edge holds the middle of the number.
  const QImage picture = price->grab().toImage();
  int firstInk = -1;
  for (int x = 0; x < picture.width() && firstInk < 0; ++x)
    for (int y = 0; y < picture.height(); ++y)
      if (qGray(picture.pixel(x, y)) > 128) {
        firstInk = x;
        break;
      }
  const int leftMargin = price->fontMetrics().horizontalAdvance(text.left(1));
  EXPECT_GE(firstInk, 0);
  EXPECT_LT(firstInk, leftMargin + 4) << "the text begins at the label's left edge";

  // The volume label reads a nine-digit volume from its first digit as well.
  moveMouse(2, {1000, plotHeight(2) * 10});
  EXPECT_EQ(label(2)->cursorPosition(), 0);
}

TEST_F(TraderViewTest, EscHidesTheLinesAndTheValueLabelsUntilTheCrosshairMovesAgain) {
  showWithOuterSize({947, 747});
  moveMouse(0, {1000, 500});
  moveMouse(1, {1000, 500});
  moveMouse(2, {1000, 500});
  for (int n = 0; n < 3; ++n) ASSERT_TRUE(label(n)->isVisible()) << n;
  window->activateWindow();
  window->setFocus();
  QTest::keyClick(window.get(), Qt::Key_Escape);
  for (int n = 0; n < 3; ++n) {
    EXPECT_FALSE(label(n)->isVisible()) << n;
    EXPECT_FALSE(child(QStringLiteral("LIN_KXX%1").arg(n))->isVisible()) << n;
    EXPECT_FALSE(child(QStringLiteral("LIN_KXY%1").arg(n))->isVisible()) << n;
  }
  // The mouse brings back the lines and the label of the panel under it.
  moveMouse(1, {1200, 600});
  EXPECT_TRUE(label(1)->isVisible());
  EXPECT_TRUE(child(QStringLiteral("LIN_KXY1"))->isVisible());
  for (int n = 0; n < 3; ++n) EXPECT_TRUE(child(QStringLiteral("LIN_KXX%1").arg(n))->isVisible());
  // So does a key.
  QTest::keyClick(window.get(), Qt::Key_Escape);
  QTest::keyClick(window.get(), Qt::Key_Left);
  EXPECT_TRUE(label(1)->isVisible());
}

TEST_F(TraderViewTest, StatusPanelsKeepTheirWidthsSideBySideInANarrowWindow) {
  // Design widths in twips at 15 twips per pixel.
  const int widths[] = {100, 96, 133, 96, 96, 96, 96, 133, 96, 240};
  for (const QSize outer : {QSize(947, 747), QSize(860, 660), QSize(600, 500)}) {
    SCOPED_TRACE(outer.width());
    showWithOuterSize(outer);
    QStatusBar* bar = window->statusBar();
    int expectedLeft = statusLabel(1)->mapTo(bar, QPoint(0, 0)).x();
    for (int n = 1; n <= 10; ++n) {
      QLabel* panel = statusLabel(n);
      EXPECT_EQ(panel->width(), widths[n - 1]) << "panel " << n;
      EXPECT_EQ(panel->mapTo(bar, QPoint(0, 0)).x(), expectedLeft) << "panel " << n;
      expectedLeft += widths[n - 1];
    }
    // What does not fit is cut off at the bar's right edge, not drawn over the panels before.
    const QWidget* strip = child(QStringLiteral("SBR_01_panels"));
    ASSERT_NE(strip, nullptr);
    EXPECT_LE(strip->mapTo(bar, QPoint(strip->width(), 0)).x(), bar->width());
  }
}

TEST_F(TraderViewTest, TheFirstStatusPanelHoldsAnIndexNameAndAStockWithAFourCharacterName) {
  showWithOuterSize({947, 747});
  QLabel* first = statusLabel(1);
  for (const QString& text : {QStringLiteral("999999 上证指数"), QStringLiteral("600000 示例银行"),
                              QStringLiteral("399001 深证成指")}) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_LE(first->fontMetrics().horizontalAdvance(text), first->contentsRect().width());
  }
  // And the texts of the window itself, as written.
  EXPECT_EQ(first->text(), QStringLiteral("999999 上证指数"));
  writeFile("600000.txt", quoteBars(200, 9.5));
  window->setCurrentFile("600000.txt");
  trigger("munF5");
  EXPECT_EQ(first->text(), QStringLiteral("600000 示例银行"));
  EXPECT_LE(first->fontMetrics().horizontalAdvance(first->text()), first->contentsRect().width());
}

TEST_F(TraderViewTest, ThePanelsStayStackedWithoutAGapAtEverySize) {
  // Sizes at which two fifths of the height is not a whole pixel.
  for (const QSize outer :
       {QSize(1201, 901), QSize(1001, 801), QSize(1003, 726), QSize(947, 747)}) {
    SCOPED_TRACE(outer.height());
    showWithOuterSize(outer);
    EXPECT_EQ(panel(0)->y(), 0);
    EXPECT_EQ(panel(1)->y(), panel(0)->geometry().bottom() + 1);
    EXPECT_EQ(panel(2)->y(), panel(1)->geometry().bottom() + 1);
    // The rows at the two seams show the panels' pictures, never the window's background.
    const QImage area = child(QStringLiteral("chartArea"))->grab().toImage();
    const QColor background = child(QStringLiteral("chartArea"))->palette().color(QPalette::Window);
    for (const int seam : {panel(1)->y() - 1, panel(1)->y(), panel(2)->y() - 1, panel(2)->y()}) {
      const int x = panel(0)->width() / 2;
      const QPoint at(qRound(x * area.devicePixelRatio()), qRound(seam * area.devicePixelRatio()));
      ASSERT_TRUE(area.rect().contains(at));
      EXPECT_NE(area.pixelColor(at), background) << "row " << seam;
    }
  }
}

}  // namespace
}  // namespace app::testing
