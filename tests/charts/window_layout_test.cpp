#include "charts/window_layout.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace charts {
namespace {

TEST(LayoutWindow, DesignSize) {
  const WindowLayout layout = layoutWindow(14205, 11205, 375);
  EXPECT_EQ(layout.listHeight, 10030);
  EXPECT_EQ(layout.panelWidth, 14005);
  EXPECT_EQ(layout.priceHeight, 4482);
  EXPECT_EQ(layout.dispersionTop, 4482);
  EXPECT_EQ(layout.dispersionHeight, 4482);
  EXPECT_EQ(layout.volumeTop, 8964);
  EXPECT_EQ(layout.volumeHeight, 1066);
}

TEST(LayoutWindow, SmallerWindow) {
  const WindowLayout layout = layoutWindow(12900, 9900, 375);
  EXPECT_EQ(layout.listHeight, 8725);
  EXPECT_EQ(layout.panelWidth, 12700);
  EXPECT_EQ(layout.priceHeight, 3960);
  EXPECT_EQ(layout.dispersionTop, 3960);
  EXPECT_EQ(layout.dispersionHeight, 3960);
  EXPECT_EQ(layout.volumeTop, 7920);
  EXPECT_EQ(layout.volumeHeight, 805);
}

TEST(LayoutWindow, SharesAreRealFractions) {
  // 10001 / 5 * 2 is not a whole number of twips; nothing is rounded here.
  const WindowLayout layout = layoutWindow(1000, 10001, 300);
  EXPECT_DOUBLE_EQ(*layout.priceHeight, 4000.4);
  EXPECT_DOUBLE_EQ(layout.volumeTop, 8000.8);
  EXPECT_DOUBLE_EQ(*layout.volumeHeight, 10001 - 8000.8 - 800 - 300);
}

TEST(LayoutWindow, NegativeHeightsAreEmpty) {
  // FH / 5 < 800 + SB: the volume panel keeps its height, the list still fits.
  const WindowLayout tiny = layoutWindow(3000, 4000, 375);
  EXPECT_EQ(tiny.volumeHeight, std::nullopt);
  EXPECT_EQ(tiny.listHeight, 2825);
  EXPECT_EQ(tiny.priceHeight, 1600);
  EXPECT_EQ(tiny.dispersionHeight, 1600);
  EXPECT_EQ(tiny.volumeTop, 3200);

  // Exactly 800 + SB: a zero height is still a height.
  EXPECT_EQ(layoutWindow(3000, 5875, 375).volumeHeight, 0);

  const WindowLayout minimal = layoutWindow(100, 1000, 375);
  EXPECT_EQ(minimal.listHeight, std::nullopt);
  EXPECT_EQ(minimal.volumeHeight, std::nullopt);
  EXPECT_EQ(minimal.priceHeight, 400);
  EXPECT_EQ(minimal.panelWidth, -100);

  const WindowLayout unknown = layoutWindow(100, std::numeric_limits<double>::quiet_NaN(), 375);
  EXPECT_EQ(unknown.listHeight, std::nullopt);
  EXPECT_EQ(unknown.priceHeight, std::nullopt);
  EXPECT_EQ(unknown.volumeHeight, std::nullopt);
}

}  // namespace
}  // namespace charts
