// The main window and the energy K-line window under a real window manager (openbox on Xvfb),
// which maximises a window only after it was first shown at its design size.
#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <vector>

#include "app/window_fixture.h"
#include "x_window.h"

namespace app::testing {
namespace {

constexpr double kTwipsPerPixel = 15;  // 96 DPI

// Runs the event loop as the program's own runs, each event handled as it arrives, until
// `condition` holds or `timeoutMs` have passed. QTest::qWait handles what has queued up between
// short pauses, and then a window maximised again got its resize with the frame already known;
// with a loop of its own (as in the program) the resize came with the normal frame, and the
// frame of the maximised state only with a move after it.
template <typename Condition>
bool runEventLoopUntil(Condition condition, int timeoutMs) {
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (condition()) loop.quit();
  });
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  poll.start();
  if (!condition()) loop.exec();
  return condition();
}

class WindowManagerTest : public WindowTest {
 protected:
  void SetUp() override {
    writeFile("999999.txt", quoteBars(400));
    startWindow();
  }

  QWidget* child(const QString& name) const { return window->findChild<QWidget*>(name); }
  qreal ratio() const { return window->devicePixelRatioF(); }

  // Starts maximised as the program does and waits until the window manager has maximised it.
  void startMaximised() {
    window->showMaximized();
    QTRY_VERIFY_WITH_TIMEOUT(window->hasFirstDraw(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(isMaximisedByWindowManager(*window), 5000);
  }

  // The outer size as the X server has it. At a ratio of 1 it is exact; at other ratios a frame
  // of an odd number of device pixels (openbox: 1 + 1 wide, 20 + 5 high) cannot be given in whole
  // window pixels, and Qt rounds each side: within one window pixel.
  void expectOuterPixels(QSize pixels) const {
    const std::optional<QSize> outer = xOuterSize(*window);
    ASSERT_TRUE(outer);
    const QSize device = pixels * ratio();
    const int slack = ratio() == 1 ? 0 : qCeil(ratio());
    EXPECT_LE(std::abs(outer->width() - device.width()), slack) << outer->width();
    EXPECT_LE(std::abs(outer->height() - device.height()), slack) << outer->height();
  }

  // Whether the panels' pictures hold the compact captions: light neutral grey text pixels at
  // (W / 3, H / 5) of the price panel's extent.
  int captionPixels(int n) const {
    const QSizeF extent = *panel(0)->extent();
    const QPointF at = panel(n)->toPixels({extent.width() / 3, extent.height() / 5});
    const QImage& image = panel(n)->image();
    const qreal r = image.devicePixelRatio();
    int pixels = 0;
    for (int dy = 0; dy < 14; ++dy)
      for (int dx = 0; dx < 120; ++dx) {
        const QPoint p(qRound((at.x() + dx) * r), qRound((at.y() + dy) * r));
        if (!image.rect().contains(p)) continue;
        const QColor c = image.pixelColor(p);
        if (c.red() == c.green() && c.green() == c.blue() && c.red() >= 100) ++pixels;
      }
    return pixels;
  }
};

TEST_F(WindowManagerTest, TheFirstDrawTakesThePanelsSizeOfTheMaximisedWindow) {
  startMaximised();
  QTest::qWait(200);  // anything further the window manager sends
  const QRect available = window->screen()->availableGeometry();
  EXPECT_EQ(window->frameGeometry().width(), available.width());
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(panel(n)->extent());
    // The extent is the panel's size in twips at the first draw: the maximised size.
    EXPECT_NEAR(panel(n)->extent()->width(), panel(n)->width() * kTwipsPerPixel, 1e-6);
    EXPECT_NEAR(panel(n)->extent()->height(), panel(n)->height() * kTwipsPerPixel, 1e-6);
    EXPECT_EQ(panel(n)->drawCount(), 1) << "drawn once, at the final size";
  }
  // The plot's left border is 800 twips from the panel's left edge.
  EXPECT_NEAR(panel(0)->toPixels({0, 0}).x(), 800 / kTwipsPerPixel, 0.5);

  // The crosshair reaches the panel's right edge and every panel's top edge.
  moveMouse(1, {1000, 500});
  const QWidget* level = child(QStringLiteral("LIN_KXY1"));
  ASSERT_TRUE(level->isVisible());
  EXPECT_EQ(level->geometry().right(), panel(1)->width() - 1);
  for (int n = 0; n < 3; ++n) {
    const QWidget* bar = child(QStringLiteral("LIN_KXX%1").arg(n));
    EXPECT_EQ(bar->y(), 0) << n;
  }
}

TEST_F(WindowManagerTest, CompactSizeFromMaximisedIsExactly860By660AndKeepsItsCaptions) {
  startMaximised();
  // Each round starts maximised; one press must give the exact size and leave the captions.
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    if (round > 0) {
      window->showMaximized();
      QTRY_VERIFY_WITH_TIMEOUT(isMaximisedByWindowManager(*window), 5000);
      QTest::qWait(100);
    }
    trigger("munTx");
    QTRY_VERIFY_WITH_TIMEOUT(!window->isCompactSizePending(), 5000);
    EXPECT_FALSE(isMaximisedByWindowManager(*window));
    expectOuterPixels(QSize(860, 660));
    EXPECT_EQ(window->frameGeometry().size(), QSize(860, 660));
    EXPECT_GT(captionPixels(0), 20);
    EXPECT_GT(captionPixels(1), 20);
    for (const char* line :
         {"LIN_KXX0", "LIN_KXX1", "LIN_KXX2", "LIN_KXY0", "LIN_KXY1", "LIN_KXY2"})
      EXPECT_FALSE(child(QString::fromLatin1(line))->isVisible()) << line;
  }
  // A second press at that size changes nothing and still writes the captions.
  trigger("munTx");
  QTRY_VERIFY_WITH_TIMEOUT(!window->isCompactSizePending(), 5000);
  expectOuterPixels(QSize(860, 660));
  EXPECT_GT(captionPixels(0), 20);
}

