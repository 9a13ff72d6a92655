// The crosshair at the start under a real window manager (openbox on Xvfb), which maximises the
// main window only after it was first shown at its design size, while the pointer rests where it
// was: no mouse move reaches the panels then.
#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <set>

#include "app/window_fixture.h"
#include "x_window.h"

namespace app::testing {
namespace {

// The crosshair lines' colours: the design's white, and the light grey they take at a move.
bool isLineColour(QRgb pixel) {
  return pixel == qRgb(255, 255, 255) || pixel == qRgb(192, 192, 192);
}

// The window x (logical pixels, in `panel`) of every column of the panel as shown that holds a
// vertical run of line-coloured pixels at least half the panel's height: a crosshair line, as no
// part of a chart makes one.
std::set<int> lineColumns(QWidget& panel) {
  const QImage shown = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const qreal ratio = shown.devicePixelRatio();
  const int least = qRound(panel.height() * ratio / 2);
  std::set<int> columns;
  for (int x = 0; x < shown.width(); ++x) {
    int run = 0;
    for (int y = 0; y < shown.height(); ++y) {
      run = isLineColour(shown.pixel(x, y)) ? run + 1 : 0;
      if (run >= least) {
        columns.insert(qFloor(x / ratio));
        break;
      }
    }
  }
  return columns;
}

// Pure black pixels of the panel as shown: the chart's pictures have none (their background is
// a dark grey), the design's value label TXT_KX(0) is a black box.
int blackPixels(QWidget& panel) {
  const QImage shown = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
  int black = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) black += shown.pixel(x, y) == qRgb(0, 0, 0);
  return black;
}

class RestingPointerWindowManagerTest : public WindowTest {
 protected:
  void SetUp() override {
    writeFile("999999.txt", quoteBars(400));
    startWindow();
  }

  QWidget* child(const QString& name) const { return window->findChild<QWidget*>(name); }

  // Puts the X server's pointer at `at` (global) and waits until it is there.
  static void restPointerAt(QPoint at) {
    QCursor::setPos(QGuiApplication::primaryScreen(), at);
    QTRY_COMPARE_WITH_TIMEOUT(QCursor::pos(), at, 5000);
  }

  // Started maximised as the program starts, with the pointer resting; back once the window
  // manager has maximised it and the first draw is done.
  void startMaximisedUnder(QPoint pointer) {
    restPointerAt(pointer);
    window->showMaximized();
    QTRY_VERIFY_WITH_TIMEOUT(window->hasFirstDraw(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(isMaximisedByWindowManager(*window), 5000);
  }

  struct Crosshair {
    std::vector<QRect> places;   // LIN_KXX, LIN_KXY and TXT_KX of each panel, hidden ones empty
    std::vector<QString> texts;  // of the value labels and the status panels
    bool operator==(const Crosshair&) const = default;
  };
  Crosshair crosshair() const {
    Crosshair seen;
    for (int n = 0; n < 3; ++n)
      for (const char* name : {"LIN_KXX%1", "LIN_KXY%1", "TXT_KX%1"}) {
        const QWidget* control = child(QString::fromLatin1(name).arg(n));
        seen.places.push_back(control->isVisible() ? control->geometry() : QRect());
      }
    for (int n = 0; n < 3; ++n)
      seen.texts.push_back(
          window->findChild<QLineEdit*>(QStringLiteral("TXT_KX%1").arg(n))->text());
    for (int panel = 1; panel <= FrmMain::kStatusPanels; ++panel)
      seen.texts.push_back(window->statusPanel(panel));
    return seen;
  }
};

// The pointer rests at the screen's centre, over the design-size window as it is first shown
// and over the dispersion panel once the window manager has maximised it: the crosshair stands
// at the pointer, as a real move there puts it, and nothing of the design's overlay is left (its
// white vertical lines at the design places, the black value label on the price axis).
TEST_F(RestingPointerWindowManagerTest, TheCrosshairFollowsAPointerRestingOverThePanels) {
  const QPoint pointer = QGuiApplication::primaryScreen()->geometry().center();
  startMaximisedUnder(pointer);
  auto* under = qobject_cast<ChartPanel*>(QApplication::widgetAt(pointer));
  ASSERT_NE(under, nullptr) << "the pointer is over a chart panel";

  const auto crosshairAtThePointer = [&] {
    for (int n = 0; n < 3; ++n) {
      const int x = qRound(panel(n)->mapFromGlobal(QPointF(pointer)).x());
      const std::set<int> columns = lineColumns(*panel(n));
      if (columns.empty()) return false;
      for (const int column : columns)
        if (std::abs(column - x) > 1) return false;
    }
    return blackPixels(*panel(0)) == 0;
  };
  QTRY_VERIFY_WITH_TIMEOUT(crosshairAtThePointer(), 3000);
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    const int x = qRound(panel(n)->mapFromGlobal(QPointF(pointer)).x());
    const std::set<int> columns = lineColumns(*panel(n));
    ASSERT_EQ(columns.size(), 1U);
    EXPECT_LE(std::abs(*columns.begin() - x), 1) << *columns.begin() << " " << x;
    EXPECT_EQ(panel(n)->drawCount(), 1) << "following the pointer draws nothing";
  }
  EXPECT_EQ(blackPixels(*panel(0)), 0);
  EXPECT_TRUE(child(QStringLiteral("LIN_KXY%1").arg(under->index()))->isVisible());

  // Everything as a real move at the same place shows it.
  const Crosshair followed = crosshair();
  moveMouse(under->index(), under->toUser(under->mapFromGlobal(QPointF(pointer))));
  EXPECT_EQ(crosshair(), followed);
}

// A pointer resting over the window's frame, outside its panels, leaves the start as it is: the
// design's overlay at its places and each panel drawn once.
TEST_F(RestingPointerWindowManagerTest, APointerOutsideThePanelsLeavesTheDesignOverlay) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  startMaximisedUnder(QPoint(screen.center().x(), screen.top() + 2));  // the caption
  QTest::qWait(200);  // anything further the window manager sends
  ASSERT_EQ(qobject_cast<ChartPanel*>(QApplication::widgetAt(QCursor::pos())), nullptr);
  const std::vector<std::pair<const char*, QRect>> design{{"LIN_KXX0", QRect(280, 0, 1, 200)},
                                                          {"LIN_KXX1", QRect(216, 0, 1, 200)},
                                                          {"LIN_KXX2", QRect(168, 0, 1, 200)}};
  for (const auto& [name, place] : design) {
    const QWidget* line = child(QString::fromLatin1(name));
    EXPECT_TRUE(line->isVisible()) << name;
    EXPECT_EQ(line->geometry(), place) << name;
  }
  for (int n = 0; n < 3; ++n) EXPECT_EQ(panel(n)->drawCount(), 1) << n;
  EXPECT_FALSE(child(QStringLiteral("LIN_KXY1"))->isVisible());
  EXPECT_GT(blackPixels(*panel(0)), 0) << "the design's value label";
}

}  // namespace
}  // namespace app::testing
