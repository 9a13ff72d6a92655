#pragma once

#include "charts/canvas.h"

namespace charts {

// A user coordinate system laid over a rectangle of pixels (width × height, from (0, 0)):
// (left, top) is the rectangle's top-left corner and (right, bottom) its bottom-right corner.
// With left == right or top == bottom the results are not finite.
struct UserMapping {
  double left = 0, top = 0, right = 1, bottom = 1;

  Point toPixels(Point user, double width, double height) const {
    return Point{(user.x - left) * width / (right - left),
                 (user.y - top) * height / (bottom - top)};
  }
  Point toUser(Point pixel, double width, double height) const {
    return Point{left + pixel.x * (right - left) / width, top + pixel.y * (bottom - top) / height};
  }
};

}  // namespace charts
