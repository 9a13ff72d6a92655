#include "charts/user_mapping.h"

#include <gtest/gtest.h>

namespace charts {
namespace {

TEST(UserMapping, RoundTripsBetweenUserUnitsAndPixels) {
  const UserMapping mapping{-800, 1000, 1200, -240};
  const auto pixels = [&](Point user, double w, double h) { return mapping.toPixels(user, w, h); };
  EXPECT_EQ(pixels({0, 504}, 200, 100).x, 80);
  EXPECT_EQ(pixels({0, 504}, 200, 100).y, 40);
  EXPECT_EQ(pixels({-800, 1000}, 200, 100).x, 0);
  EXPECT_EQ(pixels({-800, 1000}, 200, 100).y, 0);
  EXPECT_EQ(pixels({1200, -240}, 200, 100).x, 200);
  EXPECT_EQ(pixels({1200, -240}, 200, 100).y, 100);
  const Point corner = mapping.toUser({200, 100}, 200, 100);
  EXPECT_EQ(corner.x, 1200);
  EXPECT_EQ(corner.y, -240);

  // A widget stretched to another size than the image: the same user system spans it.
  for (const Point point : {Point{0, 0}, Point{-123.5, 987}, Point{5000, -4000}}) {
    const Point back = mapping.toUser(mapping.toPixels(point, 357, 61), 357, 61);
    EXPECT_NEAR(back.x, point.x, 1e-9);
    EXPECT_NEAR(back.y, point.y, 1e-9);
  }
  const Point pixel{123.25, 77.5};
  const Point again = mapping.toPixels(mapping.toUser(pixel, 357, 61), 357, 61);
  EXPECT_NEAR(again.x, pixel.x, 1e-9);
  EXPECT_NEAR(again.y, pixel.y, 1e-9);
  // y grows upward in user units, downward in pixels.
  EXPECT_GT(mapping.toUser({0, 10}, 357, 61).y, mapping.toUser({0, 20}, 357, 61).y);
}

}  // namespace
}  // namespace charts
