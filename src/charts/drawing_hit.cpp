/*
 * Carries drawings' shapes into pixels and finds the topmost one under the pointer. pixelShapeOf
 * maps segments, handles and a note's corner with the caller's function; hitDrawing then measures
 * the pointer against the results, using distanceToSegment for lines. Pointer, shapes and
 * tolerance must share one pixel space.
 */
#include "charts/drawing_hit.h"

#include <algorithm>
#include <cmath>

namespace charts {

PixelShape pixelShapeOf(const DrawingShape& shape, const std::function<Point(Point)>& toPixels,
                        Point noteSize) {
  PixelShape pixels;
  for (const DrawingSegment& segment : shape.segments)
    pixels.segments.push_back({toPixels(segment.from), toPixels(segment.to)});
  for (const std::size_t anchor : shape.handles)
    pixels.handles.emplace_back(anchor, toPixels(shape.anchorPoints[anchor]));
  if (shape.textAt) {
    pixels.boxTopLeft = toPixels(*shape.textAt);
    pixels.boxSize = noteSize;
  }
  return pixels;
}

double distanceToSegment(Point point, const DrawingSegment& segment) {
  const double dx = segment.to.x - segment.from.x;
  const double dy = segment.to.y - segment.from.y;
  const double length = dx * dx + dy * dy;
  double t = 0;
  // `length` is the squared length. Equal end points leave t at 0, which avoids dividing by zero
  // and measures to that point. For (0, 0) to (10, 0) and the point (13, 4), t = 1.3 is clamped to
  // 1 and the distance is 5.
  if (length > 0)
    t = std::clamp(((point.x - segment.from.x) * dx + (point.y - segment.from.y) * dy) / length,
                   0.0, 1.0);
  return std::hypot(point.x - (segment.from.x + t * dx), point.y - (segment.from.y + t * dy));
}

std::optional<DrawingHit> hitDrawing(const std::vector<PixelShape>& shapes, Point pointer,
                                     double tolerance) {
  // Testing before the decrement lets the unsigned index reach 0 without wrapping inside the body.
  for (std::size_t n = shapes.size(); n-- > 0;) {
    const PixelShape& shape = shapes[n];
    std::optional<std::size_t> nearest;
    double nearestDistance = tolerance;
    for (const auto& [anchor, at] : shape.handles) {
      const double distance = std::hypot(pointer.x - at.x, pointer.y - at.y);
      // A handle exactly at the tolerance counts, and of two equally near handles the later one
      // wins.
      if (distance <= nearestDistance) {
        nearest = anchor;
        nearestDistance = distance;
      }
    }
    if (nearest) return DrawingHit{n, nearest};
    const bool onSegment = std::any_of(
        shape.segments.begin(), shape.segments.end(),
        [&](const DrawingSegment& s) { return distanceToSegment(pointer, s) <= tolerance; });
    const bool inBox = shape.boxTopLeft && pointer.x >= shape.boxTopLeft->x - tolerance &&
                       pointer.x <= shape.boxTopLeft->x + shape.boxSize.x + tolerance &&
                       pointer.y >= shape.boxTopLeft->y - tolerance &&
                       pointer.y <= shape.boxTopLeft->y + shape.boxSize.y + tolerance;
    if (onSegment || inBox) return DrawingHit{n, std::nullopt};
  }
  return std::nullopt;
}

}  // namespace charts
