#include "charts/window_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace charts {
namespace {

constexpr double kDesign = kDesignFrameAllowance;  // the examples' figure: 800

TEST(LayoutWindow, DesignSize) {
  const WindowLayout layout = layoutWindow(14205, 11205, 375, kDesign);
  EXPECT_EQ(layout.listHeight, 10030);
  EXPECT_EQ(layout.panelWidth, 14005);
  EXPECT_EQ(layout.priceHeight, 4482);
  EXPECT_EQ(layout.dispersionTop, 4482);
  EXPECT_EQ(layout.dispersionHeight, 4482);
  EXPECT_EQ(layout.volumeTop, 8964);
  EXPECT_EQ(layout.volumeHeight, 1066);
}

TEST(LayoutWindow, SmallerWindow) {
  const WindowLayout layout = layoutWindow(12900, 9900, 375, kDesign);
  EXPECT_EQ(layout.listHeight, 8725);
  EXPECT_EQ(layout.panelWidth, 12700);
  EXPECT_EQ(layout.priceHeight, 3960);
  EXPECT_EQ(layout.dispersionTop, 3960);
  EXPECT_EQ(layout.dispersionHeight, 3960);
  EXPECT_EQ(layout.volumeTop, 7920);
  EXPECT_EQ(layout.volumeHeight, 805);
}

TEST(LayoutWindow, TheWindowsOwnFrameAllowanceEndsTheVolumePanelOnTheStatusBar) {
  // Outer 1600 x 1000 pixels at 15 twips per pixel, a status bar of 25 pixels: the frame,
  // caption and menu bar of a maximised window under the window manager (19 + 21 pixels), of a
  // normal one (20 + 5 + 21) and of one without a frame (21). The volume panel ends where the
  // status bar begins, FH - allowance - SB; the other two panels keep their two fifths.
  struct Case {
    double allowancePixels;
    int bottom;  // pixels from the outer top
  };
  for (const Case c : {Case{40, 935}, Case{46, 929}, Case{21, 954}}) {
    SCOPED_TRACE(c.allowancePixels);
    const WindowLayout layout = layoutWindow(1600 * 15, 1000 * 15, 25 * 15, c.allowancePixels * 15);
    EXPECT_EQ(layout.priceHeight, 400 * 15);
    EXPECT_EQ(layout.volumeTop, 800 * 15);
    EXPECT_EQ(layout.listHeight, c.bottom * 15);
    const WindowPixels pixels = layoutInPixels(layout, 15);
    ASSERT_TRUE(pixels.panels[2].height);
    EXPECT_EQ(pixels.panels[2].top + *pixels.panels[2].height, c.bottom);
    EXPECT_EQ(pixels.panelWidth, 1587);  // FW - 200 twips, rounded
  }
}

TEST(LayoutWindow, SharesAreRealFractions) {
  // 10001 / 5 * 2 is not a whole number of twips; nothing is rounded here.
  const WindowLayout layout = layoutWindow(1000, 10001, 300, kDesign);
  EXPECT_DOUBLE_EQ(*layout.priceHeight, 4000.4);
  EXPECT_DOUBLE_EQ(layout.volumeTop, 8000.8);
  EXPECT_DOUBLE_EQ(*layout.volumeHeight, 10001 - 8000.8 - 800 - 300);
}

TEST(LayoutWindow, NegativeHeightsAreEmpty) {
  // FH / 5 < 800 + SB: the volume panel keeps its height, the list still fits.
  const WindowLayout tiny = layoutWindow(3000, 4000, 375, kDesign);
  EXPECT_EQ(tiny.volumeHeight, std::nullopt);
  EXPECT_EQ(tiny.listHeight, 2825);
  EXPECT_EQ(tiny.priceHeight, 1600);
  EXPECT_EQ(tiny.dispersionHeight, 1600);
  EXPECT_EQ(tiny.volumeTop, 3200);

  // Exactly 800 + SB: a zero height is still a height.
  EXPECT_EQ(layoutWindow(3000, 5875, 375, kDesign).volumeHeight, 0);

  const WindowLayout minimal = layoutWindow(100, 1000, 375, kDesign);
  EXPECT_EQ(minimal.listHeight, std::nullopt);
  EXPECT_EQ(minimal.volumeHeight, std::nullopt);
  EXPECT_EQ(minimal.priceHeight, 400);
  EXPECT_EQ(minimal.panelWidth, -100);

  const WindowLayout unknown =
      layoutWindow(100, std::numeric_limits<double>::quiet_NaN(), 375, kDesign);
  EXPECT_EQ(unknown.listHeight, std::nullopt);
  EXPECT_EQ(unknown.priceHeight, std::nullopt);
  EXPECT_EQ(unknown.volumeHeight, std::nullopt);
}

TEST(LayoutInPixels, PanelsMeetAtRoundedEdgesWithoutAGap) {
  // Outer sizes in pixels where two fifths of the height is not a whole pixel, at 15 and at
  // 1440 / 120 = 12 twips per pixel, with a status bar of 25 pixels.
  struct Case {
    int width, height;
    double twipsPerPixel;
  };
  for (const Case c : {Case{1201, 901, 15}, Case{1001, 801, 15}, Case{1003, 726, 15},
                       Case{947, 747, 15}, Case{1201, 901, 12}}) {
    SCOPED_TRACE(c.height);
    const double tpp = c.twipsPerPixel;
    const WindowPixels pixels =
        layoutInPixels(layoutWindow(c.width * tpp, c.height * tpp, 25 * tpp, kDesign), tpp);
    ASSERT_TRUE(pixels.panels[0].height && pixels.panels[1].height && pixels.panels[2].height);
    EXPECT_EQ(pixels.panels[0].top, 0);
    EXPECT_EQ(pixels.panels[1].top, pixels.panels[0].top + *pixels.panels[0].height);
    EXPECT_EQ(pixels.panels[2].top, pixels.panels[1].top + *pixels.panels[1].height);
    // The bottom edge is the layout's, rounded once: FH - 800 - SB.
    EXPECT_EQ(pixels.panels[2].top + *pixels.panels[2].height,
              static_cast<int>(std::lround(c.height - (800 / tpp) - 25)));
    EXPECT_EQ(pixels.panelWidth, static_cast<int>(std::lround(c.width - 200 / tpp)));
  }
  // An empty height stays empty, and a negative width is no width.
  const WindowPixels tiny = layoutInPixels(layoutWindow(100, 4000, 375, kDesign), 15);
  EXPECT_EQ(tiny.panels[2].height, std::nullopt);
  EXPECT_EQ(tiny.panelWidth, 0);
}

}  // namespace
}  // namespace charts
