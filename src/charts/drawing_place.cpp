/*
 * Places drawings, whose anchors are a date-time and a price, on a panel's plot and turns
 * positions on the panel back into anchors. DrawingFrame::of builds the mapping from series, view
 * and scale; shapeOf finds the anchors' bars with barOfAnchor, maps them to points and clips the
 * tool's lines, and drawDrawings puts the result on the canvas. anchorAtPoint and anchorOnRow go
 * the other way. A frame keeps only a pointer to its series, so the series must outlive it, and
 * the bar search relies on ascending dates.
 */
#include "charts/drawing_place.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/window_table.h"
#include "base/cell.h"
#include "base/date.h"
#include "charts/crosshair.h"
#include "charts/panel_frame.h"

namespace charts {

namespace {

// Date-times closer than half a minute are the same bar's.
constexpr double kSameTime = 0.5 / 1440;

// Where a bar without a date sorts.
constexpr double kNoDate = -std::numeric_limits<double>::infinity();

// Serial day 2 (1900-01-01) is a Monday; weeks run Monday to Sunday.
long weekOf(double time) {
  // Day 2 becomes 0, so days 2 to 8 are week 0 and day 9 starts week 1. Floor, unlike a plain
  // cast, also keeps the days before 2 out of week 0.
  const double day = std::floor(time) - 2;
  return static_cast<long>(std::floor(day / 7));
}

// Tells whether the bar found by the search covers an anchor of another time. A weekly bar of day
// 6 holds an anchor of day 3, as both fall in week 0.
bool holds(analysis::BuiltPeriod period, double barTime, double anchorTime) {
  switch (period) {
    case analysis::BuiltPeriod::Week:
      return weekOf(barTime) == weekOf(anchorTime);
    case analysis::BuiltPeriod::Month: {
      const base::DateParts bar = base::dateParts(barTime);
      const base::DateParts anchor = base::dateParts(anchorTime);
      return bar.year == anchor.year && bar.month == anchor.month;
    }
    default:
      // The bar before ends before the anchor (the search found this bar so); the day is one.
      return std::floor(barTime) == std::floor(anchorTime);
  }
}

// Liang-Barsky: the part of from + t (to - from), t in [tLow, tHigh], inside the rectangle
// 0..width x 0..height.
std::optional<DrawingSegment> clipped(Point from, Point to, double tLow, double tHigh, double width,
                                      double height) {
  const double dx = to.x - from.x;
  const double dy = to.y - from.y;
  // Each edge asks for t * p[i] <= q[i], in the order left, right, y = 0, y = height.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {from.x, width - from.x, from.y, height - from.y};
  for (int i = 0; i < 4; ++i) {
    // Parallel to this edge: the line is either wholly beyond it or not limited by it, and
    // dividing by p[i] must be avoided.
    if (p[i] == 0) {
      if (q[i] < 0) return std::nullopt;
      continue;
    }
    const double t = q[i] / p[i];
    // A negative p[i] is an edge the line enters through, a positive one an edge it leaves
    // through. From (-10, 5) to (10, 5) the left edge gives t = -10 / -20 = 0.5, so the part
    // starts at x = 0.
    if (p[i] < 0) {
      tLow = std::max(tLow, t);
    } else {
      tHigh = std::min(tHigh, t);
    }
    if (tLow > tHigh) return std::nullopt;
  }
  // An infinite tHigh that no edge has cut down would give NaN once multiplied by a zero dx or dy.
  if (!std::isfinite(tLow) || !std::isfinite(tHigh)) return std::nullopt;
  return DrawingSegment{{from.x + tLow * dx, from.y + tLow * dy},
                        {from.x + tHigh * dx, from.y + tHigh * dy}};
}

bool inside(Point point, double width, double height) {
  return point.x >= 0 && point.x <= width && point.y >= 0 && point.y <= height;
}

bool drawable(Point point) { return std::isfinite(point.x) && std::isfinite(point.y); }

}  // namespace

std::optional<std::size_t> barOfAnchor(const quotes::PriceSeries& series, double time,
                                       std::optional<analysis::BuiltPeriod> builtPeriod) {
  if (series.empty() || !std::isfinite(time)) return std::nullopt;
  const auto& dates = series.column(quotes::kDate);
  // Finds the first bar no earlier than half a minute before the anchor. Undated bars compare as
  // earlier than any finite time, so they belong at the front.
  const auto found = std::lower_bound(
      dates.begin(), dates.end(), time - kSameTime,
      [](const base::Cell& date, double value) { return date.value_or(kNoDate) < value; });
  if (found == dates.end() || !found->has_value()) return std::nullopt;
  const auto bar = static_cast<std::size_t>(found - dates.begin());
  const double barTime = **found;
  if (std::abs(barTime - time) <= kSameTime) return bar;
  // Here the bar is later than the anchor by more than half a minute, so it counts only if its
  // built period also takes in the anchor.
  if (builtPeriod && holds(*builtPeriod, barTime, time)) return bar;
  return std::nullopt;
}

std::optional<DrawingFrame> DrawingFrame::of(const quotes::PriceSeries& series,
                                             std::optional<analysis::BuiltPeriod> builtPeriod,
                                             std::optional<int> kn, int viewShift,
                                             const PanelScaleRow& scale, double extentWidth) {
  const double plotWidth = extentWidth - 2 * kSideMargin;
  // Equal top and bottom values would divide by zero in yOfPrice. Writing !(plotWidth > 0) rejects
  // NaN as well as zero and negative widths.
  if (series.empty() || !kn || *kn <= 0 || scale.plotHeight == 0 ||
      scale.topValue == scale.bottomValue || !(plotWidth > 0))
    return std::nullopt;
  return DrawingFrame{&series, builtPeriod, *kn, analysis::clampViewShift(viewShift),
                      scale,   plotWidth};
}

long DrawingFrame::firstBar() const {
  // The row count is made signed before subtracting, as the result may be negative: 5 rows with kn
  // 10 and shift 0 give -6.
  return static_cast<long>(series->rows()) - 1 - kn + viewShift;
}

double DrawingFrame::xOfBar(long bar) const {
  const BarLayout bars(plotWidth, kn);
  // Repeats the wick position of drawCandle, so the two must change together. With plotWidth 1200
  // and kn 10 the pitch is 100 and the body 70, which puts window row 0 at 50 + 35 = 85.
  return bars.pitch / 2 + bars.pitch * static_cast<double>(bar - firstBar()) + bars.body / 2;
}

double DrawingFrame::yOfPrice(double price) const {
  return (price - scale.bottomValue) * scale.plotHeight / (scale.topValue - scale.bottomValue);
}

double DrawingFrame::priceAtY(double y) const {
  // A missing value becomes NaN, so callers have to test the result with isfinite, as
  // anchorAtPoint does.
  return valueAtHeight(scale, y).value_or(std::numeric_limits<double>::quiet_NaN());
}

std::optional<std::size_t> DrawingFrame::barOfRow(int row) const {
  // The window shows kn + 1 rows, so row kn is still valid.
  if (row < 0 || row > kn) return std::nullopt;
  const long bar = firstBar() + row;
  if (bar < 0 || bar >= static_cast<long>(series->rows())) return std::nullopt;
  return static_cast<std::size_t>(bar);
}

std::optional<std::size_t> DrawingFrame::barNearestX(double x) const {
  // The window's rows are cut to those the series has; first > last means that none are left.
  const long first = std::max(0L, firstBar());
  const long last = std::min(static_cast<long>(series->rows()) - 1, firstBar() + kn);
  if (first > last || !std::isfinite(x)) return std::nullopt;
  const BarLayout bars(plotWidth, kn);
  // Counts whole pitches from the wick of row 0: with pitch 100 and that wick at 85, x = 240 gives
  // 1.55 and so row 2. Clamping while still a double keeps a far-off x from overflowing the
  // integer cast.
  const double row = std::round((x - xOfBar(firstBar())) / bars.pitch);
  const double bar = std::clamp(static_cast<double>(firstBar()) + row, static_cast<double>(first),
                                static_cast<double>(last));
  return static_cast<std::size_t>(bar);
}

DrawingShape shapeOf(const Drawing& drawing, const DrawingFrame& frame) {
  DrawingShape shape;
  for (const DrawingAnchor& anchor : drawing.anchors) {
    const std::optional<std::size_t> bar =
        barOfAnchor(*frame.series, anchor.time, frame.builtPeriod);
    // One anchor without a bar hides the whole drawing. Points already gathered are dropped, so no
    // handle of a hidden drawing can be hit.
    if (!bar) {
      shape.hidden = true;
      shape.anchorPoints.clear();
      shape.handles.clear();
      return shape;
    }
    const Point point{frame.xOfBar(static_cast<long>(*bar)), frame.yOfPrice(anchor.price)};
    if (inside(point, frame.plotWidth, frame.scale.plotHeight))
      shape.handles.push_back(shape.anchorPoints.size());
    // Added after the handle test, which takes the size before this push as the point's index.
    // Points outside the plot are kept too, since a line between them may still cross it.
    shape.anchorPoints.push_back(point);
  }
  const std::vector<Point>& at = shape.anchorPoints;
  // Clipping needs finite points; otherwise the shape stays without lines or text but does not
  // count as hidden.
  for (const Point& point : at)
    if (!drawable(point)) return shape;
  const double width = frame.plotWidth;
  const double height = frame.scale.plotHeight;
  const auto add = [&](Point from, Point to, double tHigh) {
    if (std::optional<DrawingSegment> part = clipped(from, to, 0, tHigh, width, height))
      shape.segments.push_back(*part);
  };
  constexpr double kUnbounded = std::numeric_limits<double>::infinity();
  switch (drawing.tool) {
    case DrawingTool::TrendLine:
      if (at.size() >= 2) add(at[0], at[1], 1);
      break;
    case DrawingTool::Ray:
      // Two equal points give a ray no direction. Otherwise the unbounded end is cut where the ray
      // leaves the plot.
      if (at.size() >= 2 && !(at[0] == at[1])) add(at[0], at[1], kUnbounded);
      break;
    case DrawingTool::HorizontalLine:
      // Only the anchor's price sets the line, yet its date must still have a bar or the drawing
      // is hidden above.
      if (!at.empty()) add({0, at[0].y}, {width, at[0].y}, 1);
      break;
    case DrawingTool::Channel:
      if (at.size() >= 2) add(at[0], at[1], 1);
      // The second line starts at the third anchor and repeats the first line's offset: (0, 0),
      // (10, 5) and (0, 20) give a line from (0, 20) to (10, 25).
      if (at.size() >= 3) add(at[2], {at[2].x + at[1].x - at[0].x, at[2].y + at[1].y - at[0].y}, 1);
      break;
    case DrawingTool::Note:
      if (!at.empty() && inside(at[0], width, height)) shape.textAt = at[0];
      break;
  }
  return shape;
}

DrawingsDrawn drawDrawings(Canvas& canvas, const Drawings& drawings,
                           const std::optional<DrawingFrame>& frame) {
  DrawingsDrawn drawn;
  if (!frame) return drawn;
  for (const Drawing& drawing : drawings) {
    const DrawingShape shape = shapeOf(drawing, *frame);
    if (shape.hidden) {
      ++drawn.hidden;
      continue;
    }
    for (const DrawingSegment& segment : shape.segments)
      canvas.line(segment.from, segment.to, drawing.colour, drawing.width, LineStyle::Solid);
    if (shape.textAt && !drawing.text.empty())
      canvas.text(*shape.textAt, drawing.text, kNotePoints, false, drawing.colour);
  }
  return drawn;
}

DrawingsDrawn DrawingLayer::drawOver(Canvas& canvas, std::optional<int> kn, int viewShift,
                                     const PanelScaleRow& scale) const {
  // Returning early leaves the hidden count at 0 and never dereferences a null series.
  if (!drawings || drawings->empty() || !series) return {};
  return drawDrawings(
      canvas, *drawings,
      DrawingFrame::of(*series, builtPeriod, kn, viewShift, scale, canvas.extentWidth()));
}

std::size_t hiddenDrawingCount(const Drawings& drawings, const quotes::PriceSeries& series,
                               std::optional<analysis::BuiltPeriod> builtPeriod) {
  // Counts a drawing once however many of its anchors lack a bar, by the same barOfAnchor test as
  // shapeOf. It needs no frame, so it works without a view or scale.
  return static_cast<std::size_t>(
      std::count_if(drawings.begin(), drawings.end(), [&](const Drawing& drawing) {
        return std::any_of(drawing.anchors.begin(), drawing.anchors.end(),
                           [&](const DrawingAnchor& anchor) {
                             return !barOfAnchor(series, anchor.time, builtPeriod);
                           });
      }));
}

std::optional<DrawingAnchor> anchorAtPoint(const DrawingFrame& frame, Point point, bool snap) {
  const std::optional<std::size_t> bar = frame.barNearestX(point.x);
  if (!bar) return std::nullopt;
  const quotes::PriceSeries& series = *frame.series;
  const base::Cell& date = series(quotes::kDate, *bar);
  // An anchor is stored by date, so a bar without one cannot carry it.
  if (!date) return std::nullopt;
  double price = frame.priceAtY(point.y);
  if (!std::isfinite(price)) return std::nullopt;
  if (snap) {
    std::optional<double> nearest;
    for (const std::size_t column : {quotes::kOpen, quotes::kHigh, quotes::kLow, quotes::kClose}) {
      const base::Cell& value = series(column, *bar);
      // Empty cells are skipped, and the strict comparison keeps the earlier column on a tie: at
      // price 10, an open of 9 beats a close of 11. If all four are empty, the pointer's own price
      // stays.
      if (value && (!nearest || std::abs(*value - price) < std::abs(*nearest - price)))
        nearest = *value;
    }
    if (nearest) price = *nearest;
  }
  return DrawingAnchor{*date, price};
}

// The price is taken as given, without snapping to the bar's values.
std::optional<DrawingAnchor> anchorOnRow(const DrawingFrame& frame, int row, double price) {
  const std::optional<std::size_t> bar = frame.barOfRow(row);
  if (!bar || !std::isfinite(price)) return std::nullopt;
  const base::Cell& date = (*frame.series)(quotes::kDate, *bar);
  if (!date) return std::nullopt;
  return DrawingAnchor{*date, price};
}

}  // namespace charts
