#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "charts/canvas.h"
#include "charts/drawing_place.h"

namespace charts {

// A drawing's shape in a panel's pixels, for the pointer.
struct PixelShape {
  std::vector<DrawingSegment> segments;
  std::vector<std::pair<std::size_t, Point>> handles;  // anchor index and its point
  // A note's text box: top-left corner and size.
  std::optional<Point> boxTopLeft;
  Point boxSize;
};

// The shape in pixels through `toPixels`; a note's box is `noteSize` from its corner.
PixelShape pixelShapeOf(const DrawingShape& shape, const std::function<Point(Point)>& toPixels,
                        Point noteSize);

// What the pointer is on: a drawing, and the anchor whose handle it is on, if any.
struct DrawingHit {
  std::size_t drawing = 0;
  std::optional<std::size_t> anchor;
  friend bool operator==(const DrawingHit&, const DrawingHit&) = default;
};

// The drawing under `pointer` (pixels): within `tolerance` pixels of one of its anchors, of one
// of its segments, or inside its note's box. Drawings later in the list lie on top and are found
// first; on one drawing an anchor wins over the rest of it.
std::optional<DrawingHit> hitDrawing(const std::vector<PixelShape>& shapes, Point pointer,
                                     double tolerance);

// Distance from `point` to the segment.
double distanceToSegment(Point point, const DrawingSegment& segment);

}  // namespace charts