// The volume panel ends on the status bar's top edge, with the frame, caption and menu bar the
// window really has: maximised (the window manager's thin frame), at "800*600" (the normal
// frame) and maximised again, where the panels take the places they had the first time.
TEST_F(WindowManagerTest, TheVolumePanelReachesTheStatusBarInEveryState) {
  const auto expectPanelsDownToTheStatusBar = [&] {
    const QStatusBar* status = window->statusBar();
    const int statusTop = status->mapTo(window.get(), QPoint(0, 0)).y();
    QWidget* volume = panel(2);
    EXPECT_EQ(volume->mapTo(window.get(), QPoint(0, volume->height())).y(), statusTop);
    const QWidget* list = child(QStringLiteral("LST_GZ"));
    EXPECT_EQ(list->mapTo(window.get(), QPoint(0, list->height())).y(), statusTop);
    // The row above the status bar shows the volume panel's picture.
    const QImage shown = window->grab(QRect(0, statusTop - 1, volume->width(), 1)).toImage();
    const QImage last = volume->grab(QRect(0, volume->height() - 1, volume->width(), 1)).toImage();
    EXPECT_EQ(shown, last);
  };
  const auto places = [&] {
    return std::vector<QRect>{panel(0)->geometry(), panel(1)->geometry(), panel(2)->geometry()};
  };

  startMaximised();
  QTest::qWait(200);  // anything further the window manager sends
  {
    SCOPED_TRACE("maximised");
    expectPanelsDownToTheStatusBar();
  }
  const std::vector<QRect> maximised = places();
  const QSize maximisedSize = window->size();
  const QSize maximisedOuter = window->frameGeometry().size();

  trigger("munTx");
  ASSERT_TRUE(runEventLoopUntil([&] { return !window->isCompactSizePending(); }, 5000));
  {
    SCOPED_TRACE("800*600");
    expectPanelsDownToTheStatusBar();
  }

  window->showMaximized();
  ASSERT_TRUE(runEventLoopUntil(
      [&] { return window->size() == maximisedSize && isMaximisedByWindowManager(*window); },
      5000));
  runEventLoopUntil([] { return false; }, 300);  // anything further the window manager sends
  {
    SCOPED_TRACE("maximised again");
    expectPanelsDownToTheStatusBar();
    // Once the frame of the maximised state is known again (it comes with a move after the
    // resize), the panels stand where they stood the first time.
    if (window->frameGeometry().size() == maximisedOuter) {
      EXPECT_EQ(places(), maximised);
    }
  }
}

TEST_F(WindowManagerTest, TheFirstStatusPanelHoldsItsNamesInTheDesktopsFonts) {
  startMaximised();
  const QLabel* first = window->findChild<QLabel*>(QStringLiteral("SBR_01_1"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->width(), 100);  // 1500 twips
  for (const QString& text : {QStringLiteral("999999 上证指数"), QStringLiteral("600000 示例银行")})
    EXPECT_LE(first->fontMetrics().horizontalAdvance(text), first->contentsRect().width())
        << text.toStdString();
}

TEST_F(WindowManagerTest, ANormalWindowIsDrawnAtOnceAtItsDesignSize) {
  window->show();
  ASSERT_TRUE(window->hasFirstDraw());
  EXPECT_NEAR(panel(0)->extent()->width(), 14005, 15);
}

}  // namespace
}  // namespace app::testing
