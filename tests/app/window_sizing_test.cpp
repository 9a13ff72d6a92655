#include "app/window_sizing.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "support/qt_wait.h"

namespace app::testing {
namespace {

// A plain top-level widget that forwards its events to a WindowSizing, as the main window does,
// with hooks that record what the sizing asked for. Its redraw ends "800*600", as a command's
// redraw in the main window does.
class SizedWindow : public QWidget {
 public:
  std::vector<std::string> calls;
  std::vector<QSize> drawnAt;  // the window's size at each draw
  WindowSizing* sizing = nullptr;

  SizedWindow() {
    sizing = new WindowSizing(*this,
                              {.place = [this] { calls.emplace_back("place"); },
                               .draw =
                                   [this] {
                                     calls.emplace_back("draw");
                                     drawnAt.push_back(size());
                                     sizing->endCompact();
                                   },
                               .hideCrosshairLines = [this] { calls.emplace_back("hide lines"); },
                               .writeCompactCaption = [this] { calls.emplace_back("caption"); },
                               .followPointer = [this] { calls.emplace_back("follow pointer"); }});
    resize(700, 500);
  }

  long count(const std::string& call) const { return std::count(calls.begin(), calls.end(), call); }

 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    sizing->shown();
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    sizing->resized();
  }
  void moveEvent(QMoveEvent* event) override {
    QWidget::moveEvent(event);
    sizing->moved();
  }
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    sizing->changed(*event);
  }
};

TEST(WindowSizing, DrawsNothingBeforeTheShowingAndPlacesBeforeTheFirstDraw) {
  SizedWindow window;
  window.resize(640, 480);
  EXPECT_FALSE(window.sizing->hasFirstDraw());
  EXPECT_EQ(window.count("draw"), 0);

  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTRY_VERIFY(window.sizing->hasFirstDraw());
  const auto firstDraw = std::find(window.calls.begin(), window.calls.end(), "draw");
  ASSERT_NE(firstDraw, window.calls.end());
  EXPECT_NE(std::find(window.calls.begin(), firstDraw, "place"), firstDraw);
  EXPECT_EQ(window.drawnAt.front(), QSize(640, 480));
  // Then, and only then, the crosshair goes to a pointer resting over the window.
  ASSERT_NE(firstDraw + 1, window.calls.end());
  EXPECT_EQ(firstDraw[1], "follow pointer");
  window.resize(600, 400);
  QTRY_COMPARE(window.count("draw"), 2L);
  EXPECT_EQ(window.count("follow pointer"), 1);
}

// Shown maximised or full screen, the first draw is at the size the platform gives for that
// state, not at the size the window had before.
class WindowSizingFirstState : public ::testing::TestWithParam<Qt::WindowState> {};

TEST_P(WindowSizingFirstState, FirstDrawIsAtTheFinalFirstSize) {
  SizedWindow window;
  window.setWindowState(GetParam());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTRY_VERIFY(window.sizing->hasFirstDraw());
  const QScreen* screen = window.screen();
  ASSERT_NE(screen, nullptr);
  const QSize target = GetParam() == Qt::WindowFullScreen ? screen->geometry().size()
                                                          : screen->availableGeometry().size();
  QTRY_COMPARE(window.frameGeometry().size(), target);
  ASSERT_FALSE(window.drawnAt.empty());
  EXPECT_EQ(window.drawnAt.front(), window.size());
}

INSTANTIATE_TEST_SUITE_P(States, WindowSizingFirstState,
                         ::testing::Values(Qt::WindowMaximized, Qt::WindowFullScreen));

class WindowSizingCompact : public ::testing::Test {
 protected:
  SizedWindow window;

  void SetUp() override {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(window.sizing->hasFirstDraw());
    window.calls.clear();
  }
};

TEST_F(WindowSizingCompact, GivesTheOuterSizeAndWritesTheCaptionsUntilTheResizesSettle) {
  window.sizing->startCompact();
  EXPECT_TRUE(window.sizing->isCompactSizePending());
  // The captions are written over the panels after the crosshair lines have gone.
  const auto hide = std::find(window.calls.begin(), window.calls.end(), "hide lines");
  ASSERT_NE(hide, window.calls.end());
  EXPECT_NE(std::find(hide, window.calls.end(), "caption"), window.calls.end());

  QTRY_COMPARE(window.frameGeometry().size(), QSize(860, 660));
  // The resize to it redraws the panels, which keeps "800*600" going: the captions follow.
  QTRY_VERIFY(!window.sizing->isCompactSizePending());
  const auto redraw = std::find(window.calls.begin(), window.calls.end(), "draw");
  ASSERT_NE(redraw, window.calls.end());
  EXPECT_NE(std::find(redraw, window.calls.end(), "caption"), window.calls.end());
}

TEST_F(WindowSizingCompact, FromMaximisedRestoresTheWindowFirst) {
  window.showMaximized();
  QTRY_VERIFY(window.isMaximized());
  window.sizing->startCompact();
  EXPECT_FALSE(window.isMaximized());
  QTRY_COMPARE(window.frameGeometry().size(), QSize(860, 660));
  QTRY_VERIFY(!window.sizing->isCompactSizePending());
}

TEST_F(WindowSizingCompact, ACommandsRedrawEndsItAndALaterResizeWritesNoCaption) {
  window.sizing->startCompact();
  QTRY_COMPARE(window.frameGeometry().size(), QSize(860, 660));
  window.sizing->endCompact();
  EXPECT_FALSE(window.sizing->isCompactSizePending());
  window.calls.clear();
  window.resize(900, 700);
  QTRY_COMPARE(window.size(), QSize(900, 700));
  EXPECT_EQ(window.count("caption"), 0);
  EXPECT_GE(window.count("draw"), 1);
}

}  // namespace
}  // namespace app::testing
