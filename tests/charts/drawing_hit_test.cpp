/*
 * Checks which drawing lies under the pointer and how a shape is turned into pixels. A hit names
 * the drawing by its index in the list, plus the anchor if a handle was meant. Later shapes lie on
 * top and win, and within a shape a handle goes before the line or box.
 */
#include "charts/drawing_hit.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace charts {
namespace {

// Pixel shapes: a line from (10, 10) to (110, 10) with both handles, a line from (60, 0) to
// (60, 100) over it (later, on top), and a note box at (200, 50) of 40 x 14.
std::vector<PixelShape> shapes() {
  PixelShape flat;
  flat.segments = {{{10, 10}, {110, 10}}};
  flat.handles = {{0, {10, 10}}, {1, {110, 10}}};
  PixelShape upright;
  upright.segments = {{{60, 0}, {60, 100}}};
  upright.handles = {{0, {60, 0}}, {1, {60, 100}}};
  PixelShape note;
  note.handles = {{0, {200, 50}}};
  // The box starts at the handle and spans x 200 to 240 and y 50 to 64.
  note.boxTopLeft = Point{200, 50};
  note.boxSize = {40, 14};
  return {flat, upright, note};
}

TEST(DrawingHitTest, FindsTheTopmostDrawingAndAnAnchorBeforeTheLine) {
  struct Case {
    const char* what;
    Point pointer;
    std::optional<DrawingHit> hit;
  } const cases[] = {
      {"near the first line's left anchor", {12, 13}, DrawingHit{0, 0}},
      {"near its right anchor", {108, 8}, DrawingHit{0, 1}},
      {"on the first line", {30, 12}, DrawingHit{0, std::nullopt}},
      {"just off it", {30, 15}, std::nullopt},
      {"past its end", {115, 10}, std::nullopt},
      {"where the two lines cross the later one wins", {60, 10}, DrawingHit{1, std::nullopt}},
      {"the later line's anchor", {61, 98}, DrawingHit{1, 1}},
      {"inside the note's box", {230, 60}, DrawingHit{2, std::nullopt}},
      {"on the note's corner", {201, 51}, DrawingHit{2, 0}},
      {"beside the note", {250, 60}, std::nullopt},
  };
  // The reach is 4 pixels: (12, 13) is about 3.6 from the left handle and hits it, while (30, 15)
  // is 5 below the line and misses.
  for (const Case& c : cases) EXPECT_EQ(hitDrawing(shapes(), c.pointer, 4), c.hit) << c.what;
}

TEST(DrawingHitTest, PixelShapesFollowTheMapping) {
  DrawingShape shape;
  shape.segments = {{{0, 0}, {100, 50}}};
  shape.anchorPoints = {{0, 0}, {100, 50}, {300, 0}};
  shape.handles = {0, 1};  // the third anchor lies outside the plot
  const PixelShape pixels = pixelShapeOf(shape,
                                         [](Point p) {
                                           // Scales to a tenth and turns y upside down: (100, 50)
                                           // becomes (10, 15).
                                           return Point{p.x / 10, 20 - p.y / 10};
                                         },
                                         {0, 0});
  ASSERT_EQ(pixels.segments.size(), 1u);
  EXPECT_EQ(pixels.segments[0], (DrawingSegment{{0, 20}, {10, 15}}));
  ASSERT_EQ(pixels.handles.size(), 2u);
  // The first of the pair is the anchor's index, which a hit reports; the second is its place in
  // pixels.
  EXPECT_EQ(pixels.handles[1].first, 1u);
  EXPECT_EQ(pixels.handles[1].second, (Point{10, 15}));
  EXPECT_FALSE(pixels.boxTopLeft);
}

}  // namespace
}  // namespace charts
