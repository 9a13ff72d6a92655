#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "analysis/period_bars.h"
#include "charts/canvas.h"
#include "charts/drawing.h"
#include "charts/panel_draw.h"
#include "quotes/price_series.h"

namespace charts {

// The bar of `series` an anchor's date-time stands on: the bar of that date-time (to the half
// minute). When the series holds bars built of `builtPeriod`, an anchor placed on finer bars
// falls on the built bar that holds its date: the week (Monday to Sunday) or calendar month of a
// daily anchor, or the minute bar whose interval (the bar before, this bar] holds the anchor's
// time on its day. Empty when no bar holds it (the file no longer reaches the date).
std::optional<std::size_t> barOfAnchor(const quotes::PriceSeries& series, double time,
                                       std::optional<analysis::BuiltPeriod> builtPeriod);

// Where a panel's last draw put bars and prices, in its drawing units: the bars of `series`
// seen through the view (KN, shift) and the panel's own scale, over the plot of its extent.
struct DrawingFrame {
  const quotes::PriceSeries* series = nullptr;
  std::optional<analysis::BuiltPeriod> builtPeriod;  // the bars were built of this period
  int kn = 0;
  int viewShift = 0;  // clamped as the window table clamps it
  PanelScaleRow scale;
  double plotWidth = 0;

  // The frame of a panel of drawing extent width `extentWidth`; empty (placing nothing) without
  // bars, a KN or a scale.
  static std::optional<DrawingFrame> of(const quotes::PriceSeries& series,
                                        std::optional<analysis::BuiltPeriod> builtPeriod,
                                        std::optional<int> kn, int viewShift,
                                        const PanelScaleRow& scale, double extentWidth);

  // The series row shown by window row 0 (negative when the window starts before the first bar).
  long firstBar() const;
  // The x of a series row's candle (its wick), also for rows outside the view.
  double xOfBar(long bar) const;
  double yOfPrice(double price) const;
  double priceAtY(double y) const;
  // The series row of the view nearest to x, among the rows the window shows that exist.
  std::optional<std::size_t> barNearestX(double x) const;
  // The window row's series row, when that bar exists.
  std::optional<std::size_t> barOfRow(int row) const;
};

// A drawing as lines and a text point in a panel's drawing units, clipped to the plot.
struct DrawingSegment {
  Point from, to;
  friend bool operator==(const DrawingSegment&, const DrawingSegment&) = default;
};
struct DrawingShape {
  std::vector<DrawingSegment> segments;  // what lies inside the plot, in drawing order
  std::vector<std::size_t> handles;      // anchors whose points lie inside the plot
  std::vector<Point> anchorPoints;       // every anchor's point, inside the plot or not
  std::optional<Point> textAt;           // a note's top-left corner, when inside the plot
  bool hidden = false;                   // an anchor stands on no bar of the series
};

// The shape of `drawing` in `frame`. A drawing with fewer anchors than its tool needs (one being
// placed) shows what its anchors give: a channel's first segment, nothing of a line with one.
DrawingShape shapeOf(const Drawing& drawing, const DrawingFrame& frame);

// What a drawing pass left out: drawings hidden as an anchor's date has no bar.
struct DrawingsDrawn {
  std::size_t hidden = 0;
};

// Draws `drawings` in order over a panel already drawn in `frame`'s coordinates: lines in their
// colour and width, notes at 10 points. With no frame (nothing placed) nothing is drawn; the
// hidden count is that of the drawings' anchors against the series alone.
DrawingsDrawn drawDrawings(Canvas& canvas, const Drawings& drawings,
                           const std::optional<DrawingFrame>& frame);

// A stock's drawings with the bars they stand on, laid over the price and dispersion panels of
// a view after each panel's own commands.
struct DrawingLayer {
  const Drawings* drawings = nullptr;  // none: nothing is drawn
  const quotes::PriceSeries* series = nullptr;
  std::optional<analysis::BuiltPeriod> builtPeriod;

  // Draws the drawings over a panel of `canvas` just drawn with `scale` for the view (KN,
  // shift); nothing without drawings.
  DrawingsDrawn drawOver(Canvas& canvas, std::optional<int> kn, int viewShift,
                         const PanelScaleRow& scale) const;
};

// Drawings of `drawings` an anchor of which stands on no bar of `series`.
std::size_t hiddenDrawingCount(const Drawings& drawings, const quotes::PriceSeries& series,
                               std::optional<analysis::BuiltPeriod> builtPeriod);

// The anchor a pointer at (x, y) of the frame's panel sets: the date of the view's bar nearest
// to x and the price at y, or with `snap` the bar's open, high, low or close nearest that price.
// Empty when the view shows no bar.
std::optional<DrawingAnchor> anchorAtPoint(const DrawingFrame& frame, Point point, bool snap);

// The anchor on window row `row` (the keyboard crosshair's bar) at `price`.
std::optional<DrawingAnchor> anchorOnRow(const DrawingFrame& frame, int row, double price);

}  // namespace charts
